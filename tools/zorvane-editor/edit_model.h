// zorvane-editor's edit model: the tracks being edited, the show's marks, the cursor and block
// selection, the undo and redo stacks and the clipboard. No terminal and no network: the screen
// draws this state and the session forwards every key change it reports to the demo, so both the keyboard and scripts
// edit through the same operations.
// Depends on: util/sync (the engine's track model: insertion, deletion, evaluation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/sync/marks.h"
#include "util/sync/sync.h"

// Far beyond any show (an hour at 145 BPM is 69 600 rows), small enough that row arithmetic
// never overflows.
constexpr int32_t EDITOR_MAX_ROW = 1 << 24;
// Undo (and redo) keep at least this many edits; older ones are forgotten.
constexpr size_t EDITOR_UNDO_DEPTH = 1000;

// "hold", "linear", "smooth", "ramp"; "?" for a number no formula knows.
const char* interpolation_name(int32_t interpolation);
// A name above or a number 0..3; -1 for anything else.
int parse_interpolation(const std::string& text);
// hold -> linear -> smooth -> ramp -> hold; a number no formula knows starts over at hold.
int32_t next_interpolation(int32_t interpolation);

// One cell that changed: the demo is sent a key set or a key removal for it.
struct KeyChange {
    int track;
    int32_t row;
    bool present;  // false: the key at `row` was removed
    SyncKey key;   // when present
};

// What a re-timing did: refused (`why` says so, nothing changed), or done, with the number of
// keys that landed on a row another key took too and were merged into it (the later one wins).
struct Retimed {
    bool done = false;
    bool changed = false;
    int merged = 0;
    std::string why;
};

// A rectangle of cells, tracks first..last and rows first..last, both inclusive.
struct CellBlock {
    int first_track, last_track;
    int32_t first_row, last_row;
};

class EditModel {
public:
    EditModel() = default;
    ~EditModel();
    EditModel(const EditModel&) = delete;
    EditModel& operator=(const EditModel&) = delete;

    // ---- tracks ------------------------------------------------------------------------------

    // Appends a track with the given keys (any order; the last of equal rows wins) and returns
    // its index. Adding a track is not an edit: it is neither undone nor unsaved.
    int add_track(const std::string& name, const std::vector<SyncKey>& keys);
    // The index of the track of that name, or -1.
    int find_track(const std::string& name) const;
    int track_count() const { return static_cast<int>(tracks.size()); }
    const std::string& track_name(int track) const { return tracks[static_cast<size_t>(track)].name; }
    const SyncTrack& track(int track) const { return tracks[static_cast<size_t>(track)].keys; }
    // The key on that cell, or null.
    const SyncKey* key_at(int track, int32_t row) const;
    // The value the demo shows at that row, between keys too.
    float value_at(int track, double row) const;
    // The row of the last key of any track; 0 when there is none.
    int32_t last_key_row() const;

    // ---- edits (each one undo step; false when nothing changed) -------------------------------

    // A key with this value; interpolation -1 keeps the key's own, or for a new key takes that
    // of the key before it (hold when there is none), so typing values continues a curve.
    bool set_key(int track, int32_t row, float value, int32_t interpolation = -1);
    bool delete_key(int track, int32_t row);
    bool delete_block(const CellBlock& block);
    // Cycles the interpolation of the key on that cell; false on an empty cell.
    bool cycle_interpolation(int track, int32_t row);

    // Copies the block's keys, empty cells included, so that a paste reproduces the block.
    void copy(const CellBlock& block);
    // Writes the copied block with its first cell at (track, row): its keys are set, its empty
    // cells emptied; tracks past the last are cut off. One undo step.
    bool paste(int track, int32_t row);
    bool has_clipboard() const { return clipboard_tracks > 0; }

    // Exactly these keys in the track (any order; the last of equal rows wins); false when it
    // held them already. As an edit (`undoable`) it is one undo step and leaves the track
    // unsaved; otherwise it is no edit at all: the track is as saved, with keys read again
    // from its file.
    bool replace_keys(int track, const std::vector<SyncKey>& keys, bool undoable);
    // In each listed track, the keys of rows first..last give way to `keys` (rows within them);
    // keys outside are left as they are. One undo step for all the tracks: a recorded take.
    struct RowsReplacement {
        int track;
        int32_t first_row, last_row;
        std::vector<SyncKey> keys;
    };
    bool replace_rows(const std::vector<RowsReplacement>& replacements);

    // ---- re-timing (each one undo step, on the listed tracks or on every track when the list is
    // empty; rows count from 0) -----------------------------------------------------------------

    // Shifts every key at or after `row` later by `count` rows. On every track the marks at or
    // after `row` move with the show.
    Retimed insert_rows(int32_t row, int32_t count, const std::vector<int>& tracks);
    // Deletes the keys of rows row..row+count-1 and shifts every later key up by `count`. On
    // every track the marks after move with the show, and those inside stay at `row`.
    Retimed remove_rows(int32_t row, int32_t count, const std::vector<int>& tracks);
    // Moves the keys of rows first..last by `by` rows (negative: earlier).
    Retimed move_keys(int32_t first, int32_t last, int32_t by, const std::vector<int>& tracks);
    // Puts the keys of rows first..last at first + (row - first) * factor, rounded to a row.
    Retimed stretch_keys(int32_t first, int32_t last, double factor, const std::vector<int>& tracks);
    // Gives every key of rows first..last this interpolation.
    Retimed set_interpolation(int32_t first, int32_t last, int32_t interpolation, const std::vector<int>& tracks);
    // Adds `step` to the value of every key of rows first..last.
    Retimed add_to_values(int32_t first, int32_t last, double step, const std::vector<int>& tracks);

    // ---- marks -------------------------------------------------------------------------------

    // In row order.
    const std::vector<Mark>& marks() const { return marks_; }
    // The marks as read from their file (or offered while there is none): no edit.
    void load_marks(const std::vector<Mark>& marks);
    // Each an undo step; false when nothing changed.
    bool add_mark(int32_t row, const std::string& label);
    // Removes every mark of the row.
    bool remove_marks_at(int32_t row);
    bool rename_mark(int index, const std::string& label);
    bool move_mark(int index, int32_t row);
    // Exactly these marks, as one edit.
    bool replace_marks(const std::vector<Mark>& marks);
    // The marks changed since the last mark_marks_saved.
    bool marks_changed() const { return marks_changed_; }
    void mark_marks_saved() { marks_changed_ = false; }

    // Reverts the last edit; false when there is none left.
    bool undo();
    // Does again the last edit undone; any new edit forgets what was undone.
    bool redo();
    size_t undo_depth() const { return undo_stack.size(); }
    size_t redo_depth() const { return redo_stack.size(); }

    // Changes since the last mark_saved (undoing to the saved state still counts as one).
    bool unsaved() const;
    // Every track is saved, except those listed: their files did not take their keys.
    void mark_saved(const std::vector<int>& not_saved = {});
    // Whether a key of that track changed since the last mark_saved: a save writes only those,
    // so a file nobody edited keeps every byte.
    bool track_changed(int track) const { return tracks[static_cast<size_t>(track)].changed; }

    // The cells changed since the last call, in order, for the demo. With `wanted` (by track
    // index), only those of the tracks it marks: re-timing a whole show changes millions of cells
    // and only the demo's tracks need them spelled out.
    std::vector<KeyChange> take_changes(const std::vector<bool>* wanted = nullptr);

    // ---- cursor and selection ----------------------------------------------------------------

    int cursor_track() const { return cursor_track_; }
    int32_t cursor_row() const { return cursor_row_; }
    // Both are clamped: rows to 0..EDITOR_MAX_ROW, tracks to the existing ones.
    void set_cursor(int track, int32_t row);
    void move_cursor(int tracks_by, int32_t rows_by);
    // A selection spans from its anchor to the cursor.
    void start_selection() { anchor_track = cursor_track_, anchor_row = cursor_row_, selecting = true; }
    // A selection from this cell to the cursor (a block dragged with the mouse, or moved along
    // with its keys).
    void select_from(int track, int32_t row);
    void clear_selection() { selecting = false; }
    bool has_selection() const { return selecting; }
    // The selection, or the cursor's cell alone when there is none.
    CellBlock selection() const;

private:
    struct Track {
        std::string name;
        SyncTrack keys;
        bool changed = false;
    };
    struct CellEdit {
        int track;
        int32_t row;
        bool had, has;
        SyncKey before, after;
    };
    using Keys = std::shared_ptr<const std::vector<SyncKey>>;
    // A whole track's keys before and after, for edits that move many keys at once.
    struct TrackEdit {
        int track;
        Keys before, after;
    };
    struct Edit {
        std::vector<CellEdit> cells;
        std::vector<TrackEdit> whole;
        bool marks = false;
        std::vector<Mark> marks_before, marks_after;
        bool empty() const { return cells.empty() && whole.empty() && !marks; }
    };
    // A change for the demo: one cell, or a whole track (spelled out as cells when taken).
    struct Pending {
        KeyChange cell;
        int whole_track = -1;
        Keys before, after;
    };
    struct CopiedKey {
        int track_offset;
        int32_t row_offset;
        SyncKey key;
    };

    // Puts the cell into the given state and reports it; records it in `edit` when it changed.
    void change_cell(int track, int32_t row, bool present, SyncKey key, Edit* edit);
    // Puts exactly these keys (sorted, rows unique) into the track; recorded in `edit` when it
    // changed.
    void change_track(int track, Keys keys, Edit* edit);
    Keys keys_of(int track) const;
    // Runs `retime` (old keys -> new keys, merged count; false with `why` to refuse) over the
    // tracks, as one edit that is refused whole when any track refuses.
    template <class Retime>
    Retimed retime_tracks(const std::vector<int>& tracks, Retime retime);
    Retimed remap_keys(int32_t first, int32_t last, const std::vector<int>& tracks, const std::function<double(int32_t)>& to);
    void change_marks(std::vector<Mark> marks, Edit* edit);
    // The marks' move joins the re-timing's undo step (or is one of its own).
    void add_marks_to_last_edit(std::vector<Mark> marks, Retimed& r);
    void apply(const Edit& edit, bool forward);
    bool step(std::deque<Edit>& from, std::deque<Edit>& to, bool forward);
    bool commit(Edit edit);

    std::vector<Track> tracks;
    std::deque<Edit> undo_stack, redo_stack;
    std::vector<Pending> changes;
    std::vector<Mark> marks_;
    bool marks_changed_ = false;
    std::vector<CopiedKey> clipboard;
    int clipboard_tracks = 0;
    int32_t clipboard_rows = 0;
    uint64_t revision = 0, saved_revision = 0;
    int cursor_track_ = 0;
    int32_t cursor_row_ = 0;
    bool selecting = false;
    int anchor_track = 0;
    int32_t anchor_row = 0;
};
