#include "SizeRounds.h"

#include <string>

namespace ardelo::bench {

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void roundsAcrossSizes(benchmark::State& state, const std::vector<SizedRound>& books, int rounds)
{
    const std::size_t count = books.size();
    std::vector<std::vector<double>> store(count, std::vector<double>(rounds));
    std::vector<std::vector<double>> bare(count, std::vector<double>(rounds));
    std::vector<double> storeSum(count);
    std::vector<double> bareSum(count);
    std::size_t turn = 0;
    for (auto _ : state) {
        double timed = 0;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t book = (turn + k) % count;
                const RoundTimes times = books[book].round();
                store[book][round] = times.store;
                bare[book][round] = times.bare;
                timed += times.store + times.bare;
            }
            ++turn;
        }
        for (std::size_t book = 0; book < count; ++book) {
            storeSum[book] += median(store[book]);
            bareSum[book] += median(bare[book]);
        }
        state.SetIterationTime(timed);
    }
    for (std::size_t book = 0; book < count; ++book) {
        const std::string size = std::to_string(books[book].count);
        state.counters["store_us_" + size] = benchmark::Counter(storeSum[book] * 1e6, benchmark::Counter::kAvgIterations);
        state.counters["bare_us_" + size] = benchmark::Counter(bareSum[book] * 1e6, benchmark::Counter::kAvgIterations);
    }
    // The growth from the smallest book to the largest within this
    // repetition: both met the same moments, so its median over the
    // repetitions holds still where the times themselves move.
    const auto byCount = [](const SizedRound& a, const SizedRound& b) { return a.count < b.count; };
    const std::size_t smallest = std::min_element(books.begin(), books.end(), byCount) - books.begin();
    const std::size_t largest = std::max_element(books.begin(), books.end(), byCount) - books.begin();
    if (count > 1 && storeSum[smallest] > 0 && bareSum[smallest] > 0) {
        state.counters["store_growth"] = storeSum[largest] / storeSum[smallest];
        state.counters["bare_growth"] = bareSum[largest] / bareSum[smallest];
    }
}

} // namespace ardelo::bench
