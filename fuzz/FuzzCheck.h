#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of a fuzz target. It stays on in every build type (assert() is
// gone under NDEBUG) and aborts, so libFuzzer keeps the input and the replay
// test fails on it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
