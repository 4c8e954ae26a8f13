// zorvane-editor --script: parsing the action lines and running them on a session.
#include "script.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/numbers.h"

namespace {

// Accepts only what parse_decimal_integer takes within 0..EDITOR_MAX_ROW, so the narrowing to
// int32_t below cannot overflow.
bool parse_row(const std::string& text, int32_t& row) {
    long long v = 0;
    if (!parse_decimal_integer(text.c_str(), 0, EDITOR_MAX_ROW, v)) return false;
    row = static_cast<int32_t>(v);
    return true;
}

bool parse_number(const std::string& text, double& out) { return parse_decimal_double(text.c_str(), out); }
// Besides parsing, rejects infinities, NaN and any magnitude above 3.4e38, so a range or tolerance
// stays finite.
bool finite_value(const std::string& text, double& out) { return parse_number(text, out) && std::isfinite(out) && std::fabs(out) <= 3.4e38; }

// The line after its first `words` words and the blank that ends them.
std::string rest_of_line(const std::string& line, int words) {
    // Walks word by word: skip blanks, then skip to the blank that ends the word. For "mark 64
    // drop here" and words 2, `at` goes 4 after "mark", then 7 after "64", and the result is "drop
    // here". Only the one blank after the last word is dropped, so further blanks stay. When the
    // words end the line with no blank after them, the result is empty.
    size_t at = 0;
    for (int i = 0; i < words; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    return line.substr(at + 1);
}

bool parse_rows(const std::vector<std::string>& w, ScriptAction& a, std::string& why) {
    // ROW1 may equal ROW0 but not be below it, hence the error's lower bound is ROW0's text.
    if (!parse_row(w[1], a.row)) return why = "row '" + w[1] + "' is not 0.." + std::to_string(EDITOR_MAX_ROW), false;
    if (!parse_row(w[2], a.last_row) || a.last_row < a.row)
        return why = "row '" + w[2] + "' is not " + w[1] + ".." + std::to_string(EDITOR_MAX_ROW), false;
    return true;
}

// The action of one line's words; false with `why` when they are none.
bool parse_action(const std::vector<std::string>& w, const std::string& line, ScriptAction& a, std::string& why) {
    const std::string& verb = w[0];
    const size_t n = w.size();
    double number = 0;
    if (verb == "set") {
        a.type = ScriptAction::SET;
        // The count is exact: extra words are refused rather than ignored.
        if (n != 5) return why = "expected 'set TRACK ROW VALUE INTERP'", false;
        a.track = w[1];
        if (!parse_row(w[2], a.row)) return why = "row '" + w[2] + "' is not 0.." + std::to_string(EDITOR_MAX_ROW), false;
        // The bound keeps the float narrowing below from turning a large double into infinity.
        if (!parse_number(w[3], number) || std::fabs(number) > 3.4e38)
            return why = "value '" + w[3] + "' is not a number", false;
        a.value = static_cast<float>(number);
        a.interpolation = parse_interpolation(w[4]);
        // parse_interpolation signals an unknown kind with a negative number.
        if (a.interpolation < 0) return why = "interpolation '" + w[4] + "' is not hold, linear, smooth, ramp or 0..3", false;
    } else if (verb == "delete") {
        a.type = ScriptAction::DELETE;
        if (n != 3) return why = "expected 'delete TRACK ROW'", false;
        a.track = w[1];
        if (!parse_row(w[2], a.row)) return why = "row '" + w[2] + "' is not 0.." + std::to_string(EDITOR_MAX_ROW), false;
    } else if (verb == "insert" || verb == "remove") {
        a.type = verb == "insert" ? ScriptAction::INSERT : ScriptAction::REMOVE;
        if (n < 3) return why = "expected '" + verb + " ROW COUNT [TRACK...]'", false;
        if (!parse_row(w[1], a.row)) return why = "row '" + w[1] + "' is not 0.." + std::to_string(EDITOR_MAX_ROW), false;
        // A zero count is refused even though parse_row allows 0, so insert and remove always
        // touch at least one row.
        if (!parse_row(w[2], a.count) || a.count == 0) return why = "count '" + w[2] + "' is not 1.." + std::to_string(EDITOR_MAX_ROW), false;
        // Whatever follows the count is taken as track names; none leaves the list empty, which
        // the re-timing applies to every track.
        a.tracks.assign(w.begin() + 3, w.end());
    } else if (verb == "move" || verb == "stretch" || verb == "interp") {
        a.type = verb == "move" ? ScriptAction::MOVE : verb == "stretch" ? ScriptAction::STRETCH : ScriptAction::INTERP;
        const char* third = verb == "move" ? "BY" : verb == "stretch" ? "FACTOR" : "KIND";
        if (n < 4) return why = "expected '" + verb + " ROW0 ROW1 " + third + " [TRACK...]'", false;
        if (!parse_rows(w, a, why)) return false;
        long long by = 0;
        if (a.type == ScriptAction::MOVE && !parse_decimal_integer(w[3].c_str(), -EDITOR_MAX_ROW, EDITOR_MAX_ROW, by))
            return why = "BY '" + w[3] + "' is not -" + std::to_string(EDITOR_MAX_ROW) + ".." + std::to_string(EDITOR_MAX_ROW), false;
        a.count = static_cast<int32_t>(by);
        // Written as !(factor > 0) so NaN fails along with zero and negatives.
        if (a.type == ScriptAction::STRETCH && (!parse_number(w[3], a.factor) || !(a.factor > 0)))
            return why = "factor '" + w[3] + "' is not a number above 0", false;
        // The assignment inside the condition stores the kind only for interp; for move and
        // stretch interpolation keeps its default.
        if (a.type == ScriptAction::INTERP && (a.interpolation = parse_interpolation(w[3])) < 0)
            return why = "interpolation '" + w[3] + "' is not hold, linear, smooth, ramp or 0..3", false;
        a.tracks.assign(w.begin() + 4, w.end());
    } else if (verb == "undo" || verb == "redo") {
        a.type = verb == "undo" ? ScriptAction::UNDO : ScriptAction::REDO;
        if (n != 1) return why = "'" + verb + "' takes nothing", false;
    } else if (verb == "mark") {
        a.type = ScriptAction::MARK;
        if (n < 3) return why = "expected 'mark ROW LABEL'", false;
        if (!parse_row(w[1], a.row)) return why = "row '" + w[1] + "' is not 0.." + std::to_string(EDITOR_MAX_ROW), false;
        // Taken from the raw line rather than the words so the label keeps its inner spacing.
        a.label = rest_of_line(line, 2);
        // getline leaves the '\r' of a CRLF file on the line; the words never hold it because >>
        // treats it as a blank, but the raw label would.
        if (!a.label.empty() && a.label.back() == '\r') a.label.pop_back();
    } else if (verb == "unmark") {
        a.type = ScriptAction::UNMARK;
        if (n != 2 || !parse_row(w[1], a.row)) return why = "expected 'unmark ROW'", false;
    } else if (verb == "take") {
        a.type = ScriptAction::TAKE;
        if (n != 2) return why = "expected 'take TRACK'", false;
        a.track = w[1];
    } else if (verb == "seek") {
        a.type = ScriptAction::SEEK;
        if (n != 2 || !parse_row(w[1], a.row)) return why = "expected 'seek ROW'", false;
    } else if (verb == "pause") {
        a.type = ScriptAction::PAUSE;
        // Only the literal words "0" and "1" are accepted, not "00" or "true".
        if (n != 2 || (w[1] != "0" && w[1] != "1")) return why = "expected 'pause 0' or 'pause 1'", false;
        a.flag = w[1] == "1";
    } else if (verb == "save" || verb == "quit") {
        a.type = verb == "save" ? ScriptAction::SAVE : ScriptAction::QUIT;
        if (n != 1) return why = "'" + verb + "' takes nothing", false;
    } else if (verb == "osc") {
        a.type = ScriptAction::OSC;
        long long port = 0;
        // Port 0 is passed on as is; run_script later prints the port osc_port reports.
        if (n != 2 || !parse_decimal_integer(w[1].c_str(), 0, 65535, port)) return why = "expected 'osc PORT' (0..65535)", false;
        a.count = static_cast<int32_t>(port);
    } else if (verb == "map") {
        a.type = ScriptAction::MAP;
        if (n < 3) return why = "expected 'map TRACK ADDRESS [ARG] [MIN MAX]' or 'map TRACK midi CHANNEL cc N [MIN MAX]'", false;
        a.track = w[1];
        // The mapping goes to a file: its track must be one a file can name.
        if (const char* problem = sync_track_name_problem(a.track.c_str())) return why = "track name '" + a.track + "': " + problem, false;
        // Rebuilt into the word form parse_control reads, starting after TRACK.
        std::vector<std::string> control(w.begin() + 2, w.end());
        size_t at = 0;
        if (w[2][0] == '/') {
            // An OSC address: the argument's index only when the numbers after it are odd.
            control.insert(control.begin(), "osc");
            // For example "map alpha /fader" (n 3) becomes osc /fader 0, and "map alpha /fader 0
            // 1" (n 5) becomes osc /fader 0 0 1, a range 0..1 on argument 0; with n 4 or 6 the
            // given argument stays.
            if (n == 3 || n == 5) control.insert(control.begin() + 2, "0");
        }
        // parse_control leaves `at` just past the control's words; the checks below count what
        // remains from there.
        if (!parse_control(control, at, a.control, why)) return false;
        // Exactly two leftover words make a range; none keeps ranged false and the desk's map
        // decides the range; any other count is refused.
        if (control.size() == at + 2) {
            a.ranged = true;
            if (!finite_value(control[at], a.min) || !finite_value(control[at + 1], a.max))
                return why = "range '" + control[at] + " " + control[at + 1] + "' is not two numbers", false;
        } else if (control.size() != at) {
            return why = "expected MIN MAX after the control", false;
        }
    } else if (verb == "tolerance") {
        a.type = ScriptAction::TOLERANCE;
        // The tolerance must be finite and 0 or more; the track is not checked here for a mapping,
        // that happens when it runs.
        if (n != 3 || !finite_value(w[2], a.factor) || a.factor < 0) return why = "expected 'tolerance TRACK VALUE' (0 or more)", false;
        a.track = w[1];
    } else if (verb == "record") {
        a.type = ScriptAction::RECORD;
        // "record off" takes no track list, while "record on" may have none.
        if (n < 2 || (w[1] != "on" && w[1] != "off") || (w[1] == "off" && n > 2))
            return why = "expected 'record on [TRACK...]' or 'record off'", false;
        a.flag = w[1] == "on";
        a.tracks.assign(w.begin() + 2, w.end());
    } else if (verb == "bake") {
        a.type = ScriptAction::BAKE;
        // -1 when the line gives no tolerance; a given one must be 0 or more, so the two never
        // meet.
        a.factor = -1;
        if (n < 2 || n > 3 || (n == 3 && (!finite_value(w[2], a.factor) || a.factor < 0)))
            return why = "expected 'bake TAKE_FILE [TOLERANCE]'", false;
        a.label = w[1];
    } else if (verb == "wait") {
        a.type = ScriptAction::WAIT;
        // Only a negative wait is refused; 0 is accepted.
        if (n != 2 || !parse_number(w[1], a.seconds) || a.seconds < 0) return why = "expected 'wait SECONDS'", false;
    } else if (verb == "await") {
        // The request form needs its track word; the others must stand alone.
        if (n == 2 && w[1] == "connected") a.type = ScriptAction::AWAIT_CONNECTED;
        else if (n == 2 && w[1] == "disconnected") a.type = ScriptAction::AWAIT_DISCONNECTED;
        else if (n == 3 && w[1] == "request") a.type = ScriptAction::AWAIT_REQUEST, a.track = w[2];
        else return why = "expected 'await connected', 'await disconnected' or 'await request TRACK'", false;
    } else {
        return why = "unknown action '" + verb + "'", false;
    }
    return true;
}

std::string format_value(double value) {
    char text[32];
    // Nine significant digits are enough to write any float so it reads back to the same value;
    // 2.25 prints as "2.25".
    snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

// Splits the text into lines and each line into blank-separated words, then parses them one line
// at a time. Skipped lines still advance `number`, so errors name the line as it stands in the
// file. The first bad line stops parsing; `actions` is not cleared and keeps what earlier lines
// appended.
bool parse_script(const std::string& text, std::vector<ScriptAction>& actions, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words_of(line);
        std::vector<std::string> words;
        for (std::string word; words_of >> word;) words.push_back(word);
        // A '#' counts only at the start of the first word; later in a line it is an ordinary
        // word.
        if (words.empty() || words[0][0] == '#') continue;
        // Value-initialised so each action starts from the struct's defaults, such as min 0 and
        // max 1.
        ScriptAction action{};
        action.line = number;
        std::string why;
        if (!parse_action(words, line, action, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        actions.push_back(action);
    }
    return true;
}

int run_script(EditorSession& session, const std::vector<ScriptAction>& actions, FILE* out) {
    // Flushed after each line so a process reading the output sees each result as it happens.
    auto say = [out](const std::string& line) {
        fprintf(out, "%s\n", line.c_str());
        fflush(out);
    };
    // Serves the session in 100 ms steps with no time limit, returning only once `done` holds.
    auto serve_until = [&session](auto done) {
        while (!done()) session.service(100);
    };
    int status = 0;
    // The session counts every connection since it started, so the n-th "await connected" returns
    // once the n-th connection has happened, even if it came before the await.
    int awaited_connections = 0, awaited_disconnections = 0;
    for (const ScriptAction& a : actions) {
        switch (a.type) {
            case ScriptAction::SET: {
                // session.track finds the track or creates it, loading its keys from the track
                // file when one exists.
                int t = session.track(a.track);
                session.model().set_key(t, a.row, a.value, a.interpolation);
                // Forwards the model's pending key changes to whichever wire tracks the demo has
                // requested.
                session.send_changes();
                say("set " + quote_name(a.track) + " " + std::to_string(a.row) + " " + format_value(a.value) + " " +
                    interpolation_name(a.interpolation));
                break;
            }
            case ScriptAction::DELETE: {
                int t = session.track(a.track);
                session.model().delete_key(t, a.row);
                session.send_changes();
                say("delete " + quote_name(a.track) + " " + std::to_string(a.row));
                break;
            }
            case ScriptAction::SEEK:
                session.seek(a.row);
                say("seek " + std::to_string(a.row));
                break;
            case ScriptAction::PAUSE:
                session.set_paused(a.flag);
                say(std::string("pause ") + (a.flag ? "1" : "0"));
                break;
            case ScriptAction::SAVE: {
                std::string problem;
                if (session.save(&problem) == 0) {
                    say("save 0");
                } else {
                    say("save -1 " + problem);
                    // Any refused action, not only a save, makes the exit code 1; later actions
                    // still run.
                    status = 1;
                }
                break;
            }
            case ScriptAction::TAKE: {
                std::string problem;
                if (session.take_file(session.track(a.track), &problem)) {
                    say("take " + quote_name(a.track));
                } else {
                    say("take -1 " + problem);
                    status = 1;
                }
                break;
            }
            case ScriptAction::WAIT: {
                // A deadline is computed so each service call can take up to 100 ms and the wait
                // still ends on time: 0.25 s serves about 100, 100 and 50 ms.
                auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.seconds);
                for (;;) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                    // duration_cast truncates, so under 1 ms left counts as 0 and ends the wait.
                    if (left.count() <= 0) break;
                    session.service(static_cast<int>(std::min<long long>(left.count(), 100)));
                }
                break;
            }
            case ScriptAction::AWAIT_CONNECTED:
                ++awaited_connections;
                serve_until([&] { return session.connections() >= awaited_connections; });
                break;
            case ScriptAction::AWAIT_DISCONNECTED:
                ++awaited_disconnections;
                serve_until([&] { return session.disconnections() >= awaited_disconnections; });
                break;
            case ScriptAction::AWAIT_REQUEST:
                // requested looks only at the tracks of the current connection, which connects and
                // disconnects reset.
                serve_until([&] { return session.requested(a.track); });
                break;
            case ScriptAction::INSERT: case ScriptAction::REMOVE: case ScriptAction::MOVE:
            case ScriptAction::STRETCH: case ScriptAction::INTERP: {
                std::vector<int> tracks;
                std::string names;
                // Each named track is resolved and created if new; with no names the vector stays
                // empty.
                for (const std::string& name : a.tracks) {
                    tracks.push_back(session.track(name));
                    names += " " + quote_name(name);
                }
                EditModel& m = session.model();
                Retimed r;
                std::string line;
                switch (a.type) {
                    case ScriptAction::INSERT:
                        r = m.insert_rows(a.row, a.count, tracks);
                        line = "insert " + std::to_string(a.row) + " " + std::to_string(a.count);
                        break;
                    case ScriptAction::REMOVE:
                        r = m.remove_rows(a.row, a.count, tracks);
                        line = "remove " + std::to_string(a.row) + " " + std::to_string(a.count);
                        break;
                    case ScriptAction::MOVE:
                        r = m.move_keys(a.row, a.last_row, a.count, tracks);
                        line = "move " + std::to_string(a.row) + " " + std::to_string(a.last_row) + " " + std::to_string(a.count);
                        break;
                    case ScriptAction::STRETCH:
                        r = m.stretch_keys(a.row, a.last_row, a.factor, tracks);
                        line = "stretch " + std::to_string(a.row) + " " + std::to_string(a.last_row) + " " + format_value(a.factor);
                        break;
                    default:
                        r = m.set_interpolation(a.row, a.last_row, a.interpolation, tracks);
                        line = "interp " + std::to_string(a.row) + " " + std::to_string(a.last_row) + " " +
                               interpolation_name(a.interpolation);
                        break;
                }
                // Sent before checking the result, so whatever the model queued goes out in either
                // case.
                session.send_changes();
                if (!r.done) {
                    // A refusal is printed with only the verb, e.g. "move -1 <why>".
                    say(line.substr(0, line.find(' ')) + " -1 " + r.why);
                    status = 1;
                } else {
                    say(line + names + (r.merged > 0 ? " merged " + std::to_string(r.merged) : ""));
                }
                break;
            }
            case ScriptAction::UNDO:
            case ScriptAction::REDO: {
                const bool undo = a.type == ScriptAction::UNDO;
                // undo and redo report whether there was anything to undo or redo.
                const bool done = undo ? session.model().undo() : session.model().redo();
                session.send_changes();
                say(std::string(undo ? "undo" : "redo") + (done ? "" : " nothing"));
                break;
            }
            case ScriptAction::MARK:
                session.model().add_mark(a.row, a.label);
                // The echo shows the label as clean_mark_label gives it, not the raw text stored
                // by add_mark.
                say("mark " + std::to_string(a.row) + " " + quote_name(clean_mark_label(a.label)));
                break;
            case ScriptAction::UNMARK:
                session.model().remove_marks_at(a.row);
                say("unmark " + std::to_string(a.row));
                break;
            case ScriptAction::OSC: {
                std::string why;
                // The port fits uint16_t because parsing kept it within 0..65535.
                if (session.desk().open_osc("", static_cast<uint16_t>(a.count), why)) {
                    say("osc " + std::to_string(session.desk().osc_port()));
                } else {
                    say("osc -1 " + why);
                    status = 1;
                }
                break;
            }
            case ScriptAction::MAP: {
                std::optional<std::pair<double, double>> range;
                // A range is passed only when the line gave one; the printed min and max come from
                // the mapping the desk returns.
                if (a.ranged) range = std::make_pair(a.min, a.max);
                const Mapping& m = session.desk().map(a.track, a.control, range);
                say("map " + quote_name(m.track) + " " + m.control.text() + " " + format_value(m.min) + " " + format_value(m.max));
                break;
            }
            case ScriptAction::TOLERANCE:
                // set_tolerance is false when the track has no mapping, as the message below says.
                if (session.desk().set_tolerance(a.track, a.factor)) {
                    say("tolerance " + quote_name(a.track) + " " + format_value(a.factor));
                } else {
                    say("tolerance -1 " + quote_name(a.track) + " has no mapping");
                    status = 1;
                }
                break;
            case ScriptAction::RECORD:
                if (!a.flag) {
                    session.desk().disarm();
                    say("record off");
                    break;
                }
                // arm returns the tracks it armed; an empty result means nothing could be
                // recorded.
                if (std::vector<std::string> armed = session.desk().arm(a.tracks); !armed.empty()) {
                    std::string names;
                    for (const std::string& name : armed) names += " " + quote_name(name);
                    say("record on" + names);
                } else {
                    say("record -1 no mapped track to record");
                    status = 1;
                }
                break;
            case ScriptAction::BAKE: {
                std::string report;
                // bake fills `report` on success and on failure alike.
                if (session.desk().bake(a.label, a.factor, report)) {
                    say("bake " + report);
                } else {
                    say("bake -1 " + report);
                    status = 1;
                }
                break;
            }
            case ScriptAction::QUIT:
                say(session.unsaved() ? "quit unsaved" : "quit");
                // quit returns at once, so any actions after it never run.
                return status;
        }
    }
    // Reaching the end of the actions prints the same line as an explicit quit.
    say(session.unsaved() ? "quit unsaved" : "quit");
    return status;
}
