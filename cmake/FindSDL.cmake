# Finds SDL 1.2: its headers (in an SDL/ folder, as the game includes them bare) and its library,
# the classic one or sdl12-compat alike. A cross build finds the target's in its sysroot. SDL 2
# and 3 keep their headers in SDL2/ and SDL3/, so what lies in SDL/ is 1.2.
#   SDL_FOUND, SDL_INCLUDE_DIR, SDL_LIBRARY, SDL_VERSION_STRING
include(${CMAKE_CURRENT_LIST_DIR}/headerversion.cmake)
find_path(SDL_INCLUDE_DIR SDL.h PATH_SUFFIXES SDL)
find_library(SDL_LIBRARY NAMES SDL SDL-1.2)
skirmora_header_version("${SDL_INCLUDE_DIR}/SDL_version.h" SDL SDL_VERSION_STRING)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SDL REQUIRED_VARS SDL_LIBRARY SDL_INCLUDE_DIR VERSION_VAR SDL_VERSION_STRING)
mark_as_advanced(SDL_INCLUDE_DIR SDL_LIBRARY)
