# Runs one replay and checks it: -DREPLAY=<program> -DSCRIPT=<file> -DPICTURES=<dir>
# -DEXPECTED=<file> [-DSTATUS=<exit status>, 0 by default].
# With status 0 the output must equal EXPECTED line for line, followed by the speed line,
# the one line that changes from run to run. Otherwise stderr must equal EXPECTED.
if(NOT DEFINED STATUS)
    set(STATUS 0)
endif()
# Run beside the script, so the error lines name it as the expected ones do.
get_filename_component(script_dir ${SCRIPT} DIRECTORY)
get_filename_component(script_name ${SCRIPT} NAME)
# A cross build's replay runs through the emulator the tests name, a word a line.
string(REPLACE "\n" ";" emulator "$ENV{SKIRMORA_EMULATOR}")
execute_process(COMMAND ${emulator} ${REPLAY} ${script_name} ${PICTURES} WORKING_DIRECTORY ${script_dir}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(STATUS EQUAL 0)
    if(NOT err STREQUAL "")
        message(FATAL_ERROR "unexpected stderr:\n${err}")
    endif()
    if(NOT out MATCHES "^(.*\n)speed: [0-9]+ frames/s\n$")
        message(FATAL_ERROR "the output does not end with the speed line:\n${out}")
    endif()
    set(got "${CMAKE_MATCH_1}")
else()
    set(got "${err}")
endif()
if(NOT got STREQUAL expected)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${script_name}.got "${got}")
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n--- got\n${got}--- expected\n${expected}")
endif()
