// zorvane-editor's edit model: every change goes through change_cell, which keeps the engine's
// track in order, records what the cell held for undo and queues the change for the demo.
#include "edit_model.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"

namespace {

// Indexed by interpolation number; interpolation_name and parse_interpolation use
// INTERP_HOLD..INTERP_EASE_IN as indices into it.
const char* const INTERPOLATION_NAMES[] = {"hold", "linear", "smooth", "ramp"};

bool same_key(const SyncKey& a, const SyncKey& b) {
    // Compared bit for bit, so that -0 and 0 (or two NaN patterns) count as different values.
    return a.row == b.row && float_bits(a.value) == float_bits(b.value) && a.interpolation == b.interpolation;
}

}  // namespace

const char* interpolation_name(int32_t interpolation) {
    // Numbers outside the named range are shown as "?".
    return interpolation >= INTERP_HOLD && interpolation <= INTERP_EASE_IN ? INTERPOLATION_NAMES[interpolation] : "?";
}

// Accepts either a name or the decimal number of an interpolation; -1 when neither matches.
int parse_interpolation(const std::string& text) {
    for (int i = INTERP_HOLD; i <= INTERP_EASE_IN; ++i)
        if (text == INTERPOLATION_NAMES[i] || text == std::to_string(i)) return i;
    return -1;
}

int32_t next_interpolation(int32_t interpolation) {
    // Cycles through the interpolations and wraps back to hold after the last. An out-of-range
    // value also becomes hold.
    return interpolation >= INTERP_HOLD && interpolation < INTERP_EASE_IN ? interpolation + 1 : INTERP_HOLD;
}

EditModel::~EditModel() {
    // The model owns each track's key array and releases it with free, matching the malloc in
    // change_track.
    for (Track& t : tracks) free(t.keys.keys);
}

// ---- tracks ---------------------------------------------------------------------------------

int EditModel::add_track(const std::string& name, const std::vector<SyncKey>& keys) {
    // The track starts empty and each key goes in through insert_key. Nothing is recorded for undo
    // or queued for the demo, and the track is not marked changed.
    Track t{name, SyncTrack{nullptr, nullptr, 0}};
    for (const SyncKey& key : keys) insert_key(&t.keys, key);
    tracks.push_back(t);
    return track_count() - 1;
}

int EditModel::find_track(const std::string& name) const {
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].name == name) return static_cast<int>(i);
    return -1;
}

const SyncKey* EditModel::key_at(int t, int32_t row) const {
    const SyncTrack& keys = track(t);
    // Finds the key at or before `row`, then accepts it only on that exact row; otherwise nullptr.
    int i = find_key_floor(&keys, row);
    return i >= 0 && keys.keys[i].row == row ? &keys.keys[i] : nullptr;
}

float EditModel::value_at(int t, double row) const { return evaluate_track(&track(t), row); }

int32_t EditModel::last_key_row() const {
    // Reads only each track's final key, relying on the order the keys are kept in. Returns 0 when
    // no track has keys.
    int32_t last = 0;
    for (const Track& t : tracks)
        if (t.keys.key_count > 0) last = std::max(last, t.keys.keys[t.keys.key_count - 1].row);
    return last;
}

// ---- edits ----------------------------------------------------------------------------------

void EditModel::change_cell(int t, int32_t row, bool present, SyncKey key, Edit* edit) {
    SyncTrack& keys = tracks[static_cast<size_t>(t)].keys;
    const SyncKey* old = key_at(t, row);
    key.row = row;
    // Deleting an empty cell, or setting a key identical bit for bit, changes nothing and records
    // nothing.
    if (!old && !present) return;
    if (old && present && same_key(*old, key)) return;
    // The old key is copied before the insert or delete, because `old` points into the array those
    // calls rearrange.
    CellEdit cell{t, row, old != nullptr, present, old ? *old : SyncKey{}, key};
    // A failed allocation leaves the track as it was; the edit then records nothing, so undo
    // and the demo never hear of a change that did not happen.
    if (present ? insert_key(&keys, key) != 0 : ::delete_key(&keys, row) != 0) return;
    // whole_track -1 marks this as a single-cell change for take_changes.
    changes.push_back(Pending{KeyChange{t, row, present, key}, -1, nullptr, nullptr});
    tracks[static_cast<size_t>(t)].changed = true;
    // Only a change that happened reaches the edit. apply passes nullptr, so replaying undo or
    // redo does not record itself again.
    if (edit) edit->cells.push_back(cell);
}

EditModel::Keys EditModel::keys_of(int t) const {
    const SyncTrack& keys = track(t);
    // Returns a shared snapshot copy of the keys, usable as an undo state after the track changes.
    return std::make_shared<const std::vector<SyncKey>>(keys.keys, keys.keys + keys.key_count);
}

void EditModel::change_track(int t, Keys keys, Edit* edit) {
    SyncTrack& held = tracks[static_cast<size_t>(t)].keys;
    const size_t count = keys->size();
    // An identical key list is a no-op: nothing is queued or recorded, and the track is not
    // marked.
    if (count == static_cast<size_t>(held.key_count) &&
        std::equal(keys->begin(), keys->end(), held.keys, [](const SyncKey& a, const SyncKey& b) { return same_key(a, b); }))
        return;
    SyncKey* copy = nullptr;
    if (count > 0) {
        // A failed allocation leaves the track as it was, as change_cell does.
        copy = static_cast<SyncKey*>(malloc(count * sizeof(SyncKey)));
        if (!copy) return;
        memcpy(copy, keys->data(), count * sizeof(SyncKey));
    }
    // The before-snapshot must be taken before the old array is freed.
    Keys before = keys_of(t);
    free(held.keys);
    held.keys = copy;
    held.key_count = static_cast<int32_t>(count);
    tracks[static_cast<size_t>(t)].changed = true;
    // The pending entry carries both lists; take_changes turns them into single-key changes for
    // the demo.
    changes.push_back(Pending{KeyChange{}, t, before, keys});
    if (edit) edit->whole.push_back(TrackEdit{t, before, keys});
}

void EditModel::change_marks(std::vector<Mark> marks, Edit* edit) {
    // Stable sort keeps marks of the same row in their given order, which also makes the
    // comparison below order-exact.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.row < b.row; });
    const bool same = marks.size() == marks_.size() &&
                      std::equal(marks.begin(), marks.end(), marks_.begin(),
                                 [](const Mark& a, const Mark& b) { return a.row == b.row && a.label == b.label; });
    if (same) return;
    if (edit) {
        // The first state before and the last after, however often one edit changes them.
        if (!edit->marks) edit->marks_before = marks_;
        edit->marks = true;
        edit->marks_after = marks;
    }
    marks_ = std::move(marks);
    marks_changed_ = true;
}

bool EditModel::commit(Edit edit) {
    // An empty edit is not stacked and returns false, so redo history survives operations that
    // changed nothing.
    if (edit.empty()) return false;
    undo_stack.push_back(std::move(edit));
    // Beyond EDITOR_UNDO_DEPTH the oldest edit is dropped.
    if (undo_stack.size() > EDITOR_UNDO_DEPTH) undo_stack.pop_front();
    redo_stack.clear();
    ++revision;
    return true;
}

// Backward runs in the exact reverse of forward, so a cell changed twice in one edit returns to
// its first state. For example, if set(row 4) is followed by delete(row 4), undo restores the set
// key and then removes it, leaving the row empty as before.
void EditModel::apply(const Edit& edit, bool forward) {
    if (forward) {
        for (const CellEdit& cell : edit.cells) change_cell(cell.track, cell.row, cell.has, cell.after, nullptr);
        for (const TrackEdit& whole : edit.whole) change_track(whole.track, whole.after, nullptr);
        if (edit.marks) change_marks(edit.marks_after, nullptr);
    } else {
        if (edit.marks) change_marks(edit.marks_before, nullptr);
        for (auto whole = edit.whole.rbegin(); whole != edit.whole.rend(); ++whole) change_track(whole->track, whole->before, nullptr);
        for (auto cell = edit.cells.rbegin(); cell != edit.cells.rend(); ++cell)
            change_cell(cell->track, cell->row, cell->had, cell->before, nullptr);
    }
    // Undo and redo bump `revision` too, so unsaved() compares against saved_revision even after
    // stepping back to it.
    ++revision;
}

bool EditModel::set_key(int t, int32_t row, float value, int32_t interpolation) {
    if (t < 0 || t >= track_count() || row < 0) return false;
    // A negative interpolation inherits from the key at or before the row, or falls back to hold
    // when there is none.
    if (interpolation < 0) {
        const SyncTrack& keys = track(t);
        int before = find_key_floor(&keys, row);
        interpolation = before >= 0 ? keys.keys[before].interpolation : INTERP_HOLD;
    }
    Edit edit;
    change_cell(t, row, true, SyncKey{row, value, interpolation}, &edit);
    return commit(std::move(edit));
}

bool EditModel::delete_key(int t, int32_t row) {
    if (t < 0 || t >= track_count()) return false;
    Edit edit;
    change_cell(t, row, false, SyncKey{}, &edit);
    return commit(std::move(edit));
}

bool EditModel::delete_block(const CellBlock& block) {
    Edit edit;
    // The block's track range is clamped to existing tracks; rows are matched against each key.
    for (int t = std::max(block.first_track, 0); t <= block.last_track && t < track_count(); ++t) {
        // Rows of the keys inside the block, collected first: deleting moves the keys.
        std::vector<int32_t> rows;
        const SyncTrack& keys = track(t);
        for (int32_t i = 0; i < keys.key_count; ++i)
            if (keys.keys[i].row >= block.first_row && keys.keys[i].row <= block.last_row) rows.push_back(keys.keys[i].row);
        for (int32_t row : rows) change_cell(t, row, false, SyncKey{}, &edit);
    }
    return commit(std::move(edit));
}

bool EditModel::cycle_interpolation(int t, int32_t row) {
    if (t < 0 || t >= track_count()) return false;
    const SyncKey* key = key_at(t, row);
    if (!key) return false;
    SyncKey next = *key;
    next.interpolation = next_interpolation(key->interpolation);
    Edit edit;
    change_cell(t, row, true, next, &edit);
    return commit(std::move(edit));
}

void EditModel::copy(const CellBlock& block) {
    clipboard.clear();
    // The block is clamped to existing tracks. An empty or inverted block leaves an empty
    // clipboard (clipboard_tracks 0), which paste refuses.
    int first = std::max(block.first_track, 0), last = std::min(block.last_track, track_count() - 1);
    if (last < first || block.last_row < block.first_row) {
        clipboard_tracks = 0;
        return;
    }
    for (int t = first; t <= last; ++t) {
        const SyncTrack& keys = track(t);
        for (int32_t i = 0; i < keys.key_count; ++i)
            if (keys.keys[i].row >= block.first_row && keys.keys[i].row <= block.last_row)
                clipboard.push_back(CopiedKey{t - first, keys.keys[i].row - block.first_row, keys.keys[i]});
    }
    clipboard_tracks = last - first + 1;
    clipboard_rows = block.last_row - block.first_row + 1;
}

bool EditModel::paste(int t, int32_t row) {
    if (clipboard_tracks == 0 || t < 0 || row < 0) return false;
    Edit edit;
    // The target is clipped to existing tracks and to EDITOR_MAX_ROW; int64 keeps row +
    // clipboard_rows from overflowing.
    const int last_track = std::min(t + clipboard_tracks, track_count()) - 1;
    const int32_t last_row = static_cast<int32_t>(std::min<int64_t>(int64_t{row} + clipboard_rows - 1, EDITOR_MAX_ROW));
    // The block's empty cells first, then its keys: the target ends up exactly as the copy.
    for (int target = t; target <= last_track; ++target) {
        std::vector<int32_t> rows;
        const SyncTrack& keys = track(target);
        for (int32_t i = 0; i < keys.key_count; ++i)
            if (keys.keys[i].row >= row && keys.keys[i].row <= last_row) rows.push_back(keys.keys[i].row);
        for (int32_t r : rows) {
            // Rows the copy will fill are not deleted first, so change_cell sees an overwrite and
            // skips it if the key is identical.
            bool copied = std::any_of(clipboard.begin(), clipboard.end(), [&](const CopiedKey& c) {
                return c.track_offset == target - t && c.row_offset == r - row;
            });
            if (!copied) change_cell(target, r, false, SyncKey{}, &edit);
        }
    }
    for (const CopiedKey& c : clipboard) {
        // Keys falling outside the clipped target are dropped.
        if (t + c.track_offset > last_track || row + c.row_offset > last_row) continue;
        change_cell(t + c.track_offset, row + c.row_offset, true, c.key, &edit);
    }
    return commit(std::move(edit));
}

bool EditModel::replace_keys(int t, const std::vector<SyncKey>& keys, bool undoable) {
    if (t < 0 || t >= track_count()) return false;
    // The wanted keys go into a SyncTrack of their own so find_key_floor can look rows up in them.
    SyncTrack wanted{nullptr, nullptr, 0};
    for (const SyncKey& key : keys) insert_key(&wanted, key);
    // With `undoable` false there is no undo step and the track's changed flag is restored, but
    // the key changes are still queued for the demo.
    const bool was_changed = tracks[static_cast<size_t>(t)].changed;
    Edit edit;
    // Rows of the keys that go, collected first: deleting moves the keys.
    std::vector<int32_t> gone;
    const SyncTrack& held = track(t);
    for (int32_t i = 0; i < held.key_count; ++i) {
        const int k = find_key_floor(&wanted, held.keys[i].row);
        if (k < 0 || wanted.keys[k].row != held.keys[i].row) gone.push_back(held.keys[i].row);
    }
    // Keys are removed before the wanted ones are set; change_cell skips wanted keys that already
    // match.
    for (int32_t row : gone) change_cell(t, row, false, SyncKey{}, &edit);
    for (int32_t i = 0; i < wanted.key_count; ++i) change_cell(t, wanted.keys[i].row, true, wanted.keys[i], &edit);
    free(wanted.keys);
    if (undoable) return commit(std::move(edit));
    tracks[static_cast<size_t>(t)].changed = was_changed;
    // Reports whether any cell actually changed.
    return !edit.empty();
}

// Each replacement rebuilds its track from three parts: the keys before first_row, the replacement
// keys inside first..last (sorted, with the last of a row winning), and the keys after last_row.
// For held rows 0,10,20,30 and a replacement of 10..20 by rows 12 and 15, the result is
// 0,12,15,30. All replacements form one undo step.
bool EditModel::replace_rows(const std::vector<RowsReplacement>& replacements) {
    Edit edit;
    for (const RowsReplacement& r : replacements) {
        // Bad track indices and inverted ranges are skipped without a message.
        if (r.track < 0 || r.track >= track_count() || r.last_row < r.first_row) continue;
        const SyncTrack& held = track(r.track);
        auto keys = std::make_shared<std::vector<SyncKey>>();
        keys->reserve(static_cast<size_t>(held.key_count) + r.keys.size());
        int32_t i = 0;
        for (; i < held.key_count && held.keys[i].row < r.first_row; ++i) keys->push_back(held.keys[i]);
        std::vector<SyncKey> inside;
        // Replacement keys outside first..last are ignored.
        for (const SyncKey& k : r.keys)
            if (k.row >= r.first_row && k.row <= r.last_row) inside.push_back(k);
        std::stable_sort(inside.begin(), inside.end(), [](const SyncKey& a, const SyncKey& b) { return a.row < b.row; });
        for (const SyncKey& k : inside) {
            if (!keys->empty() && keys->back().row == k.row) keys->back() = k;  // the last of a row wins
            else keys->push_back(k);
        }
        while (i < held.key_count && held.keys[i].row <= r.last_row) ++i;
        for (; i < held.key_count; ++i) keys->push_back(held.keys[i]);
        change_track(r.track, std::move(keys), &edit);
    }
    return commit(std::move(edit));
}

bool EditModel::unsaved() const {
    return revision != saved_revision || marks_changed_ || std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.changed; });
}

// Everything counts as saved except the listed tracks, which stay marked changed.
void EditModel::mark_saved(const std::vector<int>& not_saved) {
    saved_revision = revision;
    for (Track& t : tracks) t.changed = false;
    for (int t : not_saved) tracks[static_cast<size_t>(t)].changed = true;
}

bool EditModel::undo() { return step(undo_stack, redo_stack, false); }
bool EditModel::redo() { return step(redo_stack, undo_stack, true); }

// Undo and redo: the latest edit of one history, applied one way, goes on top of the other.
bool EditModel::step(std::deque<Edit>& from, std::deque<Edit>& to, bool forward) {
    if (from.empty()) return false;
    Edit edit = std::move(from.back());
    from.pop_back();
    apply(edit, forward);
    to.push_back(std::move(edit));
    return true;
}

// The queue is swapped out, so each change is handed out once. Changes for unwanted tracks,
// including indices past the end of `wanted`, are discarded rather than kept.
std::vector<KeyChange> EditModel::take_changes(const std::vector<bool>* wanted) {
    std::vector<Pending> pending;
    pending.swap(changes);
    std::vector<KeyChange> out;
    auto is_wanted = [wanted](int t) { return !wanted || (static_cast<size_t>(t) < wanted->size() && (*wanted)[static_cast<size_t>(t)]); };
    for (const Pending& p : pending) {
        if (p.whole_track < 0) {
            if (is_wanted(p.cell.track)) out.push_back(p.cell);
            continue;
        }
        if (!is_wanted(p.whole_track)) continue;
        // The difference of two sorted key lists: keys that went, then keys that are new or
        // differ, so that a key moved onto a row another key left is set after that removal.
        const std::vector<SyncKey>& before = *p.before;
        const std::vector<SyncKey>& after = *p.after;
        // For example, before rows 0 and 5 and after rows 0 (same) and 7 yield delete 5 then set
        // 7; the unchanged row 0 produces nothing.
        size_t a = 0;
        for (const SyncKey& old : before) {
            while (a < after.size() && after[a].row < old.row) ++a;
            if (a == after.size() || after[a].row != old.row) out.push_back(KeyChange{p.whole_track, old.row, false, SyncKey{}});
        }
        size_t b = 0;
        for (const SyncKey& now : after) {
            while (b < before.size() && before[b].row < now.row) ++b;
            if (b == before.size() || !same_key(before[b], now)) out.push_back(KeyChange{p.whole_track, now.row, true, now});
        }
    }
    return out;
}

// ---- re-timing ------------------------------------------------------------------------------

namespace {

// Keys in the order they are written: of equal rows the last one stays. Returns how many
// were merged into another.
int settle(std::vector<SyncKey>& keys) {
    // For rows 3(a), 1, 3(b), the result is 1, 3(b) and 1 is returned.
    std::stable_sort(keys.begin(), keys.end(), [](const SyncKey& a, const SyncKey& b) { return a.row < b.row; });
    std::vector<SyncKey> kept;
    kept.reserve(keys.size());
    for (const SyncKey& k : keys) {
        if (!kept.empty() && kept.back().row == k.row) kept.back() = k;
        else kept.push_back(k);
    }
    const int merged = static_cast<int>(keys.size() - kept.size());
    keys.swap(kept);
    return merged;
}

bool row_fits(int64_t row) { return row >= 0 && row <= EDITOR_MAX_ROW; }

}  // namespace

template <class Retime>
Retimed EditModel::retime_tracks(const std::vector<int>& list, Retime retime) {
    // An empty list means every track; out-of-range indices are skipped.
    std::vector<int> targets = list;
    if (targets.empty())
        for (int t = 0; t < track_count(); ++t) targets.push_back(t);
    // Every track is worked out first: a refusal leaves the show as it was.
    std::vector<std::pair<int, std::vector<SyncKey>>> results;
    Retimed r;
    for (int t : targets) {
        if (t < 0 || t >= track_count()) continue;
        const SyncTrack& held = track(t);
        std::vector<SyncKey> keys;
        keys.reserve(static_cast<size_t>(held.key_count));
        int merged = 0;
        // A refusal returns before any track is touched, with `done` false and `why` set.
        if (!retime(held, keys, merged, r.why)) return r;
        r.merged += merged;
        results.emplace_back(t, std::move(keys));
    }
    Edit edit;
    for (auto& [t, keys] : results) change_track(t, std::make_shared<const std::vector<SyncKey>>(std::move(keys)), &edit);
    r.done = true;
    // `done` is true even when nothing differed; `changed` then stays false.
    r.changed = commit(std::move(edit));
    return r;
}

Retimed EditModel::insert_rows(int32_t row, int32_t count, const std::vector<int>& list) {
    Retimed r;
    // The comma expression sets `why` and returns `r` with `done` false.
    if (row < 0 || count <= 0 || count > EDITOR_MAX_ROW) return r.why = "the row count must be 1.." + std::to_string(EDITOR_MAX_ROW), r;
    r = retime_tracks(list, [&](const SyncTrack& held, std::vector<SyncKey>& keys, int&, std::string& why) {
        for (int32_t i = 0; i < held.key_count; ++i) {
            SyncKey k = held.keys[i];
            if (k.row >= row) {
                // Checked in int64 so that row + count cannot overflow int32.
                if (!row_fits(int64_t{k.row} + count)) return why = "keys would move past row " + std::to_string(EDITOR_MAX_ROW), false;
                k.row += count;
            }
            keys.push_back(k);
        }
        return true;
    });
    // Marks move only when every track was retimed (empty list), and they join the keys' undo
    // step.
    if (r.done && list.empty()) {
        std::vector<Mark> moved = marks_;
        for (Mark& m : moved)
            if (m.row >= row) m.row = static_cast<int32_t>(std::min<int64_t>(int64_t{m.row} + count, EDITOR_MAX_ROW));
        add_marks_to_last_edit(std::move(moved), r);
    }
    return r;
}

Retimed EditModel::remove_rows(int32_t row, int32_t count, const std::vector<int>& list) {
    Retimed r;
    if (row < 0 || count <= 0 || count > EDITOR_MAX_ROW) return r.why = "the row count must be 1.." + std::to_string(EDITOR_MAX_ROW), r;
    // `end` is exclusive; int64 avoids overflow.
    const int64_t end = int64_t{row} + count;
    r = retime_tracks(list, [&](const SyncTrack& held, std::vector<SyncKey>& keys, int&, std::string&) {
        for (int32_t i = 0; i < held.key_count; ++i) {
            SyncKey k = held.keys[i];
            // Keys inside the removed stretch are deleted.
            if (k.row >= row && k.row < end) continue;
            if (k.row >= end) k.row -= count;
            keys.push_back(k);
        }
        return true;
    });
    if (r.done && list.empty()) {
        std::vector<Mark> moved = marks_;
        for (Mark& m : moved)
            if (m.row >= end) m.row -= count;
            else if (m.row > row) m.row = row;
        add_marks_to_last_edit(std::move(moved), r);
    }
    return r;
}

// The keys of rows first..last go to the rows `to` gives, after the others, so that they win over
// the keys they land on; a row outside the editor's refuses the whole re-timing.
Retimed EditModel::remap_keys(int32_t first, int32_t last, const std::vector<int>& list,
                              const std::function<double(int32_t)>& to) {
    return retime_tracks(list, [&](const SyncTrack& held, std::vector<SyncKey>& keys, int& merged, std::string& why) {
        std::vector<SyncKey> moved;
        for (int32_t i = 0; i < held.key_count; ++i) {
            SyncKey k = held.keys[i];
            if (k.row < first || k.row > last) {
                keys.push_back(k);
                continue;
            }
            const double row = to(k.row);
            // The negated test also refuses a NaN row.
            if (!(row >= 0 && row <= EDITOR_MAX_ROW)) return why = "keys would move outside rows 0.." + std::to_string(EDITOR_MAX_ROW), false;
            // The row is non-negative here, so truncation equals floor.
            k.row = static_cast<int32_t>(row);
            moved.push_back(k);
        }
        // Moved keys come after the unmoved ones, so the stable sort in settle lets a moved key
        // win its row. For example, moving row 4 by +2 onto an existing key at 6 keeps the moved
        // key and counts 1 merged.
        keys.insert(keys.end(), moved.begin(), moved.end());
        merged = settle(keys);
        return true;
    });
}

Retimed EditModel::move_keys(int32_t first, int32_t last, int32_t by, const std::vector<int>& list) {
    return remap_keys(first, last, list, [by](int32_t row) { return static_cast<double>(row) + by; });
}

Retimed EditModel::stretch_keys(int32_t first, int32_t last, double factor, const std::vector<int>& list) {
    Retimed r;
    if (!(factor > 0) || !std::isfinite(factor)) return r.why = "the factor must be a number above 0", r;
    // Rounds half up: with first 10 and factor 1.5, row 11 goes to floor(12) = 12 and row 13 goes
    // to floor(15) = 15.
    return remap_keys(first, last, list, [first, factor](int32_t row) { return std::floor(first + (row - first) * factor + 0.5); });
}

Retimed EditModel::set_interpolation(int32_t first, int32_t last, int32_t interpolation, const std::vector<int>& list) {
    return retime_tracks(list, [&](const SyncTrack& held, std::vector<SyncKey>& keys, int&, std::string&) {
        keys.assign(held.keys, held.keys + held.key_count);
        for (SyncKey& k : keys)
            if (k.row >= first && k.row <= last) k.interpolation = interpolation;
        return true;
    });
}

Retimed EditModel::add_to_values(int32_t first, int32_t last, double step, const std::vector<int>& list) {
    return retime_tracks(list, [&](const SyncTrack& held, std::vector<SyncKey>& keys, int&, std::string& why) {
        keys.assign(held.keys, held.keys + held.key_count);
        for (SyncKey& k : keys) {
            if (k.row < first || k.row > last) continue;
            // In double, so that 0.5 and 0.1 make the float nearest 0.6, as if it were typed.
            const double value = static_cast<double>(k.value) + step;
            // Any result over 3.4e38 in magnitude, or NaN, refuses the whole change for every
            // track.
            if (!(std::fabs(value) <= 3.4e38)) return why = "a value would leave the range of a float", false;
            k.value = static_cast<float>(value);
        }
        return true;
    });
}

// When the keys made an edit, the marks join that edit (undo_stack.back(), just committed);
// otherwise they make an edit of their own.
void EditModel::add_marks_to_last_edit(std::vector<Mark> marks, Retimed& r) {
    // The marks move in the same undo step as the keys.
    if (r.changed) {
        change_marks(std::move(marks), &undo_stack.back());
        return;
    }
    Edit edit;
    change_marks(std::move(marks), &edit);
    r.changed = commit(std::move(edit));
}

// ---- marks ----------------------------------------------------------------------------------

void EditModel::load_marks(const std::vector<Mark>& marks) {
    // Loaded marks are sorted but recorded in no edit, and they do not count as unsaved.
    change_marks(marks, nullptr);
    marks_changed_ = false;
}

bool EditModel::add_mark(int32_t row, const std::string& label) {
    if (!row_fits(row)) return false;
    std::vector<Mark> marks = marks_;
    // change_marks sorts the list, so the new mark's index depends on its row.
    marks.push_back(Mark{row, clean_mark_label(label)});
    Edit edit;
    change_marks(std::move(marks), &edit);
    return commit(std::move(edit));
}

bool EditModel::remove_marks_at(int32_t row) {
    // With no mark on the row the list is unchanged, no edit results, and false is returned.
    std::vector<Mark> marks;
    for (const Mark& m : marks_)
        if (m.row != row) marks.push_back(m);
    Edit edit;
    change_marks(std::move(marks), &edit);
    return commit(std::move(edit));
}

bool EditModel::rename_mark(int index, const std::string& label) {
    if (index < 0 || static_cast<size_t>(index) >= marks_.size()) return false;
    std::vector<Mark> marks = marks_;
    marks[static_cast<size_t>(index)].label = clean_mark_label(label);
    Edit edit;
    change_marks(std::move(marks), &edit);
    return commit(std::move(edit));
}

bool EditModel::replace_marks(const std::vector<Mark>& marks) {
    Edit edit;
    change_marks(marks, &edit);
    return commit(std::move(edit));
}

bool EditModel::move_mark(int index, int32_t row) {
    if (index < 0 || static_cast<size_t>(index) >= marks_.size() || !row_fits(row)) return false;
    std::vector<Mark> marks = marks_;
    // After change_marks re-sorts, the moved mark may sit at a different index.
    marks[static_cast<size_t>(index)].row = row;
    Edit edit;
    change_marks(std::move(marks), &edit);
    return commit(std::move(edit));
}

// ---- cursor and selection -------------------------------------------------------------------

void EditModel::set_cursor(int t, int32_t row) {
    // With no tracks, min(t, -1) then max with 0 gives track 0.
    cursor_track_ = std::max(0, std::min(t, track_count() - 1));
    cursor_row_ = std::max(0, std::min(row, EDITOR_MAX_ROW));
}

void EditModel::move_cursor(int tracks_by, int32_t rows_by) {
    // Each step is clamped, so huge steps cannot overflow.
    int64_t row = int64_t{cursor_row_} + rows_by;
    set_cursor(cursor_track_ + tracks_by, static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(row, EDITOR_MAX_ROW))));
}

void EditModel::select_from(int t, int32_t row) {
    anchor_track = std::max(0, std::min(t, track_count() - 1));
    anchor_row = std::max(0, std::min(row, EDITOR_MAX_ROW));
    selecting = true;
}

CellBlock EditModel::selection() const {
    // Without an anchor, the selection is just the cursor's cell; with one, the selection runs
    // from the anchor to the cursor in either direction.
    if (!selecting) return CellBlock{cursor_track_, cursor_track_, cursor_row_, cursor_row_};
    return CellBlock{std::min(anchor_track, cursor_track_), std::max(anchor_track, cursor_track_),
                     std::min(anchor_row, cursor_row_), std::max(anchor_row, cursor_row_)};
}
