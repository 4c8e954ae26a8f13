// Takes: a controller's performance as the editor recorded it (every value stamped with the
// demo's fractional row), the text file that keeps it, and its thinning into the fewest keys that
// stay within a tolerance of it. The raw take is kept so a stretch can be thinned again with
// another tolerance, or baked again, without playing it again.
//
// The file is text, one field a line, so that it diffs and merges like the marks file:
//   zorvane take 1
//   track NAME            (NAME is the rest of the line)
//   range MIN MAX         (the mapping's range while recording)
//   tolerance T           (or "tolerance default")
//   rows FIRST LAST
//   ROW VALUE             (one line per sample, in arrival order)
// '#' lines and blank lines are skipped; CR LF line ends are read as LF.
// Depends on: util/sync/sync.h (keys and their evaluation), platform/numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/sync/sync.h"

// One value of a performance, at the demo's row when it arrived (fractional).
struct TakeSample {
    double row;
    float value;
};

struct Take {
    std::string track;                    // the track's name (sync_track_name_problem(name) == null)
    double range_min = 0, range_max = 1;  // the mapping's range at the time
    double tolerance = -1;                // the tolerance used when the take was baked; -1: the default
    // The recorded stretch, both inclusive: from the first sample's row (floor) to where recording
    // stopped; the last sample's value is held to there.
    int32_t first_row = 0, last_row = 0;
    std::vector<TakeSample> samples;  // in arrival order; rows never decrease
};

// The default tolerance, as a share of |range_max - range_min|: half a percent of a fader's
// travel is below what a hand can place on purpose.
constexpr double TAKE_DEFAULT_TOLERANCE_SHARE = 0.005;
// The version this program writes and the only one it reads.
constexpr int TAKE_FILE_VERSION = 1;
// Rows beyond this are no show's (an hour at 145 BPM is 69 600 rows); the limits keep a damaged
// file from asking for gigabytes.
constexpr int32_t TAKE_MAX_ROW = 1 << 24;
constexpr size_t TAKE_MAX_SAMPLES = size_t{1} << 24;
// Controllers that are being moved send many values a row (60 a second is three at 145 BPM); one
// that stays silent for a row or more was let go.
constexpr double TAKE_CONTINUOUS_ROWS = 1.0;

// take.tolerance when >= 0, else the default share of the range.
double take_tolerance(const Take& take);

// The file's text. Rows are written in the fewest digits that read back as the same double, so a
// sample never moves across a whole row (which would change what the take held there); values
// likewise read back as the same float.
std::string take_file_text(const Take& take);
// False with `error` ("line N: ..." and the reason) for anything that is not a take of this
// version; `take` is only changed on success.
bool parse_take(const std::string& text, Take& take, std::string& error);
// The take in the file at `path` (a regular file of at most a gigabyte): false with `error`,
// "cannot read PATH: why" or "PATH: line N: why".
bool load_take(const std::string& path, Take& take, std::string& error);

// What the performance was at each whole row of the stretch. Between two samples less than
// TAKE_CONTINUOUS_ROWS apart the control was moving: the straight line between them. Across a
// longer silence it held the value of the last sample at or before the row; before the first
// sample, the first sample's value. Index 0 is first_row; empty when the take has no samples.
std::vector<float> take_rows(const Take& take);

struct Thinned {
    std::vector<SyncKey> keys;     // sorted by row, from first_row to last_row; the last one holds
    double largest_deviation = 0;  // the largest |track value - performance| over the whole rows
    size_t samples = 0;            // how many samples went in
};

// The keys whose track evaluates within `tolerance` of take_rows() at every whole row of the
// stretch (a negative or NaN tolerance counts as 0). Keys sit on rows of the performance, with its
// value there; each takes the interpolation among hold, linear and smooth with the smallest
// largest deviation over the stretch to the next key, ties going to hold, then linear. No keys for
// a take without samples.
// Stretches are split where the best interpolation strays most until each fits, then keys are
// dropped wherever their neighbours' stretch fits without them; that last step is what makes a
// step one held key, and also why close tolerances may differ by a key either way.
Thinned thin_take(const Take& take, double tolerance);
