# The game's pictures, drawn at build time by the generator in pictures/. The generator runs on the
# machine that builds, so every build (native, arm64, Windows, the browser's) compiles it the same
# way: as its own project, with the build machine's compiler and the flags of pictures/CMakeLists.txt
# alone, none of the game's (sanitizers, hardening, a toolchain's).
include(ExternalProject)
set(SKIRMORA_PICTURES_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../pictures)
# What the game reads, and the icon in every size the desktop and the browser's installed app ask for.
set(SKIRMORA_PICTURES intro.bmp menu.bmp playerplane.bmp enemyplane1.bmp bullets.bmp explode_7.bmp)
set(SKIRMORA_ICON_SIZES 32 48 64 128 192 256 512)

# Adds the target `pictures`, which draws them all into DIRECTORY.
function(skirmora_add_pictures directory)
    if(CMAKE_CROSSCOMPILING)
        find_program(SKIRMORA_BUILD_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    else()
        set(SKIRMORA_BUILD_CXX ${CMAKE_CXX_COMPILER})
    endif()
    set(build ${CMAKE_BINARY_DIR}/makepictures)
    set(generator ${build}/makepictures)
    ExternalProject_Add(makepictures
        SOURCE_DIR ${SKIRMORA_PICTURES_SOURCE}
        BINARY_DIR ${build}
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${SKIRMORA_BUILD_CXX} -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS=
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${generator})
    set(outputs ${SKIRMORA_PICTURES})
    foreach(size IN LISTS SKIRMORA_ICON_SIZES)
        list(APPEND outputs skirmora-${size}.png)
    endforeach()
    list(TRANSFORM outputs PREPEND ${directory}/)
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
        COMMAND ${generator} ${directory}
        DEPENDS makepictures ${generator}
        COMMENT "Drawing the game's pictures"
        VERBATIM)
    add_custom_target(pictures ALL DEPENDS ${outputs})
endfunction()
