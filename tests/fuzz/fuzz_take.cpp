// Arbitrary bytes as a take file: a refusal names a line, or the take keeps its promises (rows
// in order and inside the stretch, a valid name) and writes back to itself; a small one thins to
// keys that follow it within the tolerance at every whole row.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/sync/take.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Take take;
    std::string error;
    if (!parse_take(text, take, error)) {
        if (error.compare(0, 5, "line ") != 0) abort();
        return 0;
    }
    if (text.find('\0') != std::string::npos) abort();  // a NUL never passes as the end of a number
    if (sync_track_name_problem(take.track.c_str()) || take.first_row < 0 || take.first_row > take.last_row ||
        take.last_row > TAKE_MAX_ROW || take.samples.empty() || !std::isfinite(take.range_min) ||
        !std::isfinite(take.range_max) || !(take.tolerance >= 0 || take.tolerance == -1))
        abort();
    for (size_t i = 0; i < take.samples.size(); ++i) {
        const TakeSample& s = take.samples[i];
        if (!std::isfinite(s.value) || s.row < take.first_row || s.row > take.last_row + 1.0) abort();
        if (i > 0 && s.row < take.samples[i - 1].row) abort();
    }
    const std::string written = take_file_text(take);
    Take again;
    if (!parse_take(written, again, error) || take_file_text(again) != written) abort();
    // Thinning is linear in rows for a take like these; long stretches only slow the fuzzer.
    if (take.last_row - take.first_row > 4096) return 0;
    const std::vector<float> rows = take_rows(take);
    for (double tolerance : {0.0, take_tolerance(take)}) {
        Thinned thinned = thin_take(take, tolerance);
        if (thinned.keys.empty() || thinned.keys.front().row != take.first_row ||
            thinned.keys.back().row != take.last_row || thinned.largest_deviation > tolerance)
            abort();
        const SyncTrack track{nullptr, thinned.keys.data(), static_cast<int32_t>(thinned.keys.size())};
        for (size_t i = 0; i < rows.size(); ++i) {
            const double value = evaluate_track(&track, static_cast<double>(take.first_row) + static_cast<double>(i));
            if (std::fabs(value - rows[i]) > tolerance) abort();
        }
    }
    return 0;
}
