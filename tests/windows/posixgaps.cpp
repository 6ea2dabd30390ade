#include "posixgaps.h"

#include <cerrno>
#include <cstring>
#include <direct.h>
#include <io.h>
#include <string>

namespace {
const int kAttempts = 100;
}  // namespace

// As POSIX has it: the trailing XXXXXX become a name no other directory has, which is then made.
extern "C" char* mkdtemp(char* pattern)
{
    const std::string original = pattern;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::strcpy(pattern, original.c_str());
        if (_mktemp_s(pattern, original.size() + 1) != 0)
            return nullptr;
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
