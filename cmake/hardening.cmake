# The hardening a Debian 12 build gets from dpkg-buildflags with hardening=+all, plus stack clash
# protection and control-flow protection, for every native target of the project. Each processor
# has its own control-flow protection: Intel's CET on x86, branch targets and signed returns on arm64.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(SKIRMORA_CONTROL_FLOW_FLAG -mbranch-protection=standard)
else()
    set(SKIRMORA_CONTROL_FLOW_FLAG -fcf-protection=full)
endif()
add_compile_options(-fstack-protector-strong -fstack-clash-protection ${SKIRMORA_CONTROL_FLOW_FLAG}
                    -Wformat -Werror=format-security -Wdate-time)
add_link_options(-Wl,-z,relro -Wl,-z,now)

# Fortify needs the optimiser, so a debug build goes without; a sanitized build too, as
# AddressSanitizer checks memory itself and does not see through the checked variants. The level
# is set outright, since some compilers bring one of their own.
set(optimised $<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>)
if(SKIRMORA_SANITIZE)
    add_compile_options(-U_FORTIFY_SOURCE)
else()
    add_compile_options(-U_FORTIFY_SOURCE $<${optimised}:-D_FORTIFY_SOURCE=2>)
endif()
unset(optimised)
