// Where the Windows start-up finds the arguments in a command line, read from the end of a
// mapped page so that any read past a line's end faults.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Holds a line whose terminating NUL is the last readable byte: the page after it is
// inaccessible.
class GuardedLine {
public:
    explicit GuardedLine(const std::string& text)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        readable = (text.size() + 1 + page - 1) / page * page;
        size = readable + page;
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        base = static_cast<char*>(mapped);
        EXPECT_EQ(mprotect(base + readable, page, PROT_NONE), 0);
        line = base + readable - text.size() - 1;
        std::memcpy(line, text.c_str(), text.size() + 1);
    }
    ~GuardedLine()
    {
        munmap(base, size);
    }
    GuardedLine(const GuardedLine&) = delete;
    GuardedLine& operator=(const GuardedLine&) = delete;

    char* line = nullptr;

private:
    char* base = nullptr;
    std::size_t readable = 0;
    std::size_t size = 0;
};

// The longest command line Windows passes: 32,767 characters.
constexpr std::size_t LongestLine = 32767;

struct Case {
    const char* what;
    std::string line;
    std::size_t tailAt;  // where the arguments begin; the line's length if there are none
};

}  // namespace

TEST(SkipProgramName, FindsTheArgumentsWithoutReadingPastTheLine)
{
    const std::string longName(LongestLine - 2, 'v');
    const Case cases[] = {
        {"plain name", "v.exe a b", 6},
        {"plain name alone", "v.exe", 5},
        {"a tab ends a plain name", "v.exe\tx", 6},
        {"all blanks after the name are skipped", "v.exe \t  \t\"a b\" ", 10},
        {"quoted name with blanks", "\"C:\\Program Files\\v.exe\" a", 25},
        {"quoted name alone", "\"C:\\v e.exe\"", 12},
        {"the closing quote ends a quoted name", "\"v\"x y", 3},
        {"empty quotes", "\"\" x", 3},
        {"unbalanced quote takes the whole line", "\"C:\\v.exe a b", 13},
        {"a lone quote", "\"", 1},
        {"only blanks", " \t  ", 4},
        {"empty line", "", 0},
        {"longest line, one argument", longName + " x", LongestLine - 1},
        {"longest line, unbalanced quote", "\"" + std::string(LongestLine - 1, 'v'), LongestLine},
        {"longest line of blanks", std::string(LongestLine, ' '), LongestLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedLine guarded(c.line);
        EXPECT_EQ(SkipProgramName(guarded.line), guarded.line + c.tailAt);
    }
}
