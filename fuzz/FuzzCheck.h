#pragma once

// What every fuzz target shares: a check that says which promise an input
// broke and aborts, so that libFuzzer keeps the input and reports it (the
// sanitizers report what they find in the same way), and a reader of the
// input as the numbers a target needs.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, condition);
    std::abort();
}

// Checked in every build, NDEBUG or not: the promise is what a target is for.
#define FUZZ_CHECK(condition) ((condition) ? void(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))
