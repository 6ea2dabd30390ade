# Finds SDL 1.2: its headers (in an SDL/ folder, as the game includes them bare) and its library,
# the classic one or sdl12-compat alike. A cross build finds the target's in its sysroot.
#   SDL_FOUND, SDL_INCLUDE_DIR, SDL_LIBRARY, SDL_VERSION_STRING
find_path(SDL_INCLUDE_DIR SDL.h PATH_SUFFIXES SDL)
find_library(SDL_LIBRARY NAMES SDL SDL-1.2)

# SDL 2 and 3 keep theirs in SDL2/ and SDL3/, so what lies in SDL/ is 1.2.
if(SDL_INCLUDE_DIR AND EXISTS "${SDL_INCLUDE_DIR}/SDL_version.h")
    file(STRINGS "${SDL_INCLUDE_DIR}/SDL_version.h" sdl_version_lines
         REGEX "^#define[ \t]+SDL_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)[ \t]+[0-9]+")
    foreach(part MAJOR_VERSION MINOR_VERSION PATCHLEVEL)
        string(REGEX REPLACE ".*SDL_${part}[ \t]+([0-9]+).*" "\\1" sdl_${part} "${sdl_version_lines}")
    endforeach()
    set(SDL_VERSION_STRING "${sdl_MAJOR_VERSION}.${sdl_MINOR_VERSION}.${sdl_PATCHLEVEL}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SDL REQUIRED_VARS SDL_LIBRARY SDL_INCLUDE_DIR VERSION_VAR SDL_VERSION_STRING)
mark_as_advanced(SDL_INCLUDE_DIR SDL_LIBRARY)
