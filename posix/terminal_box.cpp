// The notice box drawn in a terminal: caption, text and button as lines of UTF-8, Enter for OK.
#include "terminal_box.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "cp1250.h"

namespace {

constexpr char TitleRule = '-';
constexpr std::string_view Button = "\n\n[ OK ]\n";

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

bool ShowTerminalBox(const char* text, const char* caption)
{
    const std::string_view title = caption != nullptr ? caption : "";
    const std::string_view body = text != nullptr ? text : "";
    // The whole box in one buffer, so that it goes out in one write where the output allows.
    char* const box = static_cast<char*>(std::malloc(Utf8Room(title.size()) + title.size() + 1 +
                                                     Utf8Room(body.size()) + Button.size()));
    if (box == nullptr)
        return false;
    char* end = box + Cp1250ToUtf8(title, box);
    *end++ = '\n';
    std::memset(end, TitleRule, title.size());
    end += title.size();
    *end++ = '\n';
    end += Cp1250ToUtf8(body, end);
    std::memcpy(end, Button.data(), Button.size());
    end += Button.size();
    const bool shown =
        WriteAll(STDOUT_FILENO, std::string_view(box, static_cast<std::size_t>(end - box)));
    std::free(box);
    if (shown)
        WaitForAcknowledgement();
    return shown;
}
