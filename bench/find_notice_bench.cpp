// How long one calendar lookup takes, over every day of a leap year and days outside it.
#include <benchmark/benchmark.h>

#include <vector>

#include "notice_calendar.h"

namespace {

std::vector<CalendarDay> DaysToLookUp()
{
    constexpr std::uint16_t DaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<CalendarDay> days;
    for (std::uint16_t month = 1; month <= 12; ++month) {
        for (std::uint16_t day = 1; day <= DaysInMonth[month - 1]; ++day)
            days.push_back(CalendarDay{month, day});
    }
    for (const CalendarDay outside : {CalendarDay{0, 1}, CalendarDay{13, 1}, CalendarDay{1, 0},
                                      CalendarDay{12, 32}, CalendarDay{65535, 65535}})
        days.push_back(outside);
    return days;
}

void BM_FindNotice(benchmark::State& state)
{
    const std::vector<CalendarDay> days = DaysToLookUp();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
        for (const CalendarDay day : days)
            benchmark::DoNotOptimize(FindNotice(day));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(days.size()));
}
BENCHMARK(BM_FindNotice);

// Baseline: the same loop over the same days, without the lookup.
void BM_ReadDaysOnly(benchmark::State& state)
{
    const std::vector<CalendarDay> days = DaysToLookUp();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
        for (const CalendarDay day : days)
            benchmark::DoNotOptimize(day);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(days.size()));
}
BENCHMARK(BM_ReadDaysOnly);

}  // namespace

BENCHMARK_MAIN();
