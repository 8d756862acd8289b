// The calendar: every date's exact text, the shared text, and the dates that have none.
#include "notice_calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "cp1250_string.h"

namespace {

// An expected row holds a date and its text as it should read in UTF-8. The text is compared with
// Utf8 of the stored bytes.
struct Expected {
    std::uint16_t month;
    std::uint16_t day;
    const char* utf8;
};

// The notices as they read, in UTF-8; the stored Windows-1250 bytes must decode to them.
// clang-format off
constexpr Expected Notices[] = {
    // month day text
    {  1,  2, ".::ROCZNICA::.\n\nW 1959 roku pierwszy próbnik księżycowy - Łuna 1 - minął Księżyc"},
    {  1,  3, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Kwadrantyd (max. 50/h)"},
    {  1,  4, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Kwadrantyd (max. 50/h)"},
    {  1, 27, ".::ROCZNICA::.\n\nW 1986 roku wybuchł wahadłowiec Chalanger, zginęło siedmiu astronautów"},
    {  1, 31, ".::ROCZNICA::.\n\nW 1958 roku na orbicie Ziemi znalazł się pierwszy sztuczny satelita amerykan: Explorer 1"},
    {  2, 12, ".::ROCZNICA::.\n\nW 1961 roku wystartował pierwszy próbnik Wenus, po prostu Wenus 1"},
    {  2, 13, ".::ROCZNICA::.\n\nW 1966 roku Łuna 9 jako pierwsza miękko wylądowała na powierzchni Księżyca"},
    {  3,  1, ".::ROCZNICA::.\n\nW 1965 roku Wenus 3 jako pierwszy wtargnął w atmosferę Wenus"},
    {  3, 23, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Wirginid (max. 5/h)"},
    {  4, 12, ".::ROCZNICA::.\n\nW 1961 Zizereri wszedł na stałe do historii, będąc pierwszym człowiekiem w kosmosie"},
    {  4, 19, ".::ROCZNICA::.\n\nW 1971 roku na orbicie okołoziemskiej znalazła się pierwsza stacja kosmiczna - Salut 1"},
    {  4, 22, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Liryd (max. 10/h)"},
    {  4, 25, ".::RÓJ METEORÓW::.\n\nBolidy roju Liryd (max. 10/h)"},
    {  5,  6, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Eta Akwaryd (max. 10/h)"},
    {  5, 20, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Sagittarid (max. 5/h)"},
    {  6, 27, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Bootyd czerwcowych (zmienna ilość/h)"},
    {  7, 17, ".::ROCZNICA::.\n\nMaksimum: Rój Alfa Cygnid (max. 3/h)"},
    {  7, 21, ".::ROCZNICA::.\n\nW 1969 Deziveza i Rovevev wylądowali na Księżycu w misji Apollo 11"},
    {  7, 30, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Kaprikornid (max. 25/h)"},
    {  8,  9, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Delta Akwarydy (max. 4/h)"},
    {  8, 12, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Perseid (max. 100/h)"},
    {  8, 17, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Kappa Cygnid (max. 3/h)\n\n.::ROCZNICA::.\n\nW 1970 roku Wenus 7 jako pierwsza wylądowała na powierzchni Wenus i przekazała stamtąd sygnały"},
    {  8, 20, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Tau Akwarydy (max. 3/h)"},
    {  9,  1, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Alfa Aurigid (max. 10/h)"},
    {  9,  9, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Delta Aurigid (max. 6/h)"},
    {  9, 13, ".::ROCZNICA::.\n\nW 1959 roku radziecka sonda Łuna 2 rozbiła się o powierzchnię Księżyca"},
    { 10,  4, ".::ROCZNICA::.\n\nW 1957 roku zawisł na orbicie ziemskiej pierwszy sztuczny satelita, Sputnik 1"},
    { 10,  7, ".::ROCZNICA::.\n\nW 1959 roku ludzie dostrzegli pierwszy raz drugą stronę Księżyca, dzięki Łunie 3"},
    { 10,  8, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Drakonid (zmienna ilość/h)"},
    { 10, 21, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Orionid (max. 20/h"},
    { 11,  3, ".::ROCZNICA::.\n\nW 1957 roku Sputnik 2 wystartował jako pierwszy z żywą istotą: psem Łajką"},
    { 11, 12, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój i silne bolidy Tauryd (max. 10/h)"},
    { 11, 17, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Leonid (max. >100/h!)\n\n.::ROCZNICA::.\n\nW 1970 roku Łunochod 1 wylądował razem z Łuną 17 na powierzchni Księżyca"},
    { 11, 21, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Alfa Monocerotyd (zmienna ilość/h)"},
    { 11, 28, ".::ROCZNICA::.\n\nW 1964 roku wystartował pierwszy próbnik Marsa: Mariner 4"},
    { 12, 14, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Geminid (max. 120/h!!!)"},
    { 12, 22, ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Ursyd (max. 10/h)"},
};
// clang-format on

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.month << "/" << e.day;
}

// Linear search of the expected table. The outside-dates test uses it to leave real notice dates
// out.
bool HasNotice(std::uint16_t month, std::uint16_t day)
{
    for (const Expected& e : Notices) {
        if (e.month == month && e.day == day)
            return true;
    }
    return false;
}

// Each TEST_P below runs once for every row of Notices, so a missing or changed date fails under
// its own name.
class NoticeDate : public testing::TestWithParam<Expected> {};

TEST_P(NoticeDate, GivesItsTextExactly)
{
    const Expected& e = GetParam();
    const NoticeText text = FindNotice(CalendarDay{e.month, e.day});
    // ASSERT stops the test here, so a null text never reaches Utf8.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf8(text), e.utf8);
}

TEST_P(NoticeDate, IsStoredAsWindows1250)
{
    const Expected& e = GetParam();
    const std::string_view text = FindNotice(CalendarDay{e.month, e.day});
    // The length bounds fence in the stored texts, so a text cut short or grown by a large edit
    // fails here.
    EXPECT_GE(text.size(), 49U);
    EXPECT_LE(text.size(), 169U);
    // Any byte outside printable ASCII must be a line feed or one of these bytes. A tab or
    // carriage return therefore fails.
    constexpr std::string_view PolishLetters = "\x9C\xA3\xB3\xB9\xBF\xD3\xE6\xEA\xF3";
    for (const char c : text) {
        // char may be signed, so bytes from 0x80 up can be negative. They then fall outside ' ' to
        // '~' and reach the lookup in PolishLetters, which compares them as char too.
        const bool printable = c >= ' ' && c <= '~';
        EXPECT_TRUE(printable || c == '\n' || PolishLetters.find(c) != std::string_view::npos)
            << "unexpected byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
    // Each text must end on its last character, not on a line break.
    EXPECT_NE(text.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Calendar, NoticeDate, testing::ValuesIn(Notices),
                         [](const testing::TestParamInfo<Expected>& info) {
                             // Builds names such as M1D3 for 3 January from month and day. The
                             // names stay distinct because each date appears once in Notices.
                             return "M" + std::to_string(info.param.month) + "D" +
                                    std::to_string(info.param.day);
                         });

TEST(Calendar, ThirdAndFourthOfJanuaryShareOneStoredText)
{
    // The pointers are compared, not the contents: both dates must return the same stored array.
    EXPECT_EQ(FindNotice(CalendarDay{1, 3}), FindNotice(CalendarDay{1, 4}));
}

TEST(Calendar, OtherTextsAreDistinct)
{
    // The string set counts distinct contents; the pointer set counts distinct stored arrays.
    std::set<std::string> texts;
    std::set<NoticeText> stored;
    for (const Expected& e : Notices) {
        const NoticeText text = FindNotice(CalendarDay{e.month, e.day});
        texts.insert(text);
        stored.insert(text);
    }
    // Notices has one more date than it has distinct texts, because 3 and 4 January share one.
    EXPECT_EQ(texts.size(), std::size(Notices) - 1);
    // Equal counts mean each distinct text is stored in exactly one array, so no text is
    // duplicated under a second pointer.
    EXPECT_EQ(stored.size(), texts.size());
}

TEST(Calendar, DatesOutsideTheTableHaveNoNotice)
{
    // Includes month 0 and 13 and day 0 and 32, just past the valid ranges.
    for (std::uint16_t month = 0; month <= 13; ++month) {
        // Months 0 to 13 and days 0 to 32 make a grid of 14 by 33. Every date not in Notices must
        // return null, including valid dates such as 2/29 and 12/31.
        for (std::uint16_t day = 0; day <= 32; ++day) {
            if (!HasNotice(month, day)) {
                EXPECT_EQ(FindNotice(CalendarDay{month, day}), nullptr) << month << "/" << day;
            }
        }
    }
}

// Values that would land on a notice date if a field were cut to 8 bits included.
TEST(Calendar, ExtremesOfTheFieldsHaveNoNotice)
{
    constexpr std::uint16_t Max = UINT16_MAX;
    // Cut to 8 bits, 257 becomes 1 and 258 becomes 2, so {257, 2} and {1, 258} would both read as
    // 2 January, which has a notice. 65535 would become 255.
    for (const CalendarDay day :
         {CalendarDay{Max, 1}, CalendarDay{1, Max}, CalendarDay{Max, Max}, CalendarDay{0, Max},
          CalendarDay{Max, 0}, CalendarDay{257, 2}, CalendarDay{1, 258}}) {
        // Both fields are uint16_t, so they print as numbers in the failure message.
        EXPECT_EQ(FindNotice(day), nullptr) << day.month << "/" << day.day;
    }
}

}  // namespace
