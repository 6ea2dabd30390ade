# The version a header states in three defines, PREFIX_MAJOR_VERSION, PREFIX_MINOR_VERSION and
# PREFIX_PATCHLEVEL, as SDL's and SDL_image's headers do; empty when the header is missing.
function(skirmora_header_version header prefix out)
    set(${out} "" PARENT_SCOPE)
    if(NOT EXISTS "${header}")
        return()
    endif()
    file(STRINGS "${header}" lines
         REGEX "^#define[ \t]+${prefix}_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)[ \t]+[0-9]+")
    set(numbers)
    foreach(part MAJOR_VERSION MINOR_VERSION PATCHLEVEL)
        string(REGEX REPLACE ".*${prefix}_${part}[ \t]+([0-9]+).*" "\\1" number "${lines}")
        list(APPEND numbers ${number})
    endforeach()
    list(JOIN numbers . version)
    set(${out} ${version} PARENT_SCOPE)
endfunction()
