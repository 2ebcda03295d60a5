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
    // Each iteration's median, for each book and side.
    std::vector<std::vector<double>> storeMedians(count);
    std::vector<std::vector<double>> bareMedians(count);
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
            storeMedians[book].push_back(median(store[book]));
            bareMedians[book].push_back(median(bare[book]));
        }
        state.SetIterationTime(timed);
    }
    if (storeMedians.empty() || storeMedians.front().empty())
        return;
    // The mean over the iterations: the cost of the operation over the
    // moments of the machine it met, slow ones included on every side.
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0;
        for (const double value : values)
            sum += value;
        return sum / double(values.size());
    };
    std::vector<double> storeTime(count);
    std::vector<double> bareTime(count);
    for (std::size_t book = 0; book < count; ++book) {
        storeTime[book] = mean(storeMedians[book]);
        bareTime[book] = mean(bareMedians[book]);
        const std::string size = std::to_string(books[book].count);
        state.counters["store_us_" + size] = storeTime[book] * 1e6;
        state.counters["bare_us_" + size] = bareTime[book] * 1e6;
    }
    // The growth from the smallest book to the largest within this
    // repetition: both met the same moments, so its median over the
    // repetitions holds still where the times themselves move. Beside the
    // bare statements' own growth, it is what the store adds to the growth
    // of what it cannot do without. Bare statements that come out faster on
    // the largest book (a server plans a small table's query otherwise)
    // give the store no such allowance, and no stricter budget either: its
    // own growth is held as it is.
    const auto byCount = [](const SizedRound& a, const SizedRound& b) { return a.count < b.count; };
    const std::size_t smallest = std::min_element(books.begin(), books.end(), byCount) - books.begin();
    const std::size_t largest = std::max_element(books.begin(), books.end(), byCount) - books.begin();
    if (count > 1 && storeTime[smallest] > 0 && bareTime[smallest] > 0 && bareTime[largest] > 0) {
        const double storeGrowth = storeTime[largest] / storeTime[smallest];
        const double bareGrowth = bareTime[largest] / bareTime[smallest];
        state.counters["store_growth"] = storeGrowth;
        state.counters["bare_growth"] = bareGrowth;
        state.counters["growth_beyond_bare"] = storeGrowth / std::max(1.0, bareGrowth);
    }
}

} // namespace ardelo::bench
