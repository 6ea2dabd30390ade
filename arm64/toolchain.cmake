# The arm64 build: Debian's cross compilers against a sysroot of Debian's arm64 packages (made by
# arm64/sysroot.sh), its programs run by qemu's user-mode emulator, which finds their
# libraries in the same sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(SKIRMORA_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-sysroot" CACHE PATH
    "The arm64 packages' sysroot, made by arm64/sysroot.sh")
# The compiler checks' own projects are told the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SKIRMORA_SYSROOT)
get_filename_component(SKIRMORA_SYSROOT "${SKIRMORA_SYSROOT}" REALPATH)
if(NOT EXISTS "${SKIRMORA_SYSROOT}/usr/include/SDL/SDL.h")
    message(FATAL_ERROR "No arm64 sysroot in ${SKIRMORA_SYSROOT}: make it with arm64/sysroot.sh")
endif()
set(CMAKE_SYSROOT "${SKIRMORA_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${SKIRMORA_SYSROOT}")
# Tools such as Python run on the build machine; libraries and headers come from the sysroot only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user-static's name for it (Debian 12 and 13); Debian testing has only qemu-user, whose
# qemu-aarch64 is a static program itself.
find_program(SKIRMORA_QEMU NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SKIRMORA_QEMU};-L;${SKIRMORA_SYSROOT}")
# Debian's name for the architecture, which the package carries.
set(SKIRMORA_DEBIAN_ARCHITECTURE arm64)
