// The clock and the message box of the shell, for systems without Windows.
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <string_view>

#include <unistd.h>

#include "cp1250.h"

namespace {

constexpr long NanosecondsPerMillisecond = 1000000;
constexpr int TmYearBase = 1900;

// Writes all of data; false when the output is closed, full or failing.
bool WriteAll(int fd, std::string_view data)
{
    // A closed pipe must show up as a failed write, not end the process.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    bool written = true;
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

// Blocks until a line or the end of standard input.
void WaitForAcknowledgement()
{
    char c = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return;
    }
}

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

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    // Caption underlined as a title bar, then the text, then the one button.
    const std::string_view title = caption != nullptr ? caption : "";
    std::string box = Cp1250ToUtf8(title);
    box += '\n';
    box.append(title.size(), '-');
    box += '\n';
    box += Cp1250ToUtf8(text != nullptr ? text : "");
    box += "\n\n[ OK ]\n";
    if (!WriteAll(STDOUT_FILENO, box))
        return 0;
    WaitForAcknowledgement();
    return IDOK;
}
