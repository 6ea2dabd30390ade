# Runs esbuild on an entry written by the build, read from its standard input, so that the files it
# names resolve from this directory and the bundle and its map name them as this directory's own,
# wherever the site is built.
# Run as cmake -DESBUILD=esbuild -DENTRY=file -DNAME=its-name.js -DOUT=site/file -DFLAGS="--minify;..."
#     -P bundle.cmake
cmake_minimum_required(VERSION 3.18)
execute_process(COMMAND ${ESBUILD} --bundle --minify --log-level=warning --sourcefile=${NAME} ${FLAGS}
                        --outfile=${OUT}
                INPUT_FILE ${ENTRY}
                WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "esbuild could not make ${OUT}")
endif()
