// zorvane-editor's controllers: mappings, learning, live values and takes.
#include "control_desk.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

#include "platform/numbers.h"
#include "session.h"

namespace {

// The editor looks at the demo's row many times a row; a move this far means the demo jumped.
constexpr int32_t TAKE_JUMP_ROWS = 8;

// Nine significant digits are enough for any float to read back as the same float; 1.0/3 prints as
// 0.333333333.
std::string number_text(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A track name in double quotes as quote_name writes it; false for anything else.
bool unquote_name(const std::string& line, size_t& at, std::string& name) {
    if (at >= line.size() || line[at] != '"') return false;
    name.clear();
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') return ++at, true;
        if (c != '\\') {
            name += c;
            continue;
        }
        // A backslash at the end of the line is refused.
        if (++at >= line.size()) return false;
        if (line[at] == '"' || line[at] == '\\') {
            name += line[at];
        } else if (line[at] == 'x' && at + 2 < line.size() && isxdigit(static_cast<unsigned char>(line[at + 1])) &&
                   isxdigit(static_cast<unsigned char>(line[at + 2]))) {
            name += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
            // This skips the two digits; the loop's ++at then steps past the last one.
            at += 2;
        } else {
            return false;
        }
    }
    // The line ended without a closing quote.
    return false;
}

std::string take_summary(const Take& take, const Thinned& thinned, double tolerance) {
    char line[256];
    snprintf(line, sizeof line, " rows %d..%d: %zu samples -> %zu keys, largest deviation %.9g (tolerance %.9g)", take.first_row,
             take.last_row, take.samples.size(), thinned.keys.size(), thinned.largest_deviation, tolerance);
    return line;
}

bool finite_number(const std::string& text, double& out) {
    // The bound stays within float range, so the values still fit once they are made into key
    // values.
    return parse_decimal_double(text.c_str(), out) && std::isfinite(out) && std::fabs(out) <= 3.4e38;
}

}  // namespace

double Mapping::thinning_tolerance() const {
    // A negative tolerance means none was set, so it becomes a share of the range's width; min 0
    // and max 10 give 10 × TAKE_DEFAULT_TOLERANCE_SHARE.
    return tolerance >= 0 ? tolerance : TAKE_DEFAULT_TOLERANCE_SHARE * std::fabs(max - min);
}

std::string format_mappings(const std::vector<Mapping>& mappings) {
    std::string text = "# zorvane-editor mappings: TRACK CONTROL MIN MAX [tolerance T]\n";
    for (const Mapping& m : mappings) {
        text += quote_name(m.track) + " " + m.control.text() + "  " + number_text(m.min) + " " + number_text(m.max);
        // Only a tolerance that was set is written, matching parse_mappings, which reads it only
        // when present.
        if (m.tolerance >= 0) text += "  tolerance " + number_text(m.tolerance);
        text += "\n";
    }
    return text;
}

std::vector<Mapping> parse_mappings(const std::string& text, std::vector<std::string>& problems) {
    std::vector<Mapping> mappings;
    std::istringstream lines(text);
    std::string line;
    // Lines are counted from 1 for the problem messages. The \r is stripped so text with CRLF line
    // endings parses the same.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // Blank lines and lines whose first non-blank character is '#' are skipped.
        if (start == std::string::npos || line[start] == '#') continue;
        auto refuse = [&](const std::string& why) { problems.push_back("line " + std::to_string(number) + ": " + why); };
        Mapping m;
        size_t at = start;
        if (!unquote_name(line, at, m.track)) {
            refuse("expected a track name in double quotes");
            continue;
        }
        // A \x00 escape can put a NUL in the name. c_str() would hide everything after it from
        // sync_track_name_problem, so NUL is checked apart.
        if (const char* problem = sync_track_name_problem(m.track.c_str()); problem || m.track.find('\0') != std::string::npos) {
            refuse("track name " + quote_name(m.track) + ": " + (problem ? problem : "a NUL in the name"));
            continue;
        }
        std::istringstream rest(line.substr(at));
        std::vector<std::string> words;
        // Everything after the closing quote is split on whitespace into words.
        for (std::string w; rest >> w;) words.push_back(w);
        size_t w = 0;
        std::string why;
        // parse_control consumes the control's words and leaves w at the first word after them.
        if (!parse_control(words, w, m.control, why)) {
            refuse(why);
            continue;
        }
        if (words.size() < w + 2 || !finite_number(words[w], m.min) || !finite_number(words[w + 1], m.max)) {
            refuse("expected the range MIN MAX after the control");
            continue;
        }
        w += 2;
        // "tolerance T" is accepted only as exactly the last two words; any other extra word is
        // refused.
        if (words.size() == w + 2 && words[w] == "tolerance") {
            if (!finite_number(words[w + 1], m.tolerance) || m.tolerance < 0) {
                refuse("tolerance '" + words[w + 1] + "' is not a number of 0 or more");
                continue;
            }
        } else if (words.size() != w) {
            refuse("unexpected '" + words[w] + "' after the range");
            continue;
        }
        // One mapping a track: the last line of a track wins, as the editor keeps it.
        auto same = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& o) { return o.track == m.track; });
        // A repeated track replaces the earlier mapping in its old position.
        if (same != mappings.end()) *same = m;
        else mappings.push_back(m);
    }
    return mappings;
}

// ---- inputs ---------------------------------------------------------------------------------

bool ControlDesk::open_osc(const std::string& host, uint16_t port, std::string& why) {
    // Closing first means a second call replaces the earlier socket instead of opening another.
    osc.close();
    return osc.open(host, port, why);
}

bool ControlDesk::open_midi(std::string& why, bool pair_14bit) {
    midi.close();
    // The pairing mode is set before the port opens, so the first messages are decoded with it.
    midi.decoder().set_14bit_pairing(pair_14bit);
    return midi.open("zorvane-editor", why);
}

void ControlDesk::add_poll_fds(std::vector<pollfd>& fds) const {
    if (osc.is_open()) fds.push_back(pollfd{osc.fd(), POLLIN, 0});
    if (midi.is_open()) midi.add_poll_fds(fds);
}

// Moves from both inputs are gathered, then handled in one pass, so a burst from either becomes
// one batch.
void ControlDesk::service() {
    std::vector<ControlMove> moves;
    if (osc.is_open()) osc.service(moves);
    if (midi.is_open()) midi.service(moves);
    take_moves(moves);
}

void ControlDesk::take_moves(const std::vector<ControlMove>& moves) {
    const auto now = std::chrono::steady_clock::now();
    // A burst of messages plays each track once, with its latest value.
    std::map<int, float> latest;
    for (const ControlMove& move : moves) {
        // With learning on, the first move of the batch maps its control to the waiting track.
        // Because map runs before the loop over mappings_, that same move already plays.
        ++moves_taken_;
        if (learning_) {
            const std::string track = *learning_;
            learning_.reset();
            const Mapping& m = map(track, move.control);
            say("mapped " + quote_name(m.track) + " " + m.control.text() + " " + number_text(m.min) + " " + number_text(m.max));
        }
        for (const Mapping& m : mappings_) {
            if (!(m.control == move.control)) continue;
            const float value = static_cast<float>(m.value(move.fraction));
            // A value past what a float holds is no value a key can keep.
            if (!std::isfinite(value)) continue;
            const int t = session.track(m.track);
            latest[t] = value;
            last_move[t] = now;
            auto a = armed_.find(m.track);
            if (a == armed_.end()) continue;
            Armed& armed = a->second;
            // A live value still plays while paused or disconnected; only recording needs the demo
            // to be playing.
            if (!playing()) continue;
            const double row = session.demo_row_at(move.at);
            // Rows a take file can keep, and no more samples than it can: a full take is kept.
            if (row < 0 || row >= TAKE_MAX_ROW || armed.take.samples.size() >= TAKE_MAX_SAMPLES) continue;
            if (punch_in_ >= 0 && row < punch_in_) {
                // Before the punch-in only the latest value is remembered; check_take turns it
                // into the take's first sample at the punch-in row.
                armed.before_punch_in = value;
                continue;
            }
            // punch_out is inclusive of its whole row: with punch_out 32, a row of 32.9 is
            // recorded and 33.0 is not.
            if (punch_out_ >= 0 && row >= punch_out_ + 1) continue;
            std::vector<TakeSample>& samples = armed.take.samples;
            if (!armed.started) {
                armed.started = true;
                // The take starts on the whole row of its first sample.
                armed.take.first_row = static_cast<int32_t>(std::floor(row));
                armed.furthest_row = armed.take.first_row;
            }
            // The editor's clock may run ahead of a row message that comes late: never back.
            samples.push_back(TakeSample{samples.empty() ? row : std::max(row, samples.back().row), value});
        }
    }
    for (const auto& [track, value] : latest) session.play_live(track, value);
    // check_take runs after this batch's samples, so a seek seen now ends the take with them
    // included.
    check_take(now);
    // Tracks left alone go back to their keys; those a take records keep the performance
    // until it is kept.
    for (auto it = last_move.begin(); it != last_move.end();) {
        // Armed takes are keyed by name and last_move by track index, so the name is looked up to
        // compare the two.
        const bool recording_it = std::any_of(armed_.begin(), armed_.end(), [&](const auto& a) {
            return a.second.started && session.model().find_track(a.first) == it->first;
        });
        // A track neither recorded nor moved for LIVE_HOLD stops playing live and goes back to its
        // keys.
        if (!recording_it && now - it->second >= LIVE_HOLD) {
            session.end_live(it->first);
            it = last_move.erase(it);
        } else {
            ++it;
        }
    }
}

bool ControlDesk::playing() const { return session.connected() && !session.paused(); }

void ControlDesk::say(const std::string& line) const {
    if (session.on_event) session.on_event(line);
}

// ---- mappings -------------------------------------------------------------------------------

const Mapping& ControlDesk::map(const std::string& track, const Control& control, std::optional<std::pair<double, double>> range) {
    Mapping m;
    m.track = track;
    m.control = control;
    if (range) {
        m.min = range->first, m.max = range->second;
    } else {
        // Without a given range, the range becomes the lowest and highest key values on the track.
        // If there are no keys, or all keys have one value, the Mapping's own min and max stay.
        const SyncTrack& keys = session.model().track(session.track(track));
        if (keys.key_count > 0) {
            const auto [lo, hi] = std::minmax_element(keys.keys, keys.keys + keys.key_count,
                                                      [](const SyncKey& a, const SyncKey& b) { return a.value < b.value; });
            if (lo->value < hi->value) m.min = lo->value, m.max = hi->value;
        }
    }
    mappings_changed_ = true;
    for (Mapping& old : mappings_)
        if (old.track == track) {
            // The tolerance set for the track survives a new mapping of it.
            m.tolerance = old.tolerance;
            // The result refers into mappings_, which a later push_back may move.
            return old = m;
        }
    mappings_.push_back(m);
    return mappings_.back();
}

bool ControlDesk::unmap(size_t index) {
    if (index >= mappings_.size()) return false;
    // The track index is looked up before the erase, while the name is still there.
    const int t = session.model().find_track(mappings_[index].track);
    mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(index));
    mappings_changed_ = true;
    if (t >= 0) {
        // Ends live playback so the track plays its keys again.
        session.end_live(t);
        last_move.erase(t);
    }
    return true;
}

bool ControlDesk::set_range(size_t index, double min, double max) {
    if (index >= mappings_.size()) return false;
    mappings_[index].min = min, mappings_[index].max = max;
    mappings_changed_ = true;
    return true;
}

bool ControlDesk::set_tolerance(const std::string& track, double tolerance) {
    for (Mapping& m : mappings_)
        if (m.track == track) {
            m.tolerance = tolerance;
            mappings_changed_ = true;
            for (auto& [name, armed] : armed_)
                if (name == track) armed.take.tolerance = tolerance;
            return true;
        }
    return false;
}

void ControlDesk::load_mappings(std::vector<Mapping> mappings) {
    mappings_ = std::move(mappings);
    // Freshly loaded mappings count as unchanged.
    mappings_changed_ = false;
}

// ---- recording ------------------------------------------------------------------------------

std::vector<std::string> ControlDesk::arm(const std::vector<std::string>& tracks, int32_t punch_in, int32_t punch_out) {
    // A take in progress is ended and kept before the armed set is rebuilt.
    if (recording()) end_take();
    armed_.clear();
    armed_names.clear();
    for (const Mapping& m : mappings_) {
        // An empty list arms every mapped track; a name with no mapping is never armed.
        if (!tracks.empty() && std::find(tracks.begin(), tracks.end(), m.track) == tracks.end()) continue;
        Armed a;
        a.take.track = m.track;
        a.take.range_min = m.min, a.take.range_max = m.max;
        a.take.tolerance = m.tolerance;
        armed_[m.track] = a;
        armed_names.push_back(m.track);
    }
    // A negative punch-in or punch-out means none.
    punch_in_ = punch_in, punch_out_ = punch_out;
    return armed_names;
}

void ControlDesk::disarm() {
    end_take();
    armed_.clear();
    armed_names.clear();
}

bool ControlDesk::recording() const {
    return std::any_of(armed_.begin(), armed_.end(), [](const auto& a) { return a.second.started; });
}

void ControlDesk::check_take(std::chrono::steady_clock::time_point now) {
    if (armed_.empty()) return;
    if (!playing()) {
        // A pause or lost connection ends the take in progress.
        if (recording()) end_take();
        return;
    }
    const double row = session.demo_row_at(now);
    const int32_t whole = static_cast<int32_t>(std::floor(row));
    // A value taken before the punch-in holds from there, as the control does.
    if (punch_in_ >= 0 && row >= punch_in_)
        for (auto& [name, a] : armed_)
            if (!a.started && a.before_punch_in) {
                a.started = true;
                a.take.first_row = punch_in_;
                a.furthest_row = punch_in_;
                a.take.samples.push_back(TakeSample{static_cast<double>(punch_in_), *a.before_punch_in});
                a.before_punch_in.reset();
            }
    // With punch_out 32, the take ends once the whole row reaches 33.
    bool ends = punch_out_ >= 0 && whole > punch_out_;
    for (auto& [name, a] : armed_) {
        if (!a.started) continue;
        // Back, or further ahead than playing between two looks gets (a seek, a loop), or as
        // long as a take file holds.
        if (whole < a.furthest_row || whole > a.furthest_row + TAKE_JUMP_ROWS || a.take.samples.size() >= TAKE_MAX_SAMPLES)
            ends = true;
        else
            a.furthest_row = whole;
    }
    if (ends) end_take();
}

void ControlDesk::end_take() {
    std::vector<EditModel::RowsReplacement> replacements;
    std::vector<std::string> lines;
    for (auto& [name, a] : armed_) {
        if (a.started && !a.take.samples.empty()) {
            Take take = a.take;
            // last_row is at least first_row.
            take.last_row = std::max(take.first_row, a.furthest_row);
            // first_row 10, furthest 40 and punch_out 32 give last_row 32. A punch_out of 5 still
            // gives 10.
            if (punch_out_ >= 0) take.last_row = std::min(take.last_row, std::max(take.first_row, punch_out_));
            // The first sample is on first_row, so at least it stays.
            take.samples.erase(std::remove_if(take.samples.begin(), take.samples.end(),
                                              [&](const TakeSample& s) { return s.row >= take.last_row + 1; }),
                               take.samples.end());
            // The tolerance, the thinning and the kept file are all worked out on the trimmed
            // take.
            const double tolerance = take_tolerance(take);
            const Thinned thinned = thin_take(take, tolerance);
            const std::string file = keep_take_file(take);
            replacements.push_back({session.track(name), take.first_row, take.last_row, thinned.keys});
            lines.push_back("take " + quote_name(name) + take_summary(take, thinned, tolerance) +
                            (file.empty() ? ", not kept: cannot write " + session.base() + "takes/" : ", kept in " + file));
        }
        // Every armed track is reset, started or not, so the next take starts clean.
        a.started = false;
        a.take.samples.clear();
        a.before_punch_in.reset();
    }
    if (replacements.empty()) return;
    // All takes replace their rows in one call before the changes are sent.
    session.model().replace_rows(replacements);
    session.send_changes();
    for (const auto& r : replacements) {
        // Live playback ends so each track plays its new keys.
        session.end_live(r.track);
        last_move.erase(r.track);
    }
    // The lines are said only after the model holds the new keys.
    for (const std::string& line : lines) say(line);
}

std::string ControlDesk::keep_take_file(const Take& take) {
    const std::string folder = session.base() + "takes/";
    // An empty result means the take was not kept; end_take words that into its line.
    if (make_directories(folder.c_str()) != 0) return {};
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A take is never written over: each gets a name of its own.
    for (int n = 1; n < 1000; ++n) {
        const std::string path = folder + take.track + "." + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".take";
        if (access(path.c_str(), F_OK) == 0) continue;
        // The path is returned only when the write succeeded.
        return write_track_file(path.c_str(), take_file_text(take)) == 0 ? path : std::string();
    }
    return {};
}

bool ControlDesk::bake(const std::string& take_file, double tolerance, std::string& report) {
    Take take;
    if (!load_take(take_file, take, report)) return false;
    // A negative tolerance asks for the take's own tolerance.
    if (tolerance < 0) tolerance = take_tolerance(take);
    const Thinned thinned = thin_take(take, tolerance);
    // The take's rows first_row to last_row are replaced by the thinned keys, as at the end of a
    // live take.
    session.model().replace_rows({{session.track(take.track), take.first_row, take.last_row, thinned.keys}});
    session.send_changes();
    report = quote_name(take.track) + take_summary(take, thinned, tolerance);
    return true;
}
