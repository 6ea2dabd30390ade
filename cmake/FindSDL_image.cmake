# Finds SDL_image 1.2, which lies beside SDL 1.2's headers.
#   SDL_IMAGE_FOUND, SDL_IMAGE_INCLUDE_DIRS, SDL_IMAGE_LIBRARIES, SDL_IMAGE_VERSION_STRING
include(${CMAKE_CURRENT_LIST_DIR}/headerversion.cmake)
find_path(SDL_IMAGE_INCLUDE_DIR SDL_image.h PATH_SUFFIXES SDL)
find_library(SDL_IMAGE_LIBRARY NAMES SDL_image)
skirmora_header_version("${SDL_IMAGE_INCLUDE_DIR}/SDL_image.h" SDL_IMAGE SDL_IMAGE_VERSION_STRING)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SDL_image REQUIRED_VARS SDL_IMAGE_LIBRARY SDL_IMAGE_INCLUDE_DIR
                                  VERSION_VAR SDL_IMAGE_VERSION_STRING)
set(SDL_IMAGE_FOUND ${SDL_image_FOUND})
if(SDL_IMAGE_FOUND)
    set(SDL_IMAGE_INCLUDE_DIRS ${SDL_IMAGE_INCLUDE_DIR})
    set(SDL_IMAGE_LIBRARIES ${SDL_IMAGE_LIBRARY})
endif()
mark_as_advanced(SDL_IMAGE_INCLUDE_DIR SDL_IMAGE_LIBRARY)
