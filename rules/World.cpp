#include "World.h"

#include <chrono>

uint32_t MillisecondTicks()
{
    // steady_clock is the monotonic clock: on Linux it counts from boot, on
    // Windows it is the performance counter. Some hosts count it from the
    // start of the program instead (a web page's clock starts at the page's
    // load), which would give every run nearly the same seed; the wall clock
    // added in keeps the seeds apart there, and does no harm elsewhere.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto monotonic = duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    const auto wall = duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(monotonic.count()) + static_cast<uint32_t>(wall.count());
}
