// Preload for the host start-up benchmark: moves the wall clock by CLOCK_SHIFT_SECONDS, so that
// every program measured reads the same day without a notice, and all pay the same for it.
// Nothing of the C++ library is used, so that it loads nothing besides itself.
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>

extern "C" int clock_gettime(clockid_t clock, timespec* time)
{
    using ClockGettime = int (*)(clockid_t, timespec*);
    const auto next = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    const char* const shift = std::getenv("CLOCK_SHIFT_SECONDS");
    const int result = next(clock, time);
    if (result == 0 && shift != nullptr &&
        (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        time->tv_sec += std::strtoll(shift, nullptr, 10);
    return result;
}
