// The entry routine, with doubles for the clock and the message box linked in their place.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "notice_calendar.h"

namespace {

struct BoxCall {
    HWND owner;
    LPCSTR text;
    LPCSTR caption;
    UINT style;
};

// What the doubles are told to give and what they saw.
SYSTEMTIME clockReading{};
int clockReads = 0;
int boxResult = IDOK;
std::vector<BoxCall> boxCalls;

}  // namespace

void WINAPI GetLocalTime(LPSYSTEMTIME time)
{
    ++clockReads;
    *time = clockReading;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    boxCalls.push_back(BoxCall{owner, text, caption, style});
    return boxResult;
}

// Found by gtest through the argument's own (global) namespace: the date, by value, in the test
// names, which then read the same in every build.
static void PrintTo(const CalendarDay& day, std::ostream* os)
{
    *os << day.month << "/" << day.day;
}

namespace {

constexpr WORD Year = 2026;

class EntryRoutine : public testing::Test {
protected:
    void SetUp() override
    {
        clockReads = 0;
        boxResult = IDOK;
        boxCalls.clear();
    }

    // Every field set, so that only month and day may decide.
    static void SetClock(WORD month, WORD day, WORD hour = 12)
    {
        clockReading = SYSTEMTIME{Year, month, 3, day, hour, 34, 56, 789};
    }

    static int Run(char* commandLine)
    {
        return WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
    }
};

char emptyLine[] = "";
char argumentsLine[] = "/? --help \"x y\" z";

class NoticeDay : public EntryRoutine, public testing::WithParamInterface<CalendarDay> {};
class QuietDay : public EntryRoutine, public testing::WithParamInterface<CalendarDay> {};

TEST_P(NoticeDay, ShowsOneBoxWithTheCalendarsText)
{
    const CalendarDay day = GetParam();
    SetClock(day.month, day.day);
    EXPECT_EQ(Run(emptyLine), 0);
    EXPECT_EQ(clockReads, 1);
    ASSERT_EQ(boxCalls.size(), 1U);
    const BoxCall& call = boxCalls.front();
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.text, FindNotice(day)) << "the stored text itself, not a copy";
    EXPECT_STREQ(call.caption, "Vevedozaduzud by v_u (2006)");
    EXPECT_EQ(call.style, 0U);
}

TEST_P(QuietDay, ShowsNothing)
{
    const CalendarDay day = GetParam();
    SetClock(day.month, day.day);
    EXPECT_EQ(Run(emptyLine), 0);
    EXPECT_EQ(clockReads, 1);
    EXPECT_TRUE(boxCalls.empty());
}

std::string DayName(const testing::TestParamInfo<CalendarDay>& info)
{
    return "M" + std::to_string(info.param.month) + "D" + std::to_string(info.param.day);
}

INSTANTIATE_TEST_SUITE_P(EntryRoutine, NoticeDay,
                         testing::Values(CalendarDay{1, 2}, CalendarDay{1, 4}, CalendarDay{8, 17},
                                         CalendarDay{10, 21}, CalendarDay{12, 22}),
                         DayName);
INSTANTIATE_TEST_SUITE_P(EntryRoutine, QuietDay,
                         testing::Values(CalendarDay{1, 1}, CalendarDay{2, 29}, CalendarDay{12, 31},
                                         CalendarDay{6, 26}, CalendarDay{0, 0},
                                         CalendarDay{13, 32}),
                         DayName);

TEST_F(EntryRoutine, OnlyMonthAndDayDecide)
{
    // Just after midnight on a notice date, and in another year.
    clockReading = SYSTEMTIME{1999, 12, 0, 14, 0, 0, 0, 0};
    EXPECT_EQ(Run(emptyLine), 0);
    ASSERT_EQ(boxCalls.size(), 1U);
    EXPECT_EQ(boxCalls.front().text, FindNotice(CalendarDay{12, 14}));
}

TEST_F(EntryRoutine, FailingBoxStillEndsWithZero)
{
    SetClock(12, 14);
    boxResult = 0;
    EXPECT_EQ(Run(emptyLine), 0);
    EXPECT_EQ(boxCalls.size(), 1U);
}

TEST_F(EntryRoutine, CommandLineChangesNothing)
{
    SetClock(4, 25);
    EXPECT_EQ(Run(argumentsLine), 0);
    ASSERT_EQ(boxCalls.size(), 1U);
    EXPECT_EQ(boxCalls.front().text, FindNotice(CalendarDay{4, 25}));
    EXPECT_STREQ(argumentsLine, "/? --help \"x y\" z");

    boxCalls.clear();
    SetClock(4, 24);
    EXPECT_EQ(Run(argumentsLine), 0);
    EXPECT_TRUE(boxCalls.empty());
}

}  // namespace
