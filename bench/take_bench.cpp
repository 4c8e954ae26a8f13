// Thinning a recorded take into keys, as the editor does when a take ends and `track thin` does
// again later: a fader moved for 5 minutes (and for an hour), 60 values a second with jittered
// arrival at 145 BPM, a slow swell over steps so that neither a held value nor a line fits for
// long, and the worst shape for the splitting. Parsing the hour's file is measured too, since a
// take is read back before it is thinned.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "util/sync/take.h"

namespace {

Take performance(double seconds) {
    Take take;
    take.track = "riBobAmount";
    const double pi = std::acos(-1.0);
    const double rows_per_second = SOUNDTRACK_BPM / 60.0 * SYNC_ROWS_PER_BEAT;
    uint32_t noise = 12345;
    for (int k = 0; k <= static_cast<int>(seconds * 60); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double t = std::max(0.0, (k + (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.66) / 60.0);
        const double value = 0.5 + 0.3 * std::sin(2 * pi * t / 7.0) + 0.1 * (static_cast<int>(t / 2.5) % 3);
        take.samples.push_back(TakeSample{t * rows_per_second, static_cast<float>(value)});
    }
    take.first_row = 0;
    take.last_row = static_cast<int32_t>(take.samples.back().row);
    return take;
}

void BM_ThinTake(benchmark::State& state) {
    const Take take = performance(static_cast<double>(state.range(0)));
    const double tolerance = take_tolerance(take);
    size_t keys = 0;
    for (auto _ : state) {
        Thinned thinned = thin_take(take, tolerance);
        keys = thinned.keys.size();
        benchmark::DoNotOptimize(thinned);
    }
    state.counters["rows"] = take.last_row - take.first_row + 1;
    state.counters["samples"] = static_cast<double>(take.samples.size());
    state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_ThinTake)->Arg(5 * 60)->Arg(60 * 60)->Unit(benchmark::kMillisecond);

// The worst shape for splitting where the deviation is largest: a control flicked between its
// ends every row for an hour, where every worst row sits at a stretch's edge.
void BM_ThinFlickeringTake(benchmark::State& state) {
    Take take;
    take.track = "ActiveScene1st";
    take.last_row = 69999;
    for (int32_t row = 0; row <= take.last_row; ++row) take.samples.push_back(TakeSample{row + 0.5, static_cast<float>(row % 2)});
    for (auto _ : state) benchmark::DoNotOptimize(thin_take(take, 0.1));
}
BENCHMARK(BM_ThinFlickeringTake)->Unit(benchmark::kMillisecond);

void BM_ParseTake(benchmark::State& state) {
    const std::string text = take_file_text(performance(60 * 60));
    for (auto _ : state) {
        Take take;
        std::string error;
        benchmark::DoNotOptimize(parse_take(text, take, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTake)->Unit(benchmark::kMillisecond);

}  // namespace
