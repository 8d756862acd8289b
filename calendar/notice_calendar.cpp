// The fixed table of notices and the lookup that picks the notice of a day.
#include "notice_calendar.h"

#include <array>
#include <cstddef>

namespace {

// Texts are Windows-1250 bytes. Polish letters are written as octal escapes:
// \234 ś  \243 Ł  \263 ł  \271 ą  \277 ż  \323 Ó  \346 ć  \352 ę  \363 ó

// clang-format off

// 3 and 4 January show the one stored text.
constexpr char Quadrantids[] = ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Kwadrantyd (max. 50/h)";

// Rows must stay sorted by month, then day, with each date once. IsInDateOrder and the MonthStart
// checks below enforce this at compile time, and FindNotice's scan of one month's rows depends on
// it. Rows may share one text pointer, as 3 and 4 January do.
constexpr NoticeEntry NoticeCalendar[] = {
    // month day  text
    {  1,  2, ".::ROCZNICA::.\n\nW 1959 roku pierwszy pr\363bnik ksi\352\277ycowy - \243una 1 - min\271\263 Ksi\352\277yc" },
    {  1,  3, Quadrantids },
    {  1,  4, Quadrantids },
    {  1, 27, ".::ROCZNICA::.\n\nW 1986 roku wybuch\263 wahad\263owiec Chalanger, zgin\352\263o siedmiu astronaut\363w" },
    {  1, 31, ".::ROCZNICA::.\n\nW 1958 roku na orbicie Ziemi znalaz\263 si\352 pierwszy sztuczny satelita amerykan: Explorer 1" },
    {  2, 12, ".::ROCZNICA::.\n\nW 1961 roku wystartowa\263 pierwszy pr\363bnik Wenus, po prostu Wenus 1" },
    {  2, 13, ".::ROCZNICA::.\n\nW 1966 roku \243una 9 jako pierwsza mi\352kko wyl\271dowa\263a na powierzchni Ksi\352\277yca" },
    {  3,  1, ".::ROCZNICA::.\n\nW 1965 roku Wenus 3 jako pierwszy wtargn\271\263 w atmosfer\352 Wenus" },
    {  3, 23, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Wirginid (max. 5/h)" },
    {  4, 12, ".::ROCZNICA::.\n\nW 1961 Zizereri wszed\263 na sta\263e do historii, b\352d\271c pierwszym cz\263owiekiem w kosmosie" },
    {  4, 19, ".::ROCZNICA::.\n\nW 1971 roku na orbicie oko\263oziemskiej znalaz\263a si\352 pierwsza stacja kosmiczna - Salut 1" },
    {  4, 22, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Liryd (max. 10/h)" },
    {  4, 25, ".::R\323J METEOR\323W::.\n\nBolidy roju Liryd (max. 10/h)" },
    {  5,  6, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Eta Akwaryd (max. 10/h)" },
    {  5, 20, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Sagittarid (max. 5/h)" },
    {  6, 27, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Bootyd czerwcowych (zmienna ilo\234\346/h)" },
    {  7, 17, ".::ROCZNICA::.\n\nMaksimum: R\363j Alfa Cygnid (max. 3/h)" },
    {  7, 21, ".::ROCZNICA::.\n\nW 1969 Deziveza i Rovevev wyl\271dowali na Ksi\352\277ycu w misji Apollo 11" },
    {  7, 30, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Kaprikornid (max. 25/h)" },
    {  8,  9, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Delta Akwarydy (max. 4/h)" },
    {  8, 12, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Perseid (max. 100/h)" },
    {  8, 17, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Kappa Cygnid (max. 3/h)\n\n.::ROCZNICA::.\n\nW 1970 roku Wenus 7 jako pierwsza wyl\271dowa\263a na powierzchni Wenus i przekaza\263a stamt\271d sygna\263y" },
    {  8, 20, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Tau Akwarydy (max. 3/h)" },
    {  9,  1, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Alfa Aurigid (max. 10/h)" },
    {  9,  9, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Delta Aurigid (max. 6/h)" },
    {  9, 13, ".::ROCZNICA::.\n\nW 1959 roku radziecka sonda \243una 2 rozbi\263a si\352 o powierzchni\352 Ksi\352\277yca" },
    { 10,  4, ".::ROCZNICA::.\n\nW 1957 roku zawis\263 na orbicie ziemskiej pierwszy sztuczny satelita, Sputnik 1" },
    { 10,  7, ".::ROCZNICA::.\n\nW 1959 roku ludzie dostrzegli pierwszy raz drug\271 stron\352 Ksi\352\277yca, dzi\352ki \243unie 3" },
    { 10,  8, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Drakonid (zmienna ilo\234\346/h)" },
    { 10, 21, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Orionid (max. 20/h" },
    { 11,  3, ".::ROCZNICA::.\n\nW 1957 roku Sputnik 2 wystartowa\263 jako pierwszy z \277yw\271 istot\271: psem \243ajk\271" },
    { 11, 12, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j i silne bolidy Tauryd (max. 10/h)" },
    { 11, 17, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Leonid (max. >100/h!)\n\n.::ROCZNICA::.\n\nW 1970 roku \243unochod 1 wyl\271dowa\263 razem z \243un\271 17 na powierzchni Ksi\352\277yca" },
    { 11, 21, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Alfa Monocerotyd (zmienna ilo\234\346/h)" },
    { 11, 28, ".::ROCZNICA::.\n\nW 1964 roku wystartowa\263 pierwszy pr\363bnik Marsa: Mariner 4" },
    { 12, 14, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Geminid (max. 120/h!!!)" },
    { 12, 22, ".::R\323J METEOR\323W::.\n\nMaksimum: R\363j Ursyd (max. 10/h)" },
};
// clang-format on

constexpr std::size_t RowCount = std::size(NoticeCalendar);
// Months are 1 to 12. FindNotice rejects any other month, and MonthStart has one slot per month
// plus two.
constexpr std::uint16_t MonthsInYear = 12;

// Each row must come strictly after the row before it, with month compared first and then day. The
// same day twice in a month counts as out of order, so a duplicate date fails too. A table of zero
// or one row passes.
constexpr bool IsInDateOrder()
{
    for (std::size_t i = 1; i < RowCount; ++i) {
        const NoticeEntry& before = NoticeCalendar[i - 1];
        const NoticeEntry& after = NoticeCalendar[i];
        // Example: (4,22) followed by (4,25) passes. (4,25) followed by (4,22), or two (4,22)
        // rows, returns false.
        if (before.month > after.month || (before.month == after.month && before.day >= after.day))
            return false;
    }
    return true;
}
// Out-of-order rows would leave rows outside their month's range, and FindNotice would never reach
// them; this check turns that into a build error.
static_assert(IsInDateOrder(), "rows must be in date order, each date once");

// MonthStart[m] is the first row of month m; the rows of month m end at MonthStart[m + 1].
constexpr std::array<std::size_t, MonthsInYear + 2> MonthStart = [] {
    // Slot 0 is never read and stays 0. Slot 13 holds the end of December's rows, so FindNotice
    // can read MonthStart[month + 1] even for month 12.
    std::array<std::size_t, MonthsInYear + 2> start{};
    std::size_t row = 0;
    for (std::uint16_t month = 1; month <= MonthsInYear + 1; ++month) {
        // Since rows are sorted, row only moves forward, stopping at the first row of this month
        // or later. Example: January has five rows, so MonthStart[1] is 0 and MonthStart[2] is 5.
        // A month without rows gets the same start as the next month, which gives it an empty
        // range.
        while (row < RowCount && NoticeCalendar[row].month < month)
            ++row;
        start[month] = row;
    }
    return start;
}();
// A row with month 0 is skipped before month 1 is reached, so MonthStart[1] would not be 0. A row
// with month above 12 is never passed, so MonthStart[13] would fall short of RowCount. Either case
// fails the build. Days are not range-checked.
static_assert(MonthStart[1] == 0 && MonthStart[MonthsInYear + 1] == RowCount,
              "every row must have a month from 1 to 12");

}  // namespace

// The pointer returned is the table's own, so dates that share a text return equal pointers.
NoticeText FindNotice(CalendarDay day) noexcept
{
    // This check comes before MonthStart is indexed and keeps day.month + 1 at 13 or below. Months
    // 0, 13 and 65535 return null here.
    if (day.month < 1 || day.month > MonthsInYear)
        return nullptr;
    // Only the rows of that one month are scanned, and the day is compared as given, so day 0 or
    // 32 simply matches nothing. Example: 1/4 scans rows 0 to 4 and returns row 2.
    for (std::size_t row = MonthStart[day.month]; row < MonthStart[day.month + 1]; ++row) {
        if (NoticeCalendar[row].day == day.day)
            return NoticeCalendar[row].text;
    }
    // A month with no rows also ends here, because its range is empty.
    return nullptr;
}
