// Prints what the compiler was told about hardening, as the game's own sources are compiled.
#include <cstdio>

int main()
{
#ifdef _FORTIFY_SOURCE
    std::printf("fortify %d\n", _FORTIFY_SOURCE);
#else
    std::printf("fortify 0\n");
#endif
#ifdef __SSP_STRONG__
    std::printf("stack protector strong\n");
#endif
#ifdef __CET__
    std::printf("control-flow protection %d\n", __CET__);
#endif
#ifdef __ARM_FEATURE_BTI_DEFAULT
    std::printf("branch target identification\n");
#endif
#ifdef __ARM_FEATURE_PAC_DEFAULT
    std::printf("return address signing %d\n", __ARM_FEATURE_PAC_DEFAULT);
#endif
#ifdef __PIE__
    std::printf("position independent\n");
#endif
    return 0;
}
