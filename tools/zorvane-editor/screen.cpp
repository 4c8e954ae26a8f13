// zorvane-editor's terminal screen: drawing the model and the keys of the tracker.
#include "screen.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "scenes/scene_names.h"
#include "screen_text.h"

namespace {

// Wide enough for the row number right-aligned in five places and the '|' or space after it.
constexpr int ROW_NUMBER_WIDTH = 6;                       // "  1184"
// 6 for the number, then 10 characters of a mark's label and a space: 17 in all.
constexpr int ROW_LABEL_WIDTH = ROW_NUMBER_WIDTH + 11;    // the number, '|', a mark's label
// A cell of NAME_WIDTH characters and one space between columns.
constexpr int COLUMN_WIDTH = 13;                          // " -12345.678 L"
constexpr int NAME_WIDTH = COLUMN_WIDTH - 1;
// The value's width; the space and interpolation letter after it fill NAME_WIDTH: 10 + 1 + 1 = 12.
constexpr int VALUE_WIDTH = COLUMN_WIDTH - 3;
constexpr int HEADER_LINES = 2;
// The grid gets LINES minus these five lines; on 24 lines that is 19 rows.
constexpr int FOOTER_LINES = 3;  // message, track and status
constexpr int PANE_WIDTH = 32;
// Prompt input stops growing at this many characters.
constexpr size_t MAX_INPUT = 64;
constexpr int WHEEL_ROWS = 4;

// Starting at 1 because curses keeps pair 0 for the terminal's default colours.
enum ColorPair { PAIR_BAR = 1, PAIR_BEAT, PAIR_CURSOR_ROW, PAIR_SELECTION, PAIR_KEY, PAIR_DISCONNECTED, PAIR_MARK };

// The interpolation as one letter beside the key's value.
char interpolation_letter(int32_t interpolation) {
    switch (interpolation) {
        case INTERP_HOLD: return 'H';
        case INTERP_LINEAR: return 'L';
        case INTERP_SMOOTHSTEP: return 'S';
        case INTERP_EASE_IN: return 'R';
        default: return '?';
    }
}

}  // namespace
namespace {

// Only ASCII letters are folded; bytes of UTF-8 names pass unchanged, so search is case-blind for
// ASCII only.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What a line of the screen may show of text from files: no control characters.
std::string printable(const std::string& text) {
    std::string shown;
    // The unsigned cast keeps bytes 0x80 and up (UTF-8) as they are; only bytes below 0x20 and DEL
    // become '?'.
    for (char c : text) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return shown;
}

// Every key on one screen of 80 by 24.
const char* const HELP[] = {
    "Up Down, PgUp PgDn  a row, a bar (the demo follows)  Home End  row 0, last key",
    "Left Right, Tab     previous, next column    mouse: click, drag a block, wheel",
    "g 38 | 38.2 | r1184 | 62.5s  go to bar, bar.beat, row, seconds",
    "/ text, n, N        next track whose name holds it; next, previous match",
    "[ ]  { }            previous, next key of the track; previous, next mark",
    "digits . -, Enter   set a key (plain decimals); a move or h l s r sets it too",
    "Delete              remove the key, or every key of the block",
    "h l s r, i          hold, linear, smooth, ramp; next interpolation",
    "> <, ) (            value or block up, down by 1; by 0.1",
    "Insert, Shift-Del   insert, remove a row (the block's rows) on every track",
    "I, D                insert, remove a bar",
    "J K, Ctrl-N Ctrl-P  move the block's keys a row, a bar later or earlier",
    "*                   stretch the block's keys by a factor",
    "b, Shift-moves      mark a block (b again or Escape ends it)",
    "c, v                copy the block, paste it at the cursor",
    "u, U (Ctrl-R Ctrl-Y) undo, redo",
    "m, '                set a mark at the row; the list of marks (Enter jumps)",
    "f F, x X, a         fold, unfold all; hide, show all; changing tracks only",
    "p, Space            curve pane; pause or play the demo",
    "w (Ctrl-S), t       save; take the file's keys after it changed on disk",
    "L, R, M             learn a control for the track; record (the block: punch in, out); mappings",
    "q                   quit (asks when there are unsaved changes)",
};

}  // namespace

// Holds all of the screen's state between frames: on_key routes each key to the open overlay or
// prompt, or to command_key, and draw rebuilds the columns and paints header, grid, pane, footer
// lines and overlays from the model and session.
class EditorScreen::Impl {
public:
    Impl(EditorSession& session, double bpm) : session(session), model(session.model()), bpm(bpm) {}

    // Set by q, or by a confirmed quit; run_screen's loop ends when it is true.
    bool done = false;

    // ---- columns -----------------------------------------------------------------------------

    // A track, or a folded group of tracks shown as one.
    struct Column {
        // The cursor lands on this track when the column is chosen, and a folded column draws its
        // values from every member.
        int track;                 // the first member
        std::vector<int> members;  // of a folded group; empty for one track
        std::string group;
        // A folded column holds any of its members; a plain one only its own track.
        bool holds(int t) const { return members.empty() ? t == track : std::find(members.begin(), members.end(), t) != members.end(); }
    };

    // Rebuilt on every draw from the model, the folded groups, the hidden tracks and the
    // changing-only filter.
    std::vector<Column> columns;
    std::set<std::string> folded;
    // Indexed by track number; it can be shorter than the track count, since tracks arrive after
    // it was sized.
    std::vector<bool> hidden;
    bool changing_only = false;

    // The bounds check covers tracks that came after hidden was last resized: they count as shown.
    bool is_hidden(int t) const { return static_cast<size_t>(t) < hidden.size() && hidden[static_cast<size_t>(t)]; }
    static bool is_fold(const Column& c) { return !c.members.empty(); }

    // A track changes over the rows shown: a key among them, or a value that differs.
    bool changes_over(int t, int32_t top, int32_t bottom) const {
        // A track without keys never counts as changing.
        const SyncTrack& keys = model.track(t);
        if (keys.key_count == 0) return false;
        const int before = find_key_floor(&keys, top);
        const int last = find_key_floor(&keys, bottom);
        // Different floor keys for top and bottom mean some key lies in (top, bottom]. E.g. keys
        // at rows 0 (linear, 1) and 64 (2), rows 10..30 shown: both floors are key 0, no key on
        // row 10, and 1 differs from 2, so it changes.
        if (last != before) return true;
        if (before >= 0 && keys.keys[before].row == top) return true;
        // One stretch between two keys: it changes unless it holds or both values are equal.
        if (before < 0 || before + 1 >= keys.key_count) return false;
        return keys.keys[before].interpolation != INTERP_HOLD && keys.keys[before].value != keys.keys[before + 1].value;
    }

    void build_columns(int32_t top, int32_t bottom) {
        columns.clear();
        const int count = model.track_count();
        // Growing keeps earlier hide choices and shows new tracks.
        hidden.resize(static_cast<size_t>(count), false);
        for (int t = 0; t < count; ++t) {
            const bool cursor = t == model.cursor_track();
            // The cursor's track always gets a column, even hidden or filtered, so the cursor
            // never sits on nothing.
            if (is_hidden(t) && !cursor) continue;
            if (!folded.empty()) {
                std::string group = track_group(model.track_name(t));
                if (folded.count(group)) {
                    // Members need not be neighbours (tracks a demo asks for come last).
                    auto fold = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return is_fold(c) && c.group == group; });
                    if (fold != columns.end()) fold->members.push_back(t);
                    else columns.push_back(Column{t, {t}, std::move(group)});
                    continue;
                }
            }
            // Folded groups are placed before this filter and are never dropped by it.
            if (changing_only && !cursor && !changes_over(t, top, bottom)) continue;
            columns.push_back(Column{t, {}, {}});
        }
    }

    // The column that shows the track; -1 when none does.
    int column_of(int t) const {
        // Returns the first column holding t; with folds a track appears in at most one.
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].holds(t)) return static_cast<int>(i);
        return -1;
    }

    // ---- keys --------------------------------------------------------------------------------

    enum Prompt { NO_PROMPT, VALUE, SEARCH, GOTO, MARK_LABEL, RENAME_MARK, STRETCH, MAPPING_RANGE, MAPPING_TOLERANCE };
    // Only one prompt is open at a time; its text collects in input.
    Prompt prompt = NO_PROMPT;
    std::string input;
    // What n and N search for; set when a search prompt is finished with Enter.
    std::string last_search;
    bool help = false;
    bool mark_list = false;
    int mark_choice = 0;
    bool mapping_list = false;
    int mapping_choice = 0;
    bool pane = false;
    bool confirming_quit = false;
    bool marking = false;  // the selection was marked with 'b'
    std::string message;
    int first_column = 0;
    // Can be negative near row 0: those lines are left blank.
    int32_t view_top = 0;
    // Set by draw and read by cell_at, so mouse clicks map to the frame last drawn.
    int body_lines = 1;
    int visible_columns = 1;
    // Set by a mouse event and cleared by the next key, so draw recentres only after keys.
    bool hold_view = false;
    // The mouse button went down on this cell.
    bool dragging = false;
    int drag_track = 0;
    int32_t drag_row = 0;

    void on_key(int ch) {
        // Remembered so any key that changed the row, in any mode, seeks the demo.
        const int32_t row_before = model.cursor_row();
        hold_view = false;
        // Any key just closes the help; it does nothing else.
        if (help) {
            help = false;
        } else if (confirming_quit) {
            confirm_quit(ch);
        } else if (prompt != NO_PROMPT) {
            prompt_key(ch);
        } else if (mark_list) {
            mark_list_key(ch);
        } else if (mapping_list) {
            mapping_list_key(ch);
        } else {
            command_key(ch);
        }
        // Moving the cursor's row moves the demo there: scrubbing.
        if (model.cursor_row() != row_before) session.seek(model.cursor_row());
    }

    void command_key(int ch) {
        switch (ch) {
            case KEY_UP: move_by(0, -1, false); break;
            case KEY_DOWN: move_by(0, 1, false); break;
            // A page is one bar of rows.
            case KEY_PPAGE: move_by(0, -SYNC_ROWS_PER_BAR, false); break;
            case KEY_NPAGE: move_by(0, SYNC_ROWS_PER_BAR, false); break;
            case KEY_LEFT: case KEY_BTAB: move_by(-1, 0, false); break;
            case KEY_RIGHT: case '\t': move_by(1, 0, false); break;
            // KEY_SR and KEY_SF are curses' shifted up and down: they grow the block.
            case KEY_SR: move_by(0, -1, true); break;
            case KEY_SF: move_by(0, 1, true); break;
            case KEY_SPREVIOUS: move_by(0, -SYNC_ROWS_PER_BAR, true); break;
            case KEY_SNEXT: move_by(0, SYNC_ROWS_PER_BAR, true); break;
            case KEY_SLEFT: move_by(-1, 0, true); break;
            case KEY_SRIGHT: move_by(1, 0, true); break;
            case KEY_HOME: model.set_cursor(model.cursor_track(), 0); break;
            case KEY_END: model.set_cursor(model.cursor_track(), model.last_key_row()); break;
            case KEY_MOUSE: mouse(); break;
            case 'b':
                // A block marked with 'b' stays while plain moves size it, for terminals that
                // do not tell shifted arrows apart.
                marking = !model.has_selection();
                // Pressing b while a block exists ends it instead.
                if (marking) model.start_selection();
                else model.clear_selection();
                break;
            case 27:  // Escape
                model.clear_selection();
                marking = false;
                message.clear();
                break;
            case '\n': case '\r': case KEY_ENTER:
                // Nothing typed: the demo goes to the cursor, for a look at that row while paused.
                if (session.paused()) session.seek(model.cursor_row());
                break;
            case KEY_DC:
                if (!can_edit_cells()) break;
                // With no block only the key at the cursor goes; both paths send the change to the
                // demo.
                if (model.has_selection()) model.delete_block(model.selection());
                else model.delete_key(model.cursor_track(), model.cursor_row());
                end_selection();
                session.send_changes();
                break;
            case 'i': cycle_interpolation(); break;
            case 'h': set_interpolation(INTERP_HOLD); break;
            case 'l': set_interpolation(INTERP_LINEAR); break;
            case 's': set_interpolation(INTERP_SMOOTHSTEP); break;
            case 'r': set_interpolation(INTERP_EASE_IN); break;
            case '>': add_to_value(1); break;
            case '<': add_to_value(-1); break;
            case ')': add_to_value(0.1); break;
            case '(': add_to_value(-0.1); break;
            case KEY_IC: insert_or_remove(true, 1); break;
            case KEY_SDC: insert_or_remove(false, 1); break;
            case 'I': insert_or_remove(true, SYNC_ROWS_PER_BAR); break;
            case 'D': insert_or_remove(false, SYNC_ROWS_PER_BAR); break;
            case 'J': move_block(1); break;
            case 'K': move_block(-1); break;
            // Ctrl-N and Ctrl-P arrive as 14 and 16 because the screen runs in raw mode.
            case 14: move_block(SYNC_ROWS_PER_BAR); break;   // Ctrl-N
            case 16: move_block(-SYNC_ROWS_PER_BAR); break;  // Ctrl-P
            case '*': open_prompt(STRETCH); break;
            case ' ': session.set_paused(!session.paused()); break;
            case 'w': case 19: save(); break;  // Ctrl-S
            case 't': take_file(); break;
            case 'u':
                if (!model.undo()) message = "nothing to undo";
                session.send_changes();
                break;
            case 'U': case 18: case 25:  // Ctrl-R, Ctrl-Y
                if (!model.redo()) message = "nothing to redo";
                session.send_changes();
                break;
            case 'c': case 3:  // Ctrl-C
                // Copies whatever selection() returns; the block is then ended.
                model.copy(model.selection());
                end_selection();
                message = "copied";
                break;
            case 'v': case 22:  // Ctrl-V
                if (!model.has_clipboard()) message = "nothing copied";
                else if (can_edit_cells()) model.paste(model.cursor_track(), model.cursor_row());
                session.send_changes();
                break;
            case '/': open_prompt(SEARCH); break;
            case 'n': search(last_search, 1); break;
            case 'N': search(last_search, -1); break;
            case 'g': open_prompt(GOTO); break;
            case '[': case ']': jump_to_key(ch == ']' ? 1 : -1); break;
            case '{': case '}': jump_to_mark(ch == '}' ? 1 : -1); break;
            case 'm': open_prompt(MARK_LABEL); break;
            case '\'':
                mark_list = true;
                // mark_at_or_before gives -1 before the first mark; the list then opens on its
                // first entry.
                mark_choice = std::max(0, mark_at_or_before(model.marks(), model.cursor_row()));
                break;
            case 'f': {
                if (!has_tracks()) break;
                const std::string group = track_group(model.track_name(model.cursor_track()));
                // erase returns 0 when the group was not folded, so f toggles it.
                if (!folded.erase(group)) folded.insert(group);
                break;
            }
            case 'F': folded.clear(); break;
            case 'x': hide_tracks(); break;
            // hidden keeps its size; every entry is reset to shown.
            case 'X': hidden.assign(hidden.size(), false); break;
            case 'a': changing_only = !changing_only; break;
            case 'p': pane = !pane; break;
            case '?': help = true; break;
            case 'L':
                if (!has_tracks()) break;
                // L toggles: a second press while learning cancels it.
                if (session.desk().learning()) {
                    session.desk().stop_learning();
                    message = "no control learned";
                } else {
                    session.desk().learn(model.track_name(model.cursor_track()));
                    message = "move a control to map it to " + printable(quote_name(model.track_name(model.cursor_track()))) + " (L again cancels)";
                }
                break;
            case 'R': record(); break;
            case 'M': mapping_list = true; break;
            case 'q':
                if (session.unsaved()) {
                    confirming_quit = true;
                    message = "Unsaved changes: s = save and quit, q = quit without saving, any other key = stay";
                } else {
                    done = true;
                }
                break;
            default:
                // A digit, point or minus opens the value prompt already holding that character.
                if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-') {
                    open_prompt(VALUE);
                    input += static_cast<char>(ch);
                }
                break;
        }
    }

    // Arms the mapped tracks of the cursor or of the block (whose rows then punch in and out),
    // or ends recording, keeping the take.
    void record() {
        ControlDesk& desk = session.desk();
        if (desk.armed()) {
            desk.disarm();
            // A message starting with "take " stays on the line instead of being replaced.
            if (message.compare(0, 5, "take ") != 0) message = "recording off";
            return;
        }
        if (!has_tracks()) return;
        std::vector<std::string> names;
        // -1 for both means no punch range: the take covers whatever the demo plays.
        int32_t in = -1, out = -1;
        if (model.has_selection()) {
            for (int t : block_tracks()) names.push_back(model.track_name(t));
            in = model.selection().first_row, out = model.selection().last_row;
        } else {
            names.push_back(model.track_name(model.cursor_track()));
        }
        // arm returns only the names it armed, so tracks without a mapping drop out; an empty
        // result means nothing is armed.
        const std::vector<std::string> armed = desk.arm(names, in, out);
        if (armed.empty()) {
            message = "no control is mapped to " + std::string(names.size() == 1 ? "the track" : "the block's tracks") + ": L maps one";
            return;
        }
        std::string list;
        for (const std::string& name : armed) list += (list.empty() ? "" : ", ") + quote_name(name);
        message = "recording " + printable(list) + (in >= 0 ? " from row " + std::to_string(in) + " to " + std::to_string(out) : "") +
                  " while the demo plays: R again or a stop keeps the take";
    }

    bool has_tracks() {
        // Every edit goes through this: with no track there is nothing to edit, and the message
        // says how to get tracks.
        if (model.track_count() > 0) return true;
        message = "no track yet: start the demo with --sync-client";
        return false;
    }

    // An edit of cells: not on a folded group, whose tracks the author cannot see.
    bool can_edit_cells() {
        if (!has_tracks()) return false;
        const int c = column_of(model.cursor_track());
        // Cells are editable unless the cursor's column is a fold; a cursor track with no column
        // counts as editable.
        if (c < 0 || !is_fold(columns[static_cast<size_t>(c)])) return true;
        message = "the group is folded: f unfolds it to edit its tracks";
        return false;
    }

    void move_by(int columns_by, int32_t rows_by, bool selecting) {
        // A shifted move starts a block at the old cursor; a plain move ends one unless b is
        // marking.
        if (selecting && !model.has_selection()) model.start_selection();
        if (!selecting && !marking) model.clear_selection();
        int track_by = 0;
        if (columns_by != 0 && !columns.empty()) {
            // By columns: hidden tracks and the members of a folded group are stepped over.
            int at = column_of(model.cursor_track());
            // The target column is clamped to the ends; a cursor without a column counts as column
            // 0.
            int to = std::max(0, std::min(static_cast<int>(columns.size()) - 1, (at < 0 ? 0 : at) + columns_by));
            // The move is expressed as a track difference because move_cursor takes offsets.
            track_by = columns[static_cast<size_t>(to)].track - model.cursor_track();
        }
        model.move_cursor(track_by, rows_by);
    }

    // After a block operation the block is done with.
    void end_selection() {
        model.clear_selection();
        marking = false;
    }

    // The block's tracks, or none (every track) when nothing is marked.
    std::vector<int> block_tracks() const {
        std::vector<int> tracks;
        // An empty result stands for every track in the model calls it is passed to.
        if (!model.has_selection()) return tracks;
        const CellBlock b = model.selection();
        for (int t = b.first_track; t <= b.last_track; ++t) tracks.push_back(t);
        return tracks;
    }

    void report(const Retimed& r, const std::string& what) {
        // Changes are sent whether or not the model refused, so a partial result still reaches the
        // demo.
        session.send_changes();
        if (!r.done) message = what + " refused: " + r.why;
        else if (!r.changed) message = what + ": no key changed";
        else if (r.merged > 0) message = what + ": " + std::to_string(r.merged) + " key" + (r.merged == 1 ? "" : "s") + " merged into keys on the same row";
        else message = what;
    }

    void cycle_interpolation() {
        if (!can_edit_cells()) return;
        if (!model.has_selection()) {
            if (!model.cycle_interpolation(model.cursor_track(), model.cursor_row())) message = "no key here to change";
            session.send_changes();
            return;
        }
        // The whole block takes the interpolation after that of its first key.
        const CellBlock b = model.selection();
        // Tracks are scanned first to last, rows in key order, so the first key found sets the new
        // interpolation for the whole block.
        for (int t = b.first_track; t <= b.last_track; ++t) {
            const SyncTrack& keys = model.track(t);
            for (int32_t i = 0; i < keys.key_count; ++i)
                if (keys.keys[i].row >= b.first_row && keys.keys[i].row <= b.last_row)
                    return set_interpolation(next_interpolation(keys.keys[i].interpolation));
        }
        message = "no key in the block to change";
    }

    void set_interpolation(int32_t interpolation) {
        if (!can_edit_cells()) return;
        const CellBlock b = model.selection();
        // Without a block, a key must be on the cursor; the rows and tracks then come from
        // selection() just the same.
        if (!model.has_selection() && !model.key_at(model.cursor_track(), model.cursor_row())) {
            message = "no key here to change";
            return;
        }
        std::vector<int> tracks;
        for (int t = b.first_track; t <= b.last_track; ++t) tracks.push_back(t);
        report(model.set_interpolation(b.first_row, b.last_row, interpolation, tracks), interpolation_name(interpolation));
    }

    void add_to_value(double step) {
        if (!can_edit_cells()) return;
        char what[32];
        // "%+g" gives texts like "+1" or "-0.1" for the message.
        snprintf(what, sizeof what, "%+g", step);
        if (model.has_selection()) {
            const CellBlock b = model.selection();
            report(model.add_to_values(b.first_row, b.last_row, step, block_tracks()), what);
            return;
        }
        // The value under the cursor, a key or the curve between keys, becomes a key.
        const int t = model.cursor_track();
        // value_at reads the curve, so a cell between keys becomes a key at its shown value plus
        // the step.
        const double value = static_cast<double>(model.value_at(t, model.cursor_row())) + step;
        // Written as a negated test so a NaN is refused too, along with anything past float's
        // range.
        if (!(std::fabs(value) <= 3.4e38)) {
            message = "the value would leave the range of a float";
            return;
        }
        const SyncKey* key = model.key_at(t, model.cursor_row());
        // The existing key's interpolation is kept; with no key there, -1 is passed on.
        model.set_key(t, model.cursor_row(), static_cast<float>(value), key ? key->interpolation : -1);
        session.send_changes();
    }

    void insert_or_remove(bool insert, int32_t rows) {
        if (!has_tracks()) return;
        int32_t at = model.cursor_row();
        if (model.has_selection()) {
            const CellBlock b = model.selection();
            at = b.first_row;
            if (rows == 1) rows = b.last_row - b.first_row + 1;
        }
        const std::vector<int> tracks = block_tracks();
        const std::string where = tracks.empty() ? "every track" : std::to_string(tracks.size()) + " track" + (tracks.size() == 1 ? "" : "s");
        const std::string what = std::string(insert ? "inserted " : "removed ") + std::to_string(rows) + " row" + (rows == 1 ? "" : "s") +
                                 " at row " + std::to_string(at) + " on " + where;
        // An empty track list means every track, which the message says as "every track".
        report(insert ? model.insert_rows(at, rows, tracks) : model.remove_rows(at, rows, tracks), what);
        end_selection();
    }

    void move_block(int32_t by) {
        if (!can_edit_cells()) return;
        const CellBlock b = model.selection();
        std::vector<int> tracks;
        for (int t = b.first_track; t <= b.last_track; ++t) tracks.push_back(t);
        // Without a block, selection() still gives the range and tracks moved.
        const Retimed r = model.move_keys(b.first_row, b.last_row, by, tracks);
        report(r, "moved by " + std::to_string(by) + " row" + (by == 1 || by == -1 ? "" : "s"));
        if (!r.done) return;
        // The block goes with its keys, so the next press moves them on.
        const bool selected = model.has_selection();
        // The anchor is the block's corner opposite the cursor. E.g. block rows 10..13 with the
        // cursor on 13 and by = 1: the anchor row 10 becomes 11 and the cursor 14, re-forming the
        // block around the moved keys.
        const int anchor_track = b.first_track == model.cursor_track() ? b.last_track : b.first_track;
        const int32_t anchor_row = b.first_row == model.cursor_row() ? b.last_row : b.first_row;
        model.set_cursor(model.cursor_track(), model.cursor_row() + by);
        if (selected) model.select_from(anchor_track, anchor_row + by);
    }

    void hide_tracks() {
        if (!has_tracks()) return;
        const CellBlock b = model.selection();
        hidden.resize(static_cast<size_t>(model.track_count()), false);
        // Every track of the block is hidden; the cursor's own stays shown by build_columns until
        // it moves.
        for (int t = b.first_track; t <= b.last_track; ++t) hidden[static_cast<size_t>(t)] = true;
        end_selection();
        // The cursor goes on to the next track shown.
        for (int t = b.last_track + 1; t < model.track_count(); ++t)
            if (!is_hidden(t)) return model.set_cursor(t, model.cursor_row());
        // No shown track after the block: the nearest one before it takes the cursor.
        for (int t = b.first_track - 1; t >= 0; --t)
            if (!is_hidden(t)) return model.set_cursor(t, model.cursor_row());
        // Every track would be hidden: the hide is undone as a whole.
        hidden.assign(hidden.size(), false);
        message = "the last track shown cannot be hidden";
    }

    void search(const std::string& text, int direction) {
        if (text.empty()) {
            message = "nothing to search for: / and part of a name";
            return;
        }
        const int count = model.track_count();
        if (count == 0) return;
        const std::string wanted = lower(text);
        for (int step = 1; step <= count; ++step) {
            // Wraps in both directions: with 5 tracks, the cursor on 0 and direction -1, step 1
            // gives ((-1 % 5) + 5) % 5 = 4.
            const int t = ((model.cursor_track() + direction * step) % count + count) % count;
            if (lower(model.track_name(t)).find(wanted) == std::string::npos) continue;
            // A match is shown even when its track was hidden or its group folded.
            if (static_cast<size_t>(t) < hidden.size()) hidden[static_cast<size_t>(t)] = false;
            folded.erase(track_group(model.track_name(t)));
            // Unless b is marking, the search ends the block like a cursor move.
            if (!marking) model.clear_selection();
            model.set_cursor(t, model.cursor_row());
            message.clear();
            return;
        }
        message = "no track name holds '" + printable(text) + "'";
    }

    void jump_to_key(int direction) {
        if (!has_tracks()) return;
        const SyncTrack& keys = model.track(model.cursor_track());
        const int32_t row = model.cursor_row();
        int i = find_key_floor(&keys, row);
        // Forward takes the key after the floor key; backward skips a key on the cursor's own row,
        // so [ never stays put.
        if (direction > 0) ++i;
        else if (i >= 0 && keys.keys[i].row == row) --i;
        if (i < 0 || i >= keys.key_count) {
            message = direction > 0 ? "no key after this row" : "no key before this row";
            return;
        }
        jump(keys.keys[i].row);
    }

    void jump_to_mark(int direction) {
        // Both helpers give an index into marks, or -1 when there is none that way.
        const int i = direction > 0 ? next_mark(model.marks(), model.cursor_row()) : previous_mark(model.marks(), model.cursor_row());
        if (i < 0) {
            message = direction > 0 ? "no mark after this row" : "no mark before this row";
            return;
        }
        jump(model.marks()[static_cast<size_t>(i)].row);
    }

    // A move like any other: a block being marked grows with it.
    void jump(int32_t row) {
        // Other jumps, too, keep a block being marked with b.
        if (!marking) model.clear_selection();
        model.set_cursor(model.cursor_track(), row);
    }

    // ---- prompts -----------------------------------------------------------------------------

    void open_prompt(Prompt p) {
        prompt = p;
        input.clear();
        // Incremental search starts at the track after the cursor, so the current track is found
        // last.
        if (p == SEARCH && model.track_count() > 0) search_start = (model.cursor_track() + 1) % model.track_count();
        // Renaming starts from the current label, to edit rather than retype.
        if (p == RENAME_MARK && static_cast<size_t>(mark_choice) < model.marks().size()) input = model.marks()[static_cast<size_t>(mark_choice)].label;
        const std::vector<Mapping>& maps = session.desk().mappings();
        if (static_cast<size_t>(mapping_choice) < maps.size()) {
            const Mapping& m = maps[static_cast<size_t>(mapping_choice)];
            // The range prompt opens with the current min and max, separated by a space as
            // finish_prompt expects.
            if (p == MAPPING_RANGE) input = shortest_value(static_cast<float>(m.min)) + " " + shortest_value(static_cast<float>(m.max));
            // A negative tolerance means the default, so the prompt then opens empty.
            if (p == MAPPING_TOLERANCE && m.tolerance >= 0) input = shortest_value(static_cast<float>(m.tolerance));
        }
    }

    const char* prompt_text() const {
        switch (prompt) {
            case VALUE: return "value: ";
            case SEARCH: return "find track: ";
            case GOTO: return "go to (bar 38, bar.beat 38.2, row r1184, seconds 62.5s): ";
            case MARK_LABEL: return "mark at this row, label: ";
            case RENAME_MARK: return "rename mark: ";
            case STRETCH: return "stretch the block's keys by (2 = twice as long, 0.5 = half): ";
            case MAPPING_RANGE: return "the control's range onto the track, MIN MAX: ";
            case MAPPING_TOLERANCE: return "a take's keys stay this close to the performance (empty: 0.5% of the range): ";
            default: return "";
        }
    }

    static bool is_move_key(int ch) {
        switch (ch) {
            case KEY_UP: case KEY_DOWN: case KEY_PPAGE: case KEY_NPAGE: case KEY_LEFT: case KEY_RIGHT: case '\t': case KEY_BTAB:
                return true;
            default: return false;
        }
    }

    void prompt_key(int ch) {
        // Only in the value prompt do moves and interpolation letters end the input; in the other
        // prompts h, l, s and r are plain letters.
        if (prompt == VALUE && (is_move_key(ch) || ch == 'h' || ch == 'l' || ch == 's' || ch == 'r')) {
            // As in a spreadsheet, a move takes the value typed and goes on; an interpolation's
            // letter takes it with that interpolation.
            const std::string text = input;
            prompt = NO_PROMPT;
            input.clear();
            if (is_move_key(ch)) {
                // The move happens only if the value was taken, so a refused entry leaves the
                // cursor where the author can see the message.
                if (set_typed_value(text, -1)) command_key(ch);
            } else {
                set_typed_value(text, ch == 'h' ? INTERP_HOLD : ch == 'l' ? INTERP_LINEAR : ch == 's' ? INTERP_SMOOTHSTEP : INTERP_EASE_IN);
            }
            return;
        }
        if (ch == 27) {
            prompt = NO_PROMPT;
            input.clear();
        } else if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) {
            if (!input.empty()) input.pop_back();
            // Erasing the value prompt's last character closes it, as Escape would.
            if (input.empty() && prompt == VALUE) prompt = NO_PROMPT;
        } else if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
            const Prompt p = prompt;
            const std::string text = input;
            // The prompt is closed before finishing, because finish_prompt may open a list or
            // another prompt in its place.
            prompt = NO_PROMPT;
            input.clear();
            finish_prompt(p, text);
        } else if (ch >= 0x20 && ch < 0x100 && ch != 0x7f && input.size() < MAX_INPUT) {
            // Every character is taken, so that "1e5" arrives whole and is refused as a whole.
            input += static_cast<char>(ch);
            if (p_incremental()) search_as_typed();
        }
    }

    bool p_incremental() const { return prompt == SEARCH; }

    // The search lands as the name is typed; Enter keeps it.
    void search_as_typed() {
        const int count = model.track_count();
        const std::string wanted = lower(input);
        for (int step = 0; step < count; ++step) {
            // Starts at search_start each time, not at the cursor, so the match moves back when
            // typed text narrows it.
            const int t = (search_start + step) % count;
            if (lower(model.track_name(t)).find(wanted) != std::string::npos) {
                model.set_cursor(t, model.cursor_row());
                return;
            }
        }
    }
    int search_start = 0;

    // False when the text is refused (or there is no track to take it).
    bool set_typed_value(const std::string& text, int32_t interpolation) {
        float value = 0;
        // Only plain decimals are accepted, so "1e5" or "inf" is refused whole rather than partly
        // read.
        if (!is_plain_decimal(text) || !parse_decimal_float(text.c_str(), value)) {
            message = "'" + printable(text) + "' is not a plain decimal number (like -12.5): no key was set";
            return false;
        }
        if (!can_edit_cells()) return false;
        model.set_key(model.cursor_track(), model.cursor_row(), value, interpolation);
        session.send_changes();
        return true;
    }

    void finish_prompt(Prompt p, const std::string& text) {
        switch (p) {
            case VALUE: set_typed_value(text, -1); break;
            case SEARCH:
                last_search = text;
                // Incremental search may have moved the cursor; this puts it back before searching
                // from the start track again.
                model.set_cursor(search_start, model.cursor_row());
                // From the track before the first searched, so the first match counts too.
                if (model.track_count() > 0) {
                    model.set_cursor((search_start + model.track_count() - 1) % model.track_count(), model.cursor_row());
                    search(text, 1);
                }
                break;
            case GOTO: {
                // parse_place gives a negative row for text it does not take.
                const int32_t row = parse_place(text, bpm);
                if (row < 0) message = "'" + printable(text) + "' is no place: a bar (38), bar.beat (38.2), row (r1184) or seconds (62.5s)";
                else jump(row);
                break;
            }
            case MARK_LABEL:
                if (text.empty()) message = "a mark needs a label";
                else if (model.add_mark(model.cursor_row(), text)) message = "mark '" + printable(text) + "' at row " + std::to_string(model.cursor_row());
                break;
            case RENAME_MARK:
                if (text.empty()) message = "a mark needs a label: d in the list removes it";
                else model.rename_mark(mark_choice, text);
                // Renaming was opened from the mark list, so the list reopens either way.
                mark_list = true;
                break;
            case STRETCH: {
                double factor = 0;
                // Written to refuse a NaN as well as zero and negative factors.
                if (!is_plain_decimal(text) || !parse_decimal_double(text.c_str(), factor) || !(factor > 0)) {
                    message = "'" + printable(text) + "' is not a factor above 0";
                    break;
                }
                if (!has_tracks()) break;
                const CellBlock b = model.selection();
                report(model.stretch_keys(b.first_row, b.last_row, factor, block_tracks()), "stretched by " + printable(text));
                break;
            }
            case MAPPING_RANGE: {
                mapping_list = true;
                std::istringstream words(text);
                std::string a, b, extra;
                double min = 0, max = 0;
                // Exactly two words: a successful read of a third word also refuses the text.
                if (!(words >> a >> b) || (words >> extra) || !is_plain_decimal(a) || !is_plain_decimal(b) ||
                    !parse_decimal_double(a.c_str(), min) || !parse_decimal_double(b.c_str(), max)) {
                    message = "'" + printable(text) + "' is not two numbers MIN MAX";
                    break;
                }
                session.desk().set_range(static_cast<size_t>(mapping_choice), min, max);
                break;
            }
            case MAPPING_TOLERANCE: {
                mapping_list = true;
                const std::vector<Mapping>& maps = session.desk().mappings();
                if (static_cast<size_t>(mapping_choice) >= maps.size()) break;
                double tolerance = -1;
                // Empty text leaves tolerance at -1, which restores the default.
                if (!text.empty() && (!is_plain_decimal(text) || !parse_decimal_double(text.c_str(), tolerance) || tolerance < 0)) {
                    message = "'" + printable(text) + "' is not a tolerance of 0 or more";
                    break;
                }
                session.desk().set_tolerance(maps[static_cast<size_t>(mapping_choice)].track, tolerance);
                break;
            }
            case NO_PROMPT: break;
        }
    }

    void mapping_list_key(int ch) {
        ControlDesk& desk = session.desk();
        const int count = static_cast<int>(desk.mappings().size());
        const size_t choice = static_cast<size_t>(mapping_choice);
        switch (ch) {
            case KEY_UP: mapping_choice = std::max(0, mapping_choice - 1); break;
            case KEY_DOWN: mapping_choice = std::max(0, std::min(count - 1, mapping_choice + 1)); break;
            case '\n': case '\r': case KEY_ENTER:
                if (mapping_choice < count) {
                    // Mappings refer to tracks by name; a name with no track leaves the cursor
                    // where it is.
                    const int t = model.find_track(desk.mappings()[choice].track);
                    if (t >= 0) model.set_cursor(t, model.cursor_row());
                }
                mapping_list = false;
                break;
            case 'd': case KEY_DC:
                desk.unmap(choice);
                // One mapping fewer: the choice is kept in range, e.g. count 3 and choice 2 give
                // 1.
                mapping_choice = std::max(0, std::min(mapping_choice, count - 2));
                break;
            case 'e':
                if (mapping_choice < count) {
                    mapping_list = false;
                    open_prompt(MAPPING_RANGE);
                }
                break;
            case 't':
                if (mapping_choice < count) {
                    mapping_list = false;
                    open_prompt(MAPPING_TOLERANCE);
                }
                break;
            default: mapping_list = false; break;
        }
    }

    void mark_list_key(int ch) {
        const std::vector<Mark>& marks = model.marks();
        const int count = static_cast<int>(marks.size());
        switch (ch) {
            case KEY_UP: mark_choice = std::max(0, mark_choice - 1); break;
            case KEY_DOWN: mark_choice = std::max(0, std::min(count - 1, mark_choice + 1)); break;
            case '\n': case '\r': case KEY_ENTER:
                if (mark_choice < count) jump(marks[static_cast<size_t>(mark_choice)].row);
                mark_list = false;
                break;
            case 'd': case KEY_DC:
                if (mark_choice < count) {
                    // The list is copied before changing it, since marks refers to the model's own
                    // list.
                    std::vector<Mark> rest = marks;
                    rest.erase(rest.begin() + mark_choice);
                    model.replace_marks(rest);
                    // Same clamp as the mapping list: the last index after removal is count - 2.
                    mark_choice = std::max(0, std::min(mark_choice, count - 2));
                }
                break;
            case 'e':
                if (mark_choice < count) {
                    mark_list = false;
                    open_prompt(RENAME_MARK);
                }
                break;
            case 'm':
                if (mark_choice < count) model.move_mark(mark_choice, model.cursor_row());
                break;
            case 't': {
                std::string problem;
                message = session.take_marks(&problem) ? "took the marks file's marks; u brings back yours" : "cannot take the marks file: " + problem;
                break;
            }
            // Undo is reachable here so a mark edit or take can be reverted without leaving the
            // list.
            case 'u': model.undo(); break;
            default: mark_list = false; break;
        }
    }

    // ---- mouse -------------------------------------------------------------------------------

    // The cell at a screen position: false outside the grid.
    bool cell_at(int y, int x, int& track, int32_t& row) const {
        if (y < HEADER_LINES || y >= HEADER_LINES + body_lines) return false;
        // Rows come from the last drawn view_top, so a click maps to what is on screen.
        row = view_top + (y - HEADER_LINES);
        if (row < 0 || row > EDITOR_MAX_ROW) return false;
        track = model.cursor_track();
        // A click on the row label keeps the cursor's track and changes only the row.
        if (x < ROW_LABEL_WIDTH) return true;
        // E.g. x = 17 + 2 * 13 + 5 = 48 falls in the third visible column.
        const int c = first_column + (x - ROW_LABEL_WIDTH) / COLUMN_WIDTH;
        if (c >= static_cast<int>(columns.size()) || c >= first_column + visible_columns) return false;
        track = columns[static_cast<size_t>(c)].track;
        return true;
    }

    void mouse() {
        MEVENT event;
        if (getmouse(&event) != OK) return;
        const bool shift = (event.bstate & BUTTON_SHIFT) != 0;
#ifdef BUTTON5_PRESSED
        if (event.bstate & (BUTTON4_PRESSED | BUTTON5_PRESSED)) {
            // Button 4 is the wheel turning up, so it moves back; Shift turns the wheel into
            // column moves.
            const int direction = (event.bstate & BUTTON4_PRESSED) ? -1 : 1;
            if (shift) move_by(direction, 0, false);
            else move_by(0, direction * WHEEL_ROWS, false);
            return;
        }
#endif
        int track = 0;
        int32_t row = 0;
        if (!cell_at(event.y, event.x, track, row)) return;
        hold_view = true;
        if (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) {
            model.clear_selection();
            marking = false;
            model.set_cursor(track, row);
            // Only a press starts a drag; a click event has already been released.
            dragging = (event.bstate & BUTTON1_PRESSED) != 0;
            drag_track = track;
            drag_row = row;
        } else if (dragging && (event.bstate & (BUTTON1_RELEASED | REPORT_MOUSE_POSITION))) {
            // A block is made only once the pointer leaves the starting cell, so a plain click
            // leaves none.
            if (track != drag_track || row != drag_row) model.select_from(drag_track, drag_row);
            model.set_cursor(track, row);
            if (event.bstate & BUTTON1_RELEASED) dragging = false;
        }
    }

    // ---- saving and quitting -----------------------------------------------------------------

    void save() {
        std::string problem;
        // save gives 0 on success, otherwise fills problem.
        if (session.save(&problem) == 0) message = "saved to " + session.base();
        else message = "save failed: " + problem;
    }

    // The file's keys for the track under the cursor, after someone changed it on disk.
    void take_file() {
        if (!has_tracks()) return;
        const int t = model.cursor_track();
        std::string problem;
        // The model keeps the old keys for undo, as the message tells.
        if (session.take_file(t, &problem)) message = "took the keys of " + model.track_name(t) + "'s file; u brings back the ones you had";
        else message = "cannot take the file's keys: " + problem;
    }

    void confirm_quit(int ch) {
        confirming_quit = false;
        message.clear();
        if (ch == 'q') {
            done = true;
        } else if (ch == 's') {
            save();
            // Quits only if saving cleared the unsaved state; a failed save stays, showing why.
            done = !session.unsaved();
        }
    }

    // ---- drawing -----------------------------------------------------------------------------

    void draw() {
        erase();
        // The pane opens only where the grid keeps at least one column: COLS must exceed 17 + 13 +
        // 32 = 62.
        const int pane_width = pane && COLS > ROW_LABEL_WIDTH + COLUMN_WIDTH + PANE_WIDTH ? PANE_WIDTH : 0;
        body_lines = std::max(1, LINES - HEADER_LINES - FOOTER_LINES);
        // The cursor's row stays in the middle, where the rows to come are seen; but a click
        // or a drag keeps the rows where they are, under the mouse, while the cursor is on them.
        const int32_t cursor_row = model.cursor_row();
        // E.g. 19 body lines and the cursor on row 100 give view_top 91, with the cursor on the
        // tenth line.
        if (!hold_view || cursor_row < view_top || cursor_row >= view_top + body_lines) view_top = cursor_row - body_lines / 2;
        const int32_t bottom = view_top + body_lines - 1;
        // Only rows from 0 count in the changing-only test, as negative rows are never drawn.
        build_columns(std::max(0, view_top), std::max(0, bottom));
        // At least one column; on 80 columns without the pane (80 - 17) / 13 = 4.
        visible_columns = std::max(1, (COLS - ROW_LABEL_WIDTH - pane_width) / COLUMN_WIDTH);
        const int cursor_column = std::max(0, column_of(model.cursor_track()));
        if (cursor_column < first_column) first_column = cursor_column;
        if (cursor_column >= first_column + visible_columns) first_column = cursor_column - visible_columns + 1;
        // With no columns, min gives -1 and max brings it back to 0.
        first_column = std::max(0, std::min(first_column, static_cast<int>(columns.size()) - 1));
        // One past the last column drawn.
        const int last_column = std::min(static_cast<int>(columns.size()), first_column + visible_columns);
        draw_header(last_column);
        const CellBlock selected = model.selection();
        for (int line = 0; line < body_lines; ++line) {
            const int32_t row = view_top + line;
            if (row < 0 || row > EDITOR_MAX_ROW) continue;
            draw_row(HEADER_LINES + line, row, last_column, selected);
        }
        if (pane_width > 0) draw_pane(COLS - pane_width, pane_width);
        draw_message_line(LINES - 3);
        draw_track_line(LINES - 2);
        draw_status_line(LINES - 1);
        // Overlays are drawn last, over the grid; help goes above the lists.
        if (mark_list) draw_mark_list();
        if (mapping_list) draw_mapping_list();
        if (help) draw_help();
        refresh();
    }

    void draw_header(int last_column) {
        attron(A_BOLD);
        // '<' says columns lie off screen to the left; the text right-aligns on the label's 16
        // places.
        mvprintw(1, 0, "%*s", ROW_LABEL_WIDTH - 1, first_column > 0 ? "<  row|mark" : "row|mark");
        std::vector<std::string> names;
        for (int c = first_column; c < last_column; ++c) {
            const Column& column = columns[static_cast<size_t>(c)];
            // A file changed on disk under the track's edits: '!' before the name, in red.
            if (is_fold(column)) names.push_back(column.group + "* (" + std::to_string(column.members.size()) + ")");
            else names.push_back((session.changed_on_disk(column.track) ? "!" : "") + model.track_name(column.track));
        }
        // All visible names are passed together, then read back by the column's offset from
        // first_column.
        const std::vector<std::string> shown = header_names(names, NAME_WIDTH);
        for (int c = first_column; c < last_column; ++c) {
            const Column& column = columns[static_cast<size_t>(c)];
            const bool fold = is_fold(column);
            const bool changed_on_disk = !fold && session.changed_on_disk(column.track);
            std::string name = printable(shown[static_cast<size_t>(c - first_column)]);
            const bool cursor = column.holds(model.cursor_track());
            if (cursor) attron(A_UNDERLINE);
            if (changed_on_disk) attron(COLOR_PAIR(PAIR_DISCONNECTED));
            if (fold) attron(COLOR_PAIR(PAIR_BEAT));
            const int x = ROW_LABEL_WIDTH + (c - first_column) * COLUMN_WIDTH;
            // The name is split across the two header lines, each right-aligned to the cell.
            const size_t split = header_split(name, NAME_WIDTH);
            const std::string top = name.substr(0, split), low = name.substr(split);
            mvprintw(0, x, "%*s", NAME_WIDTH, top.c_str());
            mvprintw(1, x, "%*s", NAME_WIDTH, low.c_str());
            attroff(A_UNDERLINE | COLOR_PAIR(PAIR_DISCONNECTED) | COLOR_PAIR(PAIR_BEAT));
        }
        // '>' says more columns lie to the right.
        if (last_column < static_cast<int>(columns.size())) mvprintw(1, COLS - 1, ">");
        attroff(A_BOLD);
    }

    std::string ruler_label(int32_t row) const {
        const std::vector<Mark>& marks = model.marks();
        const int i = mark_at_or_before(marks, row);
        if (i < 0 || marks[static_cast<size_t>(i)].row != row) return {};
        return printable(marks[static_cast<size_t>(i)].label);
    }

    void draw_row(int y, int32_t row, int last_column, const CellBlock& selected) {
        const bool is_cursor_row = row == model.cursor_row();
        const bool bar = row % SYNC_ROWS_PER_BAR == 0, beat = row % SYNC_ROWS_PER_BEAT == 0;
        // A line under the last row of each bar separates the bars; beats are marked by colour.
        const attr_t rule = row % SYNC_ROWS_PER_BAR == SYNC_ROWS_PER_BAR - 1 ? A_UNDERLINE : 0;
        attr_t line_attr = is_cursor_row ? COLOR_PAIR(PAIR_CURSOR_ROW) | A_BOLD : A_NORMAL;
        attr_t label_attr = line_attr | rule;
        if (!is_cursor_row && bar) label_attr |= COLOR_PAIR(PAIR_BAR) | A_BOLD;
        else if (!is_cursor_row && beat) label_attr |= COLOR_PAIR(PAIR_BEAT);
        attrset(label_attr);
        // A bar's first row gets '|' after its number, other rows a space: six characters either
        // way.
        mvprintw(y, 0, bar ? "%*d|" : "%*d ", ROW_NUMBER_WIDTH - 1, row);
        const std::string label = ruler_label(row);
        if (!label.empty()) attrset(line_attr | COLOR_PAIR(PAIR_MARK) | A_BOLD);
        // A label is cut or padded to exactly 10 characters, then a space, filling
        // ROW_LABEL_WIDTH.
        printw("%-*.*s ", ROW_LABEL_WIDTH - ROW_NUMBER_WIDTH - 1, ROW_LABEL_WIDTH - ROW_NUMBER_WIDTH - 1, label.c_str());
        for (int c = first_column; c < last_column; ++c) {
            const Column& column = columns[static_cast<size_t>(c)];
            const int t = column.track;
            const int x = ROW_LABEL_WIDTH + (c - first_column) * COLUMN_WIDTH;
            std::string text;
            attr_t attr = line_attr | rule;
            if (is_fold(column)) {
                int keys = 0;
                for (int m : column.members) keys += model.key_at(m, row) != nullptr;
                // Folded cells count their members' keys on the row: four spaces, the count and "
                // key " fill 10 places for a one-digit count; no key gives nine spaces and a dot.
                text = keys > 0 ? std::string(VALUE_WIDTH - 6, ' ') + std::to_string(keys) + (keys == 1 ? " key " : " keys") : std::string(VALUE_WIDTH - 1, ' ') + ".";
                if (keys > 0 && !is_cursor_row) attr |= COLOR_PAIR(PAIR_KEY);
                if (keys == 0) attr |= A_DIM;
            } else if (const SyncKey* key = model.key_at(t, row)) {
                // The value's 10 places, a space and the letter make 12, the whole cell.
                text = format_cell_value(key->value, VALUE_WIDTH) + " " + interpolation_letter(key->interpolation);
                if (!is_cursor_row) attr |= COLOR_PAIR(PAIR_KEY);
                attr |= A_BOLD;
            } else if (model.track(t).key_count > 0) {
                // Between keys the curve's value shows dimmed, with two spaces where a key's
                // letter would be.
                text = format_cell_value(model.value_at(t, row), VALUE_WIDTH) + "  ";
                attr |= A_DIM;
            } else {
                text = std::string(VALUE_WIDTH - 1, ' ') + "-  ";
                attr |= A_DIM;
            }
            const bool in_selection = model.has_selection() && !is_fold(column) && t >= selected.first_track && t <= selected.last_track &&
                                      row >= selected.first_row && row <= selected.last_row;
            // The selection colour replaces any other colour but keeps bold, dim and underline.
            if (in_selection) attr = (attr & ~A_COLOR) | COLOR_PAIR(PAIR_SELECTION);
            // The cursor's cell is reversed; on a fold it is the whole fold's cell.
            if (is_cursor_row && column.holds(model.cursor_track())) attr |= A_REVERSE;
            attrset(attr);
            mvprintw(y, x, "%-*s", NAME_WIDTH, text.c_str());
            attrset(line_attr | rule);
            addch(' ');
        }
        attrset(A_NORMAL);
    }

    // The cursor track's curve over the rows shown, scaled to the values its keys take.
    void draw_pane(int x0, int width) {
        if (model.track_count() == 0) return;
        const int t = model.cursor_track();
        const SyncTrack& keys = model.track(t);
        float low = 0, high = 0;
        for (int32_t i = 0; i < keys.key_count; ++i) {
            // The scale comes from the keys' values only; curves between keys stay in that range
            // for the interpolations shown.
            if (i == 0 || keys.keys[i].value < low) low = keys.keys[i].value;
            if (i == 0 || keys.keys[i].value > high) high = keys.keys[i].value;
        }
        // Room after the '|' and a space, keeping the plot off the pane's last column.
        const int inner = width - 3;
        attrset(A_BOLD);
        mvprintw(0, x0, "|%-*.*s", width - 1, width - 1, printable(model.track_name(t)).c_str());
        mvprintw(1, x0, "|%-*s", width - 1, (format_cell_value(low, 0) + " .. " + format_cell_value(high, 0)).substr(0, static_cast<size_t>(width - 1)).c_str());
        attrset(A_NORMAL);
        for (int line = 0; line < body_lines; ++line) {
            const int32_t row = view_top + line;
            const int y = HEADER_LINES + line;
            mvaddch(y, x0, '|');
            // Rows before 0 and tracks without keys get only the border.
            if (row < 0 || keys.key_count == 0) continue;
            const float v = model.value_at(t, row);
            const double span = static_cast<double>(high) - static_cast<double>(low);
            // E.g. width 32 gives inner 29; a value halfway between low and high lands at
            // round(0.5 * 28) = 14. All values equal plot in the middle.
            int at = span > 0 ? static_cast<int>(std::lround((static_cast<double>(v) - low) / span * (inner - 1))) : inner / 2;
            at = std::max(0, std::min(inner - 1, at));
            const bool key = model.key_at(t, row) != nullptr;
            attrset(row == model.cursor_row() ? A_REVERSE : key ? COLOR_PAIR(PAIR_KEY) | A_BOLD : A_DIM);
            mvaddch(y, x0 + 2 + at, key ? 'o' : '*');
            attrset(A_NORMAL);
        }
    }

    void draw_message_line(int y) {
        if (prompt != NO_PROMPT) {
            attron(A_BOLD);
            mvprintw(y, 0, "%s%s_   (Enter, Escape cancels)", prompt_text(), printable(input).c_str());
            attroff(A_BOLD);
        } else {
            // Never past the line's end: the terminal would wrap it onto the grid.
            mvprintw(y, 0, "%.*s", std::max(0, COLS - 1), printable(message).c_str());
        }
    }

    // The scenes the ActiveScene tracks select at the row, as the director picks them.
    std::string scenes_at(int32_t row) const {
        std::string out;
        // The three tracks are read in order and joined with " + ".
        for (const char* name : {"ActiveScene1st", "ActiveScene2nd", "ActiveScene3rd"}) {
            const int t = model.find_track(name);
            if (t < 0) continue;
            const float v = model.value_at(t, row);
            // Only values inside (-1, number of scene names) pick a scene; the int conversion
            // truncates, so 2.7 picks scene 2.
            if (!(v > -1.0f && v < static_cast<float>(SCENE_NAMES.size()))) continue;
            out += (out.empty() ? "" : " + ") + std::string(SCENE_NAMES[static_cast<size_t>(static_cast<int>(v))]);
        }
        return out.empty() ? "no scene" : out;
    }

    void draw_track_line(int y) {
        std::string line;
        const int32_t row = model.cursor_row();
        if (model.track_count() > 0) {
            const int t = model.cursor_track();
            std::string value;
            if (const SyncKey* key = model.key_at(t, row))
                value = " = " + shortest_value(key->value) + " " + interpolation_name(key->interpolation);
            else if (model.track(t).key_count > 0)
                value = " (no key: " + shortest_value(model.value_at(t, row)) + " between keys)";
            else
                value = " (no keys)";
            line = printable(model.track_name(t)) + value;
        }
        // The last mark at or before the row names the part of the show the row is in.
        const int mark = mark_at_or_before(model.marks(), row);
        if (mark >= 0) line += " | in '" + printable(model.marks()[static_cast<size_t>(mark)].label) + "'";
        line += " | " + scenes_at(row);
        attrset(A_BOLD);
        mvprintw(y, 0, "%.*s", std::max(0, COLS - 1), line.c_str());
        attrset(A_NORMAL);
    }

    void draw_status_line(int y) {
        const int32_t row = model.cursor_row();
        // Rows per second is beats per second times rows per beat; the row divided by that is the
        // time.
        const double seconds = row / (bpm / 60.0 * SYNC_ROWS_PER_BEAT);
        char state[96];
        if (session.connected())
            snprintf(state, sizeof state, " %s, %d tracks ", session.took_over() ? "a new demo took over" : "demo connected", session.requested_count());
        else
            snprintf(state, sizeof state, " waiting for the demo on port %u ", static_cast<unsigned>(session.port()));
        char rest[200];
        // Bar and beat count from 1: row r is bar r / rows-a-bar + 1 and beat (r % rows-a-bar) /
        // rows-a-beat + 1.
        snprintf(rest, sizeof rest, "| row %d  %.2f s  bar %d beat %d | %s | %s | undo %zu redo %zu | ? keys ", row, seconds,
                 row / SYNC_ROWS_PER_BAR + 1, row % SYNC_ROWS_PER_BAR / SYNC_ROWS_PER_BEAT + 1, session.paused() ? "paused" : "playing",
                 session.unsaved() ? "UNSAVED changes" : "saved", model.undo_depth(), model.redo_depth());
        // Learning and recording first, where no terminal width cuts them off.
        move(y, 0);
        const ControlDesk& desk = session.desk();
        // Recording state is printed first, so a narrow terminal cuts off other parts of the line
        // instead.
        if (desk.learning() || desk.armed()) {
            attrset(A_REVERSE | A_BOLD | COLOR_PAIR(PAIR_DISCONNECTED));
            if (desk.learning()) printw(" LEARN: move a control ");
            else if (desk.recording()) printw(" RECORDING ");
            else printw(" REC armed: %zu track%s ", desk.armed_tracks().size(), desk.armed_tracks().size() == 1 ? "" : "s");
        }
        attrset(A_REVERSE | (session.connected() ? 0 : COLOR_PAIR(PAIR_DISCONNECTED)));
        printw("%s", state);
        attrset(A_REVERSE);
        printw("%s", rest);
        if (int changed = session.changed_on_disk_count()) {
            attrset(A_REVERSE | COLOR_PAIR(PAIR_DISCONNECTED));
            printw("| %d file%s changed on disk (!): t takes the file's keys ", changed, changed == 1 ? "" : "s");
        }
        if (session.marks_changed_on_disk()) {
            attrset(A_REVERSE | COLOR_PAIR(PAIR_DISCONNECTED));
            printw("| marks file changed on disk: ' then t takes it ");
        }
        // The reversed bar is padded with spaces to the right edge.
        for (int x = getcurx(stdscr); x < COLS && x > 0; ++x) addch(' ');
        attrset(A_NORMAL);
    }

    void draw_box(int top, int left, int height, int width, const char* title) {
        attrset(A_REVERSE);
        // The box is filled with reversed spaces so the grid does not show through.
        for (int y = top; y < top + height && y < LINES; ++y) mvprintw(y, left, "%*s", width, "");
        mvprintw(top, left + 2, "%s", title);
    }

    void draw_mark_list() {
        const std::vector<Mark>& marks = model.marks();
        const int width = std::min(COLS, 96);
        const int height = std::min(LINES, std::max(4, static_cast<int>(marks.size()) + 3));
        draw_box(0, 0, height, width, "marks: Enter jumps, e renames, m moves here, d removes, t takes the file's, other keys close");
        const int rows = height - 2;
        // The choice stays centred while the list's end stays at the box bottom: 30 marks, 10 rows
        // and choice 28 give min(23, 20) = 20.
        const int first = std::max(0, std::min(mark_choice - rows / 2, static_cast<int>(marks.size()) - rows));
        for (int i = 0; i < rows && first + i < static_cast<int>(marks.size()); ++i) {
            const Mark& m = marks[static_cast<size_t>(first + i)];
            attrset(first + i == mark_choice ? A_NORMAL | A_BOLD : A_REVERSE);
            mvprintw(1 + i, 1, " %7d  bar %4d.%d  %-*.*s", m.row, m.row / SYNC_ROWS_PER_BAR + 1, m.row % SYNC_ROWS_PER_BAR / SYNC_ROWS_PER_BEAT + 1,
                     std::max(0, width - 26), std::max(0, width - 26), printable(m.label).c_str());
        }
        if (marks.empty()) mvprintw(1, 2, "no marks yet: m at a row sets one");
        attrset(A_NORMAL);
    }

    void draw_mapping_list() {
        const std::vector<Mapping>& maps = session.desk().mappings();
        const int width = std::min(COLS, 100);
        const int height = std::min(LINES, std::max(5, static_cast<int>(maps.size()) + 4));
        draw_box(0, 0, height, width, "mappings: Enter goes to the track, e range, t tolerance, d removes, other keys close");
        std::string inputs = "controls:";
        if (uint16_t port = session.desk().osc_port()) inputs += " OSC on UDP port " + std::to_string(port);
        if (!session.desk().midi_port().empty()) inputs += " MIDI port " + session.desk().midi_port();
        if (inputs == "controls:") inputs += " none open (--osc-port P, --midi)";
        mvprintw(1, 2, "%.*s", width - 4, inputs.c_str());
        const int rows = height - 3;
        const int first = std::max(0, std::min(mapping_choice - rows / 2, static_cast<int>(maps.size()) - rows));
        for (int i = 0; i < rows && first + i < static_cast<int>(maps.size()); ++i) {
            const Mapping& m = maps[static_cast<size_t>(first + i)];
            char range[96];
            // A negative tolerance shows the default from thinning_tolerance(), marked "(0.5%)".
            snprintf(range, sizeof range, "%g..%g  tolerance %g%s", m.min, m.max, m.thinning_tolerance(), m.tolerance < 0 ? " (0.5%)" : "");
            const std::string line = printable(quote_name(m.track)) + "  " + printable(m.control.text()) + "  " + range +
                                     (session.desk().learning() && *session.desk().learning() == m.track ? "  (learning)" : "");
            attrset(first + i == mapping_choice ? A_NORMAL | A_BOLD : A_REVERSE);
            mvprintw(2 + i, 1, " %-*.*s", width - 3, width - 3, line.c_str());
        }
        if (maps.empty()) mvprintw(2, 2, "no mappings yet: L on a track, then move a control");
        attrset(A_NORMAL);
    }

    void draw_help() {
        const int count = static_cast<int>(sizeof HELP / sizeof HELP[0]);
        const int width = std::min(COLS, 96);
        draw_box(0, 0, std::min(LINES, count + 2), width, "keys (any key closes)");
        // Each line is cut to the box, and lines past the terminal's bottom are not drawn.
        for (int i = 0; i < count && 1 + i < LINES; ++i) mvprintw(1 + i, 1, "%.*s", width - 2, HELP[i]);
        attrset(A_NORMAL);
    }

    EditorSession& session;
    EditModel& model;
    double bpm;
};

// The screen's state lives in Impl; these forward to it.
EditorScreen::EditorScreen(EditorSession& session, double bpm) : impl(std::make_unique<Impl>(session, bpm)) {}
EditorScreen::~EditorScreen() = default;
void EditorScreen::draw() { impl->draw(); }
void EditorScreen::key(int ch) { impl->on_key(ch); }

int run_screen(EditorSession& session, double bpm, const std::string& first_message) {
    std::string message = first_message;
    // The lambda captures the local message by reference; it is cleared at the end, before message
    // goes out of scope.
    session.on_event = [&message](const std::string& line) {
        // Rows arrive many times a second and requests a hundred at a time: the screen shows
        // them as the cursor and the status line. The rest is worth a message.
        if (line.compare(0, 4, "row ") != 0 && line.compare(0, 8, "request ") != 0) message = line;
    };
    // The show's tracks, to browse and edit before the demo connects.
    session.load_base_folder();
    // Labels in UTF-8 are drawn as characters; numbers keep their decimal point.
    setlocale(LC_CTYPE, "");
    initscr();
    // Raw mode delivers Ctrl-C, Ctrl-S and the like as keys, which command_key uses.
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // getch never waits: input is waited for in session.service instead.
    nodelay(stdscr, TRUE);
    // Escape alone is recognised after 25 ms instead of the long default.
    set_escdelay(25);
    curs_set(0);
    // Press and release apart (a drag), and motion while a button is down where the terminal
    // reports it.
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    // No click-resolution delay: presses and releases arrive as they happen, which dragging needs.
    mouseinterval(0);
    if (has_colors()) {
        start_color();
        // Lets -1 in the pairs below mean the terminal's own background.
        use_default_colors();
        init_pair(PAIR_BAR, COLOR_YELLOW, -1);
        init_pair(PAIR_BEAT, COLOR_CYAN, -1);
        init_pair(PAIR_CURSOR_ROW, COLOR_WHITE, COLOR_BLUE);
        init_pair(PAIR_SELECTION, COLOR_BLACK, COLOR_MAGENTA);
        init_pair(PAIR_KEY, COLOR_GREEN, -1);
        init_pair(PAIR_DISCONNECTED, COLOR_WHITE, COLOR_RED);
        init_pair(PAIR_MARK, COLOR_MAGENTA, -1);
    }
    // Created after the terminal is set up; it reads COLS and LINES when drawing.
    EditorScreen::Impl screen(session, bpm);
    // Controls send hundreds of values a second: the screen follows at its own pace, and at
    // once only for the author's keys.
    constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(33);
    auto next_redraw = std::chrono::steady_clock::now();
    bool keys = true;
    while (!screen.done) {
        if (!message.empty()) {
            screen.message = message;
            message.clear();
        }
        const auto now = std::chrono::steady_clock::now();
        // A key redraws at once; otherwise redraws wait for the 33 ms interval, however many
        // control values arrive.
        if (keys || now >= next_redraw) {
            screen.draw();
            next_redraw = now + REDRAW_INTERVAL;
        }
        // Milliseconds left until the next redraw, clamped to 1..50 as the session's wait.
        const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next_redraw - now).count());
        // The result tells the next round to draw at once.
        keys = session.service(std::clamp(wait, 1, 50), STDIN_FILENO);
        // Every key curses has is handled before drawing again; getch gives ERR when none is left.
        for (int ch; !screen.done && (ch = getch()) != ERR;) screen.on_key(ch);
    }
    endwin();
    session.on_event = nullptr;
    return 0;
}
