// Takes: the text file, the performance at whole rows and the thinning into keys.
#include "util/sync/take.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/files.h"
#include "platform/numbers.h"

// ---- the file -------------------------------------------------------------------------------

namespace {

// The shortest text that reads back as the same number. Fixed notation: a row is never written as
// "1e+05", and from_chars (unlike printf) ignores the locale a GUI toolkit may have set.
template <typename T>
std::string exact_text(T value) {
    char buffer[400];  // the longest fixed double, the smallest denormal, is some 330 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool finite_number(const std::string& word, double& out) {
    return parse_decimal_double(word.c_str(), out) && std::isfinite(out);
}

bool whole_row(const std::string& word, int32_t& out) {
    long long value = 0;
    if (!parse_decimal_integer(word.c_str(), 0, TAKE_MAX_ROW, value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

double take_tolerance(const Take& take) {
    if (take.tolerance >= 0) return take.tolerance;
    return TAKE_DEFAULT_TOLERANCE_SHARE * std::fabs(take.range_max - take.range_min);
}

std::string take_file_text(const Take& take) {
    std::string text = "zorvane take " + std::to_string(TAKE_FILE_VERSION) + "\n";
    text += "track " + take.track + "\n";
    text += "range " + exact_text(take.range_min) + " " + exact_text(take.range_max) + "\n";
    text += "tolerance " + (take.tolerance >= 0 ? exact_text(take.tolerance) : std::string("default")) + "\n";
    text += "rows " + std::to_string(take.first_row) + " " + std::to_string(take.last_row) + "\n";
    text += "# row value\n";
    for (const TakeSample& sample : take.samples)
        text += exact_text(sample.row) + " " + exact_text(sample.value) + "\n";
    return text;
}

bool parse_take(const std::string& text, Take& take, std::string& error) {
    Take read;
    bool versioned = false, have_track = false, have_range = false, have_tolerance = false, have_rows = false;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    size_t start = 0;
    while (start < text.size()) {
        ++number;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Numbers are read as C strings: "0\0junk" must not pass for 0.
        if (line.find('\0') != std::string::npos) return fail("a NUL byte in the line");
        const std::vector<std::string> words = split_words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& field = words[0];
        if (!versioned) {
            if (words.size() != 3 || field != "zorvane" || words[1] != "take") return fail("not a take file");
            if (words[2] != std::to_string(TAKE_FILE_VERSION))
                return fail("a take file of version " + words[2] + "; this program reads version " +
                            std::to_string(TAKE_FILE_VERSION));
            versioned = true;
            continue;
        }
        bool* seen = field == "track"       ? &have_track
                     : field == "range"     ? &have_range
                     : field == "tolerance" ? &have_tolerance
                     : field == "rows"      ? &have_rows
                                            : nullptr;
        if (seen) {
            if (!read.samples.empty()) return fail("'" + field + "' after the samples");
            if (*seen) return fail("a second '" + field + "' line");
            *seen = true;
        }
        if (field == "track") {
            // The name is the rest of the line after one blank: names may hold blanks.
            const size_t at = line.find("track") + 6;
            read.track = at <= line.size() ? line.substr(at) : std::string();
            if (const char* problem = sync_track_name_problem(read.track.c_str()))
                return fail(std::string("bad track name: ") + problem);
        } else if (field == "range") {
            if (words.size() != 3 || !finite_number(words[1], read.range_min) || !finite_number(words[2], read.range_max))
                return fail("expected 'range MIN MAX' with two numbers");
        } else if (field == "tolerance") {
            if (words.size() == 2 && words[1] == "default") read.tolerance = -1;
            else if (words.size() != 2 || !finite_number(words[1], read.tolerance) || read.tolerance < 0)
                return fail("expected 'tolerance T' with T a number, 0 or more, or 'default'");
        } else if (field == "rows") {
            if (words.size() != 3 || !whole_row(words[1], read.first_row) || !whole_row(words[2], read.last_row) ||
                read.first_row > read.last_row)
                return fail("expected 'rows FIRST LAST' with whole rows from 0 to " + std::to_string(TAKE_MAX_ROW) +
                            ", FIRST not after LAST");
        } else {
            TakeSample sample{};
            if (words.size() != 2 || !finite_number(words[0], sample.row) ||
                !parse_decimal_float(words[1].c_str(), sample.value))
                return fail("expected a sample 'ROW VALUE' (or a field: track, range, tolerance, rows)");
            if (!have_track || !have_range || !have_rows) return fail("a sample before the track, range and rows");
            // A sample may come in during the last row, after its start.
            if (sample.row < read.first_row || sample.row > read.last_row + 1.0)
                return fail("the sample's row " + words[0] + " is outside the take's rows " +
                            std::to_string(read.first_row) + ".." + std::to_string(read.last_row));
            if (!read.samples.empty() && sample.row < read.samples.back().row)
                return fail("the sample's row " + words[0] + " is before the one of the sample above it");
            if (read.samples.size() == TAKE_MAX_SAMPLES)
                return fail("more than " + std::to_string(TAKE_MAX_SAMPLES) + " samples");
            read.samples.push_back(sample);
        }
    }
    if (number == 0) number = 1;
    if (!versioned) return fail("not a take file (nothing but comments and blank lines)");
    if (!have_track || !have_range || !have_rows) return fail("the file ends before its track, range and rows");
    if (read.samples.empty()) return fail("the take holds no samples");
    take = std::move(read);
    return true;
}

// ---- the performance at whole rows ----------------------------------------------------------

bool load_take(const std::string& path, Take& take, std::string& error) {
    // A take of an hour at a controller's fastest rate is some tens of megabytes.
    OpenedFile opened = open_regular_file(path.c_str(), "rb", uint64_t{1} << 30);
    if (!opened.stream) {
        error = "cannot read " + path + ": " + (opened.refused ? "it " : "") + opened.reason;
        return false;
    }
    std::string text;
    char buffer[65536];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, opened.stream)) > 0;) text.append(buffer, count);
    fclose(opened.stream);
    if (parse_take(text, take, error)) return true;
    error = path + ": " + error;
    return false;
}

std::vector<float> take_rows(const Take& take) {
    std::vector<float> rows;
    if (take.samples.empty() || take.last_row < take.first_row) return rows;
    rows.resize(static_cast<size_t>(static_cast<int64_t>(take.last_row) - take.first_row + 1));
    const std::vector<TakeSample>& s = take.samples;
    size_t next = 0;  // the first sample after the row
    for (size_t i = 0; i < rows.size(); ++i) {
        const double row = static_cast<double>(take.first_row) + static_cast<double>(i);
        while (next < s.size() && s[next].row <= row) ++next;
        if (next == 0) {
            rows[i] = s[0].value;
        } else if (next < s.size() && s[next].row - s[next - 1].row <= TAKE_CONTINUOUS_ROWS) {
            // A control that keeps sending moves between its messages: a row between two of them
            // gets the straight line, not the older one with the jitter of when it arrived.
            const TakeSample& a = s[next - 1];
            const TakeSample& b = s[next];
            const double t = (row - a.row) / (b.row - a.row);
            rows[i] = static_cast<float>(a.value + t * (static_cast<double>(b.value) - a.value));
        } else {
            rows[i] = s[next - 1].value;
        }
    }
    return rows;
}

// ---- thinning -------------------------------------------------------------------------------

namespace {

// In the order ties are settled: a held value is the plainest key to edit afterwards.
const int32_t FITTED_INTERPOLATIONS[] = {INTERP_HOLD, INTERP_LINEAR, INTERP_SMOOTHSTEP};

struct Fit {
    int32_t interpolation;
    double deviation;  // the largest over the rows of the stretch
    size_t worst;      // the first row where it is reached
};

// How closely a key at row index `a` followed by one at `b`, both on the performance, follows it
// over the rows between. The rows are evaluated by evaluate_track itself, so what is measured is
// what the demo will play, rounding included; row `a` is the key's own value and row `b` belongs
// to the next stretch.
Fit fit_stretch(const std::vector<float>& performance, int32_t first_row, size_t a, size_t b) {
    SyncKey pair[2] = {{first_row + static_cast<int32_t>(a), performance[a], INTERP_HOLD},
                       {first_row + static_cast<int32_t>(b), performance[b], INTERP_HOLD}};
    const SyncTrack track{nullptr, pair, 2};
    Fit best{INTERP_HOLD, -1, a};
    for (int32_t interpolation : FITTED_INTERPOLATIONS) {
        pair[0].interpolation = interpolation;
        double largest = 0;
        size_t worst = a;
        for (size_t r = a + 1; r < b; ++r) {
            const double value = evaluate_track(&track, static_cast<double>(first_row) + static_cast<double>(r));
            const double deviation = std::fabs(value - performance[r]);
            if (deviation > largest) {
                largest = deviation;
                worst = r;
                // Already no better than one tried before: it cannot be chosen.
                if (best.deviation >= 0 && largest >= best.deviation) break;
            }
        }
        if (best.deviation < 0 || largest < best.deviation) best = Fit{interpolation, largest, worst};
        if (best.deviation == 0) break;
    }
    return best;
}

}  // namespace

Thinned thin_take(const Take& take, double tolerance) {
    Thinned thinned;
    thinned.samples = take.samples.size();
    const std::vector<float> performance = take_rows(take);
    if (performance.empty()) return thinned;
    if (!(tolerance >= 0)) tolerance = 0;
    const size_t count = performance.size();

    // Split each stretch that no interpolation follows closely enough where the best one strays
    // most, until every stretch fits; a stretch of one row always does. A stack, not recursion:
    // a take of noise at tolerance 0 may split an hour of rows one at a time.
    std::vector<int32_t> interpolation(count, -1);  // >= 0 where a key is
    interpolation[count - 1] = INTERP_HOLD;
    std::vector<std::pair<size_t, size_t>> stretches;
    if (count > 1) stretches.emplace_back(0, count - 1);
    while (!stretches.empty()) {
        const auto [a, b] = stretches.back();
        stretches.pop_back();
        const Fit fit = fit_stretch(performance, take.first_row, a, b);
        if (fit.deviation <= tolerance) {
            interpolation[a] = fit.interpolation;
            continue;
        }
        // A worst row at the very edge of a long stretch peels off a few rows at a time, and a
        // performance that does that all along (a control flicked every row) would cost the
        // square of its rows. Halving such a stretch instead keeps the cost to its rows times
        // their logarithm; the key it may add in vain is dropped again below.
        size_t split = fit.worst;
        const size_t edge = (b - a) / 16;
        if (b - a > 32 && (split - a < edge || b - split < edge)) split = a + (b - a) / 2;
        stretches.emplace_back(split, b);
        stretches.emplace_back(a, split);
    }
    if (count == 1) interpolation[0] = INTERP_HOLD;

    // Splitting where a straight line strays most puts a key on both sides of a step, where a
    // held key needs only one: drop every key whose neighbours' stretch fits without it.
    std::vector<size_t> keys;
    for (size_t i = 0; i < count; ++i)
        if (interpolation[i] >= 0) keys.push_back(i);
    std::vector<size_t> kept{keys[0]};
    for (size_t k = 1; k < keys.size(); ++k) {
        if (k + 1 < keys.size()) {
            const Fit fit = fit_stretch(performance, take.first_row, kept.back(), keys[k + 1]);
            if (fit.deviation <= tolerance) {
                interpolation[kept.back()] = fit.interpolation;
                continue;
            }
        }
        kept.push_back(keys[k]);
    }

    for (size_t i : kept)
        thinned.keys.push_back(SyncKey{take.first_row + static_cast<int32_t>(i), performance[i], interpolation[i]});
    thinned.keys.back().interpolation = INTERP_HOLD;
    const SyncTrack track{nullptr, thinned.keys.data(), static_cast<int32_t>(thinned.keys.size())};
    for (size_t i = 0; i < count; ++i) {
        const double value = evaluate_track(&track, static_cast<double>(take.first_row) + static_cast<double>(i));
        thinned.largest_deviation = std::max(thinned.largest_deviation, std::fabs(value - performance[i]));
    }
    return thinned;
}
