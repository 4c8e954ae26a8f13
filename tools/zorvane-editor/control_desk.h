// zorvane-editor's controllers: which control plays which track, learning that from the next
// control that moves, playing tracks live and recording performances into keys.
//
// A control plays its tracks at once through the session's live values: the demo shows what the
// author does, and nothing reaches the model or a file. Recording arms mapped tracks; while the
// demo plays, every value that comes in is stamped with the demo's row (fractional, from the
// editor's clock between the demo's row messages). When the demo stops, the take reaches its
// punch-out row, or recording is switched off, each armed track's recorded stretch (from the
// first move to where the take ended: a control holds its value) is replaced by the fewest keys
// that stay within the track's tolerance of the performance, all tracks as one undo step, and
// the raw take is kept in a file of its own under the track files' folder ("takes/").
// Depends on: session (model, live values, the demo's row), controls, osc_input, midi_input,
// util/sync/take (the take files and their thinning).
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"
#include "midi_input.h"
#include "osc_input.h"
#include "util/sync/take.h"

class EditorSession;

// One control bound to one track: the control's range (0..1 as a fraction) onto min..max.
struct Mapping {
    std::string track;
    Control control;
    double min = 0, max = 1;
    double tolerance = -1;  // for thinning takes; -1: TAKE_DEFAULT_TOLERANCE_SHARE of the range
    double value(double fraction) const { return min + fraction * (max - min); }
    double thinning_tolerance() const;
};

constexpr const char* MAPPINGS_FILE_NAME = "mappings.txt";
// A control left alone this long hands its tracks back to their keys (unless a take records it).
constexpr std::chrono::milliseconds LIVE_HOLD{2000};

// The mappings file: a comment line, then a line a mapping, as
//   "camera.x" osc /fader/1 0  0 10
//   "flash" midi 1 cc 7  0 1  tolerance 0.01
std::string format_mappings(const std::vector<Mapping>& mappings);
// Lines that are no mapping are skipped, each named in `problems` ("line N: why").
std::vector<Mapping> parse_mappings(const std::string& text, std::vector<std::string>& problems);

class ControlDesk {
public:
    explicit ControlDesk(EditorSession& session) : session(session) {}

    // ---- inputs ------------------------------------------------------------------------------

    // False with `why`: the editor runs on without that input.
    bool open_osc(const std::string& host, uint16_t port, std::string& why);
    // `pair_14bit` false: controllers 32..63 stay controls of their own (boxes send buttons
    // there) instead of the fine halves of 0..31.
    bool open_midi(std::string& why, bool pair_14bit = true);
    uint16_t osc_port() const { return osc.is_open() ? osc.port() : 0; }
    std::string midi_port() const { return midi.is_open() ? midi.port_name() : std::string(); }
    void add_poll_fds(std::vector<pollfd>& fds) const;
    // Takes what the controls sent and plays, learns or records it; hands tracks left alone
    // back to their keys; ends a take whose demo stopped, went back or passed the punch-out.
    void service();
    // Moves from elsewhere (tests, a source of its own), as service() takes them.
    void take_moves(const std::vector<ControlMove>& moves);
    uint64_t moves_taken() const { return moves_taken_; }

    // ---- mappings ----------------------------------------------------------------------------

    const std::vector<Mapping>& mappings() const { return mappings_; }
    // Binds the control to the track, in place of the track's mapping if it had one. Without a
    // range: the range of the track's keys, or 0..1 when they hold one value or none.
    const Mapping& map(const std::string& track, const Control& control, std::optional<std::pair<double, double>> range = {});
    bool unmap(size_t index);
    bool set_range(size_t index, double min, double max);
    // False when the track has no mapping.
    bool set_tolerance(const std::string& track, double tolerance);
    // The mappings as read from their file: no change to save.
    void load_mappings(std::vector<Mapping> mappings);
    bool mappings_changed() const { return mappings_changed_; }
    void mark_mappings_saved() { mappings_changed_ = false; }

    // The next control that moves is bound to the track.
    void learn(const std::string& track) { learning_ = track; }
    void stop_learning() { learning_.reset(); }
    const std::optional<std::string>& learning() const { return learning_; }

    // ---- recording ---------------------------------------------------------------------------

    // Arms the mapped ones among the tracks (every mapped track when the list is empty);
    // samples count only from `punch_in` to `punch_out` (rows; -1: no limit). Returns the
    // tracks armed; none armed leaves recording off.
    std::vector<std::string> arm(const std::vector<std::string>& tracks, int32_t punch_in = -1, int32_t punch_out = -1);
    // Ends recording; a take in progress is kept first.
    void disarm();
    bool armed() const { return !armed_.empty(); }
    // Some armed track has samples of the take in progress.
    bool recording() const;
    const std::vector<std::string>& armed_tracks() const { return armed_names; }
    // Keeps the take in progress (if any) and goes on armed.
    void end_take();
    // The take file's samples thinned again (with `tolerance`, or the take's own when < 0) in
    // place of the stretch it recorded, as one undo step. `report` says what came of it, or why
    // nothing did (false).
    bool bake(const std::string& take_file, double tolerance, std::string& report);

private:
    struct Armed {
        Take take;
        bool started = false;     // a move came in while the demo played, from the punch-in on
        std::optional<float> before_punch_in;  // the control's value before the take could start
        int32_t furthest_row = 0;
    };
    void take_move(const ControlMove& move);
    void check_take(std::chrono::steady_clock::time_point now);
    // The take's stretch and file for one track; false when it recorded nothing.
    std::string keep_take_file(const Take& take);
    bool playing() const;
    void say(const std::string& line) const;

    EditorSession& session;
    OscInput osc;
    MidiInput midi;
    std::vector<Mapping> mappings_;
    bool mappings_changed_ = false;
    std::optional<std::string> learning_;
    std::map<std::string, Armed> armed_;
    std::vector<std::string> armed_names;
    int32_t punch_in_ = -1, punch_out_ = -1;
    std::map<int, std::chrono::steady_clock::time_point> last_move;  // by track, while live
    uint64_t moves_taken_ = 0;
};
