// The built program as a user runs it: at chosen instants and time zones, with its real
// standard input and output.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto ExitLimit = 10s;
constexpr int NoExit = -1;

// Seconds since the epoch of a UTC date and time.
std::time_t Utc(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// Where standard output goes. A closed descriptor would be taken by the clock library's own
// files, so "not writable" stands for closed: writes fail with the same error.
enum class Output { Pipe, NotWritable, Full, BrokenPipe };

// One start of the program with its clock moved to `instant`, seen from time zone `tz`.
class Program {
public:
    Program(std::time_t instant, const std::string& tz, Output output = Output::Pipe)
    {
        int in[2];
        int out[2] = {-1, -1};
        EXPECT_EQ(pipe(in), 0);
        if (output == Output::Pipe || output == Output::BrokenPipe) {
            EXPECT_EQ(pipe(out), 0);
        }
        if (output == Output::BrokenPipe) {
            close(out[0]);  // nobody will ever read
            out[0] = -1;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        switch (output) {
        case Output::Pipe:
        case Output::BrokenPipe:
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            break;
        case Output::NotWritable:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_RDONLY, 0);
            break;
        case Output::Full:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        }

        // The clock is moved by an offset, so the instant does not depend on the zone.
        const long offset = static_cast<long>(instant - std::time(nullptr));
        std::vector<std::string> env = {
            "LD_PRELOAD=" FAKETIME_LIBRARY,
            "FAKETIME=" + std::string(offset >= 0 ? "+" : "") + std::to_string(offset), "TZ=" + tz};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var = *e;
            // Without a desktop session: the box is the terminal's.
            if (var.rfind("TZ=", 0) != 0 && var.rfind("FAKETIME", 0) != 0 &&
                var.rfind("LD_PRELOAD=", 0) != 0 && var.rfind("DISPLAY=", 0) != 0 &&
                var.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(var);
        }
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& var : env)
            envp.push_back(var.data());
        envp.push_back(nullptr);
        char path[] = PROGRAM_PATH;
        char* argv[] = {path, nullptr};

        EXPECT_EQ(posix_spawn(&pid_, path, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        if (out[1] >= 0)
            close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~Program()
    {
        if (input_ >= 0)
            close(input_);
        if (output_ >= 0)
            close(output_);
        if (pid_ > 0 && ExitStatus() == NoExit) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads standard output until `expected` bytes came, or it closed, or the limit passed.
    std::string Read(std::size_t expected)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + ExitLimit;
        while (text.size() < expected && std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    void Acknowledge()
    {
        EXPECT_EQ(write(input_, "\n", 1), 1);
    }

    // The exit status once the program has ended, or NoExit if it still runs after `wait`.
    int ExitStatus(std::chrono::milliseconds wait = 0ms)
    {
        if (exited_)
            return status_;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return NoExit;
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    int status_ = NoExit;
};

std::string Box(const std::string& text)
{
    return "Vevedozaduzud by v_u (2006)\n---------------------------\n" + text + "\n\n[ OK ]\n";
}

struct Start {
    const char* name;
    std::time_t instant;
    const char* tz;
    const char* notice;  // UTF-8, or null for none
};

// By value in the test names (not as bytes, which would include the addresses of the strings).
void PrintTo(const Start& start, std::ostream* os)
{
    std::tm utc{};
    *os << std::put_time(gmtime_r(&start.instant, &utc), "%Y-%m-%d %H:%M UTC") << " in "
        << start.tz;
}

const char* const Geminids = ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Geminid (max. 120/h!!!)";

const Start Starts[] = {
    {"Second_of_January", Utc(2027, 1, 2, 11, 0), "Europe/Warsaw",
     ".::ROCZNICA::.\n\nW 1959 roku pierwszy próbnik księżycowy - Łuna 1 - minął Księżyc"},
    {"Seventeenth_of_November", Utc(2026, 11, 17, 11, 0), "Europe/Warsaw",
     ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Leonid (max. >100/h!)\n\n.::ROCZNICA::.\n\nW 1970 roku "
     "Łunochod 1 wylądował razem z Łuną 17 na powierzchni Księżyca"},
    {"New_Year", Utc(2027, 1, 1, 11, 0), "Europe/Warsaw", nullptr},
    {"Leap_day", Utc(2028, 2, 29, 11, 0), "Europe/Warsaw", nullptr},
    {"New_Years_Eve", Utc(2026, 12, 31, 11, 0), "Europe/Warsaw", nullptr},
    // One instant on either side of a date line: the local date decides.
    {"After_midnight_in_Warsaw", Utc(2026, 12, 13, 23, 30), "Europe/Warsaw", Geminids},
    {"Before_midnight_in_UTC", Utc(2026, 12, 13, 23, 30), "UTC", nullptr},
    {"After_midnight_in_UTC", Utc(2026, 12, 14, 0, 30), "UTC", Geminids},
    {"Before_midnight_in_New_York", Utc(2026, 12, 14, 0, 30), "America/New_York", nullptr},
    // Summer time moves the date too: 22:30 UTC is 00:30 in Warsaw in August.
    {"Summer_time_in_Warsaw", Utc(2027, 8, 11, 22, 30), "Europe/Warsaw",
     ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Perseid (max. 100/h)"},
};

class ProgramStart : public testing::TestWithParam<Start> {};

TEST_P(ProgramStart, ShowsTheLocalDaysNoticeOrNothing)
{
    const Start& start = GetParam();
    Program program(start.instant, start.tz);
    if (start.notice == nullptr) {
        EXPECT_EQ(program.Read(1), "");
        EXPECT_EQ(program.ExitStatus(ExitLimit), 0);
        return;
    }
    const std::string expected = Box(start.notice);
    EXPECT_EQ(program.Read(expected.size()), expected);
    // The box stays until acknowledged.
    EXPECT_EQ(program.ExitStatus(300ms), NoExit);
    program.Acknowledge();
    EXPECT_EQ(program.ExitStatus(ExitLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramStart, testing::ValuesIn(Starts),
                         [](const testing::TestParamInfo<Start>& info) { return info.param.name; });

std::string OutputName(const testing::TestParamInfo<Output>& info)
{
    constexpr const char* Names[] = {"Pipe", "NotWritable", "Full", "BrokenPipe"};
    return Names[static_cast<int>(info.param)];
}

class UnusableOutput : public testing::TestWithParam<Output> {};

TEST_P(UnusableOutput, StillEndsWithZero)
{
    Program program(Utc(2026, 12, 14, 11, 0), "Europe/Warsaw", GetParam());
    EXPECT_EQ(program.ExitStatus(ExitLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Program, UnusableOutput,
                         testing::Values(Output::NotWritable, Output::Full, Output::BrokenPipe),
                         OutputName);

}  // namespace
