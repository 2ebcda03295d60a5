#pragma once

// One operation on phone books of every size, taken in turn inside each
// iteration. A disk's commit or a server's round trip drifts over seconds
// with whatever else the machine does; run as separate benchmarks, the
// 1,000 and the 1,000,000 contacts cases meet different moments and their
// ratio is the machine's. Taken in turn, a few hundred microseconds apart,
// every size meets the same moments, and so do the store and its bare
// statements, done one after the other in each round.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace ardelo::bench {

template <class Operation>
double secondsOf(Operation&& operation)
{
    const auto start = std::chrono::steady_clock::now();
    operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values);

// The seconds of one round on one book: the store's operation and its bare
// statements'. Untimed work (putting the book back as it was, going back to
// the start of a walk) is the round's own and stays out of both.
struct RoundTimes {
    double store = 0;
    double bare = 0;
};

struct SizedRound {
    long long count;   // contacts in the book
    std::function<RoundTimes()> round;
};

// Each iteration runs `rounds` rounds on every book, the books in an order
// turned by one at each round, and keeps for each book and side the median
// of its rounds (a round that waited milliseconds for the disk weighs on
// none). Counters "store_us_<N>" and "bare_us_<N>": those medians averaged
// over the iterations, in microseconds; "store_growth" and "bare_growth":
// each side's time on the largest book over its time on the smallest, in
// the same repetition, and "growth_beyond_bare" the first over the second
// (over 1 where the bare side grew less than that).
// The iteration's time (manual) is all of its timed work.
void roundsAcrossSizes(benchmark::State& state, const std::vector<SizedRound>& books, int rounds);

} // namespace ardelo::bench
