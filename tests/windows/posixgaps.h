#ifndef SKIRMORA_TESTS_WINDOWS_POSIXGAPS_H
#define SKIRMORA_TESTS_WINDOWS_POSIXGAPS_H

// The POSIX call the suite's helpers use that Windows' C library lacks.
extern "C" char* mkdtemp(char* pattern);

#endif
