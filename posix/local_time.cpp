// The clock of the shell, for systems without Windows: the local date and time as Windows
// gives it.
#include <windows.h>

#include <ctime>

namespace {

constexpr long NanosecondsPerMillisecond = 1000000;
constexpr int TmYearBase = 1900;

}  // namespace

void WINAPI GetLocalTime(LPSYSTEMTIME time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + TmYearBase);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / NanosecondsPerMillisecond);
}
