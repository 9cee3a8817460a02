#!/usr/bin/env python3
"""Summarises winarm64_bench's raw round times (bench.c) as tarvolin_wine_bench summarises its
own (bench/wine/timing.cpp): per call, the median over each side's batches; ratio, the median of
the rounds' library/bare ratios, with its distribution-free 95% interval from the order
statistics and the rounds' quartiles; extra, the median of the rounds' differences.

    bench_summary.py [TARGET] < winarm64_bench output      (TARGET: default 1.01)

Lines other than the raw times are passed through. Exit status 1 when the program reported a
failure or a case has no rounds.
"""
import math
import sys


def quantile(values, fraction):
    ordered = sorted(values)
    position = fraction * (len(ordered) - 1)
    below = int(position)
    above = min(below + 1, len(ordered) - 1)
    weight = position - below
    return ordered[below] * (1 - weight) + ordered[above] * weight


def interval95(ratios):
    """The median lies between the order statistics n/2 -+ 0.98 sqrt(n) with 95% confidence."""
    ordered = sorted(ratios)
    n = len(ordered)
    half_width = 0.98 * math.sqrt(n)

    def rank(r):
        return ordered[int(min(max(r, 0), n - 1))]

    return rank(math.floor(n / 2 - half_width)), rank(math.ceil(n / 2 + half_width))


def main():
    target = float(sys.argv[1]) if len(sys.argv) > 1 else 1.01
    frequency = None
    cases = []  # (label, batch, [(library ticks, bare ticks)])
    failed = False
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["frequency"]:
            frequency = int(words[1])
        elif words[:1] == ["case"]:
            cases.append((words[1], int(words[2]), []))
        elif words[:1] == ["round"] and cases:
            cases[-1][2].append((int(words[1]), int(words[2])))
        else:
            failed = failed or "FAIL" in line
            print(line, end="")
    if frequency is None:
        print("no output of winarm64_bench")
        return 1
    rounds = max((len(times) for _, _, times in cases), default=0)
    batch = cases[0][1] if cases else 0
    print(f"\n{rounds} rounds of one batch of {batch} calls per side, alternating; "
          f"target <= {target:.2f}")
    print(f"  {'case':<18} {'library us':>11} {'bare us':>11} {'ratio':>7} {'95% interval':>15} "
          f"{'rounds IQR':>15} {'extra us':>11}")
    for label, batch, times in cases:
        if not times:
            print(f"  {label:<18} no rounds")
            failed = True
            continue
        per_call = 1e6 / frequency / batch
        library = [t[0] * per_call for t in times]
        bare = [t[1] * per_call for t in times]
        ratios = [lib / b for lib, b in zip(library, bare)]
        low, high = interval95(ratios)
        ratio = quantile(ratios, 0.5)
        print(f"  {label:<18} {quantile(library, 0.5):11.2f} {quantile(bare, 0.5):11.2f} "
              f"{ratio:7.3f} {low:7.3f}-{high:<7.3f} "
              f"{quantile(ratios, 0.25):7.3f}-{quantile(ratios, 0.75):<7.3f} "
              f"{quantile([lib - b for lib, b in zip(library, bare)], 0.5):11.2f}"
              f"{'' if ratio <= target else '  over target'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
