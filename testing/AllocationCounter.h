#pragma once

// A count of every heap allocation the program has made. Linking
// AllocationCounter.cpp replaces the global operator new, so only test and
// benchmark programs link it.
long AllocationCount();
