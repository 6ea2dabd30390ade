# A Windows program's hardening, as far as MinGW-w64 with GCC 12 offers it: the stack protector and
# Fortify (whose checks live in GCC's libssp), and in the header ASLR with high entropy and DEP.
# GCC's runtimes (libgcc, libstdc++, winpthread, libssp) are linked in statically, so the program
# needs no DLL beyond SDL's two, which are linked by their import libraries' paths, and Windows' own.
add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                    -Wformat -Werror=format-security)
add_link_options(-static -fstack-protector-strong
                 -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
