// The notice calendar: which notice belongs to a day of the year.
#pragma once

#include <cstdint>

// A date without a year, as the platform's time record gives it.
struct CalendarDay {
    std::uint16_t month;  // 1 = January
    std::uint16_t day;    // day of the month
};

// A NUL-terminated Windows-1250 text, lines separated by a bare line feed.
// Texts live as long as the program; a null pointer means "no notice".
using NoticeText = const char*;

// One row of the calendar.
struct NoticeEntry {
    std::uint16_t month;
    std::uint16_t day;
    NoticeText text;
};

// The notice for the given day, or null when the day has none.
// Any month and day are accepted; those outside the calendar find nothing.
NoticeText FindNotice(CalendarDay day) noexcept;
