# Finds SDL_image 1.2, which lies beside SDL 1.2's headers.
#   SDL_IMAGE_FOUND, SDL_IMAGE_INCLUDE_DIRS, SDL_IMAGE_LIBRARIES, SDL_IMAGE_VERSION_STRING
find_path(SDL_IMAGE_INCLUDE_DIR SDL_image.h PATH_SUFFIXES SDL)
find_library(SDL_IMAGE_LIBRARY NAMES SDL_image)

if(SDL_IMAGE_INCLUDE_DIR AND EXISTS "${SDL_IMAGE_INCLUDE_DIR}/SDL_image.h")
    file(STRINGS "${SDL_IMAGE_INCLUDE_DIR}/SDL_image.h" image_version_lines
         REGEX "^#define[ \t]+SDL_IMAGE_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)[ \t]+[0-9]+")
    foreach(part MAJOR_VERSION MINOR_VERSION PATCHLEVEL)
        string(REGEX REPLACE ".*SDL_IMAGE_${part}[ \t]+([0-9]+).*" "\\1" image_${part} "${image_version_lines}")
    endforeach()
    set(SDL_IMAGE_VERSION_STRING "${image_MAJOR_VERSION}.${image_MINOR_VERSION}.${image_PATCHLEVEL}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SDL_image REQUIRED_VARS SDL_IMAGE_LIBRARY SDL_IMAGE_INCLUDE_DIR
                                  VERSION_VAR SDL_IMAGE_VERSION_STRING)
set(SDL_IMAGE_FOUND ${SDL_image_FOUND})
if(SDL_IMAGE_FOUND)
    set(SDL_IMAGE_INCLUDE_DIRS ${SDL_IMAGE_INCLUDE_DIR})
    set(SDL_IMAGE_LIBRARIES ${SDL_IMAGE_LIBRARY})
endif()
mark_as_advanced(SDL_IMAGE_INCLUDE_DIR SDL_IMAGE_LIBRARY)
