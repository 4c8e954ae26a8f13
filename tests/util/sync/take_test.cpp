// Takes: thinning recorded performances into keys that the demo plays back within the tolerance
// at every whole row, and the take file's round trip and refusals.
#include "util/sync/take.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// A fader recorded as the editor records it: 60 values a second arriving with up to a third of a
// frame of jitter, stamped with the row at 145 BPM (19.33 rows a second, some 3 values a row).
Take record(const std::function<double(double)>& performance, double seconds, int32_t rows_after = 3) {
    const double start_row = 100.37;
    Take take;
    take.track = "riBobAmount";
    uint32_t noise = 12345;
    const double rows_per_second = SOUNDTRACK_BPM / 60.0 * SYNC_ROWS_PER_BEAT;
    for (int k = 0; k <= static_cast<int>(seconds * 60); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double jitter = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * (2.0 / 3.0);
        const double t = std::max(0.0, (k + jitter) / 60.0);
        take.samples.push_back(TakeSample{start_row + t * rows_per_second, static_cast<float>(performance(t))});
    }
    take.first_row = static_cast<int32_t>(std::floor(take.samples.front().row));
    take.last_row = static_cast<int32_t>(std::floor(take.samples.back().row)) + rows_after;
    return take;
}

// What a track holding the keys plays at every whole row, against the performance: within the
// tolerance, exactly as evaluate_track rounds, and the keys as the interface promises them.
void expect_follows(const Take& take, const Thinned& thinned, double tolerance) {
    ASSERT_FALSE(thinned.keys.empty());
    EXPECT_EQ(thinned.samples, take.samples.size());
    EXPECT_EQ(thinned.keys.front().row, take.first_row);
    EXPECT_EQ(thinned.keys.back().row, take.last_row);
    EXPECT_EQ(thinned.keys.back().interpolation, INTERP_HOLD);
    for (size_t i = 0; i < thinned.keys.size(); ++i) {
        EXPECT_GE(thinned.keys[i].interpolation, INTERP_HOLD);
        EXPECT_LE(thinned.keys[i].interpolation, INTERP_SMOOTHSTEP);
        if (i > 0) {
            EXPECT_LT(thinned.keys[i - 1].row, thinned.keys[i].row);
        }
    }
    std::vector<SyncKey> keys = thinned.keys;
    const SyncTrack track{nullptr, keys.data(), static_cast<int32_t>(keys.size())};
    const std::vector<float> rows = take_rows(take);
    double largest = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(evaluate_track(&track, take.first_row + static_cast<double>(i))) - rows[i]));
    EXPECT_LE(largest, tolerance);
    EXPECT_EQ(thinned.largest_deviation, largest);
}

TEST(Takes, ThinnedKeysFollowThePerformanceAtEveryRowWithFarFewerKeys) {
    const double pi = std::acos(-1.0);
    // Recording stopped at the ramp's last value (rows held after it would need a third key).
    const Take ramp = record([](double t) { return t / 12.0; }, 12.0, 0);
    const Take sine = record([pi](double t) { return 0.5 + 0.5 * std::sin(2 * pi * t / 8.0); }, 20.0);
    // Steps with a slow swell on top: neither hold nor a line fits for long.
    const Take mixed = record([pi](double t) { return std::floor(t / 1.5) * 0.1 + 0.2 * std::sin(pi * t / 3.0); }, 20.0);

    const Thinned ramp_keys = thin_take(ramp, take_tolerance(ramp));
    expect_follows(ramp, ramp_keys, 0.005);
    ASSERT_EQ(ramp_keys.keys.size(), 2u);
    EXPECT_EQ(ramp_keys.keys[0].interpolation, INTERP_LINEAR);

    for (const Take* take : {&sine, &mixed}) {
        size_t keys_before = 0;
        // Ten times tighter: more keys, and at 0 every row is exact. (Dropping keys a step left
        // on both its sides is not monotonic in the tolerance, so neighbouring tolerances may
        // differ by a key either way.)
        for (double tolerance : {0.05, 0.005, 0.0005, 0.0}) {
            SCOPED_TRACE(tolerance);
            const Thinned thinned = thin_take(*take, tolerance);
            expect_follows(*take, thinned, tolerance);
            EXPECT_GT(thinned.keys.size(), keys_before);
            keys_before = thinned.keys.size();
            if (tolerance >= 0.005) {
                EXPECT_LT(thinned.keys.size() * 10, take->samples.size());
            }
        }
    }
}

TEST(Takes, StepsComeOutAsHeldKeysAtTheSteps) {
    const Take steps = record([](double t) { return t < 2 ? 0.25 : t < 2.5 ? 1.0 : t < 6 ? -0.5 : 0.75; }, 8.0);
    const Thinned thinned = thin_take(steps, 0.001);
    expect_follows(steps, thinned, 0.001);
    const std::vector<float> rows = take_rows(steps);
    std::vector<int32_t> changes{steps.first_row};
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] != rows[i - 1]) changes.push_back(steps.first_row + static_cast<int32_t>(i));
    changes.push_back(steps.last_row);
    // Three steps; a row that falls between the messages either side of one shows the step half
    // taken, and is a key of its own.
    ASSERT_GE(changes.size(), 5u);
    ASSERT_LE(changes.size(), 8u);
    ASSERT_EQ(thinned.keys.size(), changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(thinned.keys[i].row, changes[i]);
        EXPECT_EQ(thinned.keys[i].interpolation, INTERP_HOLD);
    }
}

TEST(Takes, TheRowsFollowCloseSamplesHoldAcrossSilencesAndTinyTakesThinToTheirEnds) {
    Take take;
    take.first_row = 10;
    take.last_row = 14;
    take.samples = {{10.5, 1}, {11.0, 2}, {11.9, 3}, {11.95, 4}, {14.5, 5}};
    // Row 10 is before the first sample; a sample exactly on a row counts for it; the last of a
    // row wins across a silence; the one after the last whole row counts for none.
    EXPECT_EQ(take_rows(take), (std::vector<float>{1, 2, 4, 4, 4}));
    // Samples a row or less apart: the line between them.
    take.samples = {{10.5, 1}, {11.5, 3}, {12.25, 6}, {13.5, 8}};
    EXPECT_EQ(take_rows(take), (std::vector<float>{1, 2, 5, 6, 8}));

    take.samples = {{12.25, 0.5f}};
    Thinned one = thin_take(take, 0);
    ASSERT_EQ(one.keys.size(), 2u);
    EXPECT_EQ(one.keys[0].row, 10);
    EXPECT_EQ(one.keys[0].value, 0.5f);
    EXPECT_EQ(one.keys[0].interpolation, INTERP_HOLD);
    EXPECT_EQ(one.keys[1].row, 14);

    take.first_row = take.last_row = 12;
    one = thin_take(take, -1);  // a negative tolerance is 0, not a failure
    ASSERT_EQ(one.keys.size(), 1u);
    EXPECT_EQ(one.keys[0].row, 12);
    EXPECT_EQ(one.samples, 1u);

    take.samples.clear();
    EXPECT_TRUE(thin_take(take, 0.1).keys.empty());
}

TEST(Takes, TheFileKeepsEveryRowAndValueExactly) {
    Take take = record([](double t) { return std::sin(t) * 1000.0 / 3.0; }, 2.0);
    take.track = "pp Fade amount";  // blanks belong to the name
    take.range_min = -0.1;
    take.range_max = 1e6 / 7;
    take.tolerance = 1.0 / 3;
    take.samples.push_back(TakeSample{static_cast<double>(take.last_row) + 0.9999999999, 1e-30f});
    take.samples.push_back(TakeSample{static_cast<double>(take.last_row + 1), -3.4e38f});
    for (double tolerance : {1.0 / 3, -1.0}) {
        take.tolerance = tolerance;
        Take back;
        std::string error;
        ASSERT_TRUE(parse_take(take_file_text(take), back, error)) << error;
        EXPECT_EQ(back.track, take.track);
        EXPECT_EQ(back.range_min, take.range_min);
        EXPECT_EQ(back.range_max, take.range_max);
        EXPECT_EQ(back.tolerance, take.tolerance);
        EXPECT_EQ(back.first_row, take.first_row);
        EXPECT_EQ(back.last_row, take.last_row);
        ASSERT_EQ(back.samples.size(), take.samples.size());
        for (size_t i = 0; i < take.samples.size(); ++i) {
            EXPECT_EQ(back.samples[i].row, take.samples[i].row);
            EXPECT_EQ(back.samples[i].value, take.samples[i].value);
        }
    }
    EXPECT_EQ(take_tolerance(take), 0.005 * (1e6 / 7 + 0.1));

    // Written by hand, or on another system: comments, blanks, CR LF.
    Take hand;
    std::string error;
    ASSERT_TRUE(parse_take("# fader 3\r\nzorvane take 1\r\n\r\ntrack x\r\nrows 0 4\r\nrange 1 0\r\n0.5 1e-3\r\n", hand, error)) << error;
    EXPECT_EQ(hand.tolerance, -1);
    EXPECT_EQ(take_tolerance(hand), 0.005);
    ASSERT_EQ(hand.samples.size(), 1u);
    EXPECT_EQ(hand.samples[0].value, 0.001f);
}

TEST(Takes, AnythingButATakeIsRefusedWithItsLine) {
    const std::string head = "zorvane take 1\ntrack t\nrange 0 1\nrows 10 20\n";
    const std::pair<std::string, std::string> refused[] = {
        {"", "line 1: not a take file"},
        {"# only\n\n", "line 2: not a take file"},
        {"zorvane take 2\n", "line 1: a take file of version 2; this program reads version 1"},
        {"zorvane take 1\ntrack a/b\n", "line 2: bad track name: a '/' in the name"},
        {"zorvane take 1\ntrack a\ntrack b\n", "line 3: a second 'track' line"},
        {"zorvane take 1\nrange 0 nan\n", "line 2: expected 'range MIN MAX'"},
        {"zorvane take 1\ntolerance -1\n", "line 2: expected 'tolerance T'"},
        {"zorvane take 1\nrows 5 4\n", "line 2: expected 'rows FIRST LAST'"},
        {"zorvane take 1\nrows 0 16777217\n", "line 2: expected 'rows FIRST LAST'"},
        {"zorvane take 1\ntrack t\nrange 0 1\n10 0.5\n", "line 4: a sample before the track, range and rows"},
        {"zorvane take 1\ntrack t\nrange 0 1\nrows 10 20\n", "line 4: the take holds no samples"},
        {"zorvane take 1\ntrack t\n", "line 2: the file ends before its track, range and rows"},
        {head + "10 inf\n", "line 5: expected a sample 'ROW VALUE'"},
        {head + "10 1e39\n", "line 5: expected a sample 'ROW VALUE'"},
        {head + "0x10 1\n", "line 5: expected a sample 'ROW VALUE'"},
        {head + std::string("10 1\0junk\n", 10), "line 5: a NUL byte in the line"},
        {head + "9.99 1\n", "line 5: the sample's row 9.99 is outside the take's rows 10..20"},
        {head + "21.5 1\n", "line 5: the sample's row 21.5 is outside the take's rows 10..20"},
        {head + "12 1\n11.5 2\n", "line 6: the sample's row 11.5 is before the one of the sample above it"},
        {head + "12 1\nrows 10 30\n", "line 6: 'rows' after the samples"},
    };
    for (const auto& [text, message] : refused) {
        Take take;
        take.track = "untouched";
        std::string error;
        EXPECT_FALSE(parse_take(text, take, error)) << text;
        EXPECT_EQ(error.substr(0, message.size()), message) << text;
        EXPECT_EQ(take.track, "untouched");
    }
}

}  // namespace
