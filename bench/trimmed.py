"""The start-up benchmarks' average: the mean of the runs without the lowest and highest quarter,
which the shared machine's noise mostly falls into."""

import statistics

TRIM = 0.25  # share of the runs left off at each end before averaging (interquartile mean)


def trimmed_mean(values, trim=TRIM):
    ordered = sorted(values)
    cut = int(len(ordered) * trim)
    return statistics.fmean(ordered[cut:len(ordered) - cut])
