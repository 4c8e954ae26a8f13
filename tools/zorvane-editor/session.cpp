// zorvane-editor's session: requests answered from the model, edits forwarded, files saved.
#include "session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "util/sync/sync.h"

std::string quote_name(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

EditorSession::EditorSession(std::string base, double bpm)
    : base_(std::move(base)), row_clock(bpm / 60.0 * SYNC_ROWS_PER_BEAT), desk_(*this) {
    if (base_.empty() || base_.back() != '/') base_ += '/';
}

std::string EditorSession::track_file(const std::string& name) const {
    // The name comes from the demo's side of a socket: it must not lead out of the folder.
    if (name.find('\0') != std::string::npos || sync_track_name_problem(name.c_str())) return {};
    return base_ + "_" + name + ".track";
}

namespace {

// Far past any show's track file; a larger file is not read whole to find it is none.
constexpr uint64_t TRACK_FILE_LIMIT = 64u << 20;

// The keys a track file's bytes hold; false when they are not a track file.
bool keys_from_bytes(const std::string& bytes, std::vector<SyncKey>& keys) {
    if (bytes.size() < 4) return false;
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!f) return false;
    SyncTrack loaded{nullptr, nullptr, 0};
    SyncFileIo io{fopen, fread, fclose};
    const bool ok = read_track_keys(f, &io, &loaded) == 0;
    fclose(f);
    if (ok) keys.assign(loaded.keys, loaded.keys + loaded.key_count);
    free(loaded.keys);
    return ok;
}

bool same_stat(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// How often the files are looked at: soon enough for an author who switches windows.
constexpr std::chrono::milliseconds FILE_CHECK_INTERVAL{500};

}  // namespace

std::optional<EditorSession::FileView> EditorSession::look_again(FileView& v, const std::string& path, bool& conflict) {
    struct stat now {};
    const bool present = stat(path.c_str(), &now) == 0;
    if (present == v.present && (!present || same_stat(now, v.seen))) return std::nullopt;
    FileView disk = read_view(path);
    if (!same_file(disk, v)) return disk;
    v.seen = disk.seen;
    conflict = false;
    return std::nullopt;
}

EditorSession::FileView EditorSession::read_view(const std::string& path) {
    FileView v;
    v.known = true;
    if (stat(path.c_str(), &v.seen) != 0) {
        v.seen = {};
        return v;
    }
    v.present = true;
    // Only a regular file is opened: a FIFO would hold the editor in open() for ever.
    OpenedFile opened = open_regular_file(path.c_str(), "rb", TRACK_FILE_LIMIT);
    if (!opened.stream) {
        v.bytes = opened.refused ? "it " + opened.reason : opened.reason;
        return v;
    }
    v.readable = true;
    v.bytes.resize(static_cast<size_t>(opened.size));
    v.bytes.resize(fread(&v.bytes[0], 1, v.bytes.size(), opened.stream));
    fclose(opened.stream);
    return v;
}

EditorSession::FileView& EditorSession::view(int track) {
    if (files.size() < static_cast<size_t>(model_.track_count())) files.resize(static_cast<size_t>(model_.track_count()));
    return files[static_cast<size_t>(track)];
}

int EditorSession::track(const std::string& name) {
    int index = model_.find_track(name);
    if (index >= 0) return index;
    std::vector<SyncKey> keys;
    std::string path = track_file(name);
    FileView v;
    if (!path.empty()) {
        v = read_view(path);
        if (v.present && !v.readable) say("unreadable " + quote_name(path) + ": " + v.bytes);
        else if (v.readable && !keys_from_bytes(v.bytes, keys)) say("unreadable " + quote_name(path));
    }
    const int t = model_.add_track(name, keys);
    view(t) = v;
    return t;
}

bool EditorSession::changed_on_disk(int track) const {
    return static_cast<size_t>(track) < files.size() && files[static_cast<size_t>(track)].conflict;
}

int EditorSession::changed_on_disk_count() const {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const FileView& v) { return v.conflict; }));
}

void EditorSession::check_files() {
    bool reloaded = false;
    for (int t = 0; t < model_.track_count(); ++t) {
        FileView& v = view(t);
        const std::string path = track_file(model_.track_name(t));
        if (!v.known || path.empty()) continue;
        std::optional<FileView> changed = look_again(v, path, v.conflict);
        if (!changed) continue;
        FileView& disk = *changed;
        if (model_.track_changed(t)) {
            v.seen = disk.seen;
            mark_changed_on_disk(t);
            continue;
        }
        const std::string name = quote_name(model_.track_name(t));
        std::vector<SyncKey> keys;
        if (!disk.present) {
            say("removed on disk " + name + ": the track keeps its keys");
        } else if (disk.readable && keys_from_bytes(disk.bytes, keys)) {
            reloaded = model_.replace_keys(t, keys, false) || reloaded;
            say("reloaded " + name + ": changed on disk");
        } else {
            // Perhaps still being written: it is read again when it changes.
            say("unreadable " + quote_name(path) + ": changed on disk; the track keeps its keys");
        }
        v = disk;
    }
    if (reloaded) send_changes();
    check_marks_file();
}

void EditorSession::check_marks_file() {
    if (!marks_view.known) return;
    const std::string path = marks_file();
    std::optional<FileView> changed = look_again(marks_view, path, marks_conflict);
    if (!changed) return;
    FileView& disk = *changed;
    if (model_.marks_changed()) {
        if (!marks_conflict) say("changed on disk " + quote_name(path) + ": the marks keep your edits and saves leave the file alone");
        marks_conflict = true;
        marks_view.seen = disk.seen;
        return;
    }
    if (disk.present && disk.readable) {
        std::vector<std::string> problems;
        model_.load_marks(parse_marks(disk.bytes, path, &problems));
        for (const std::string& problem : problems) say(problem);
        say("reloaded " + quote_name(path) + ": changed on disk");
    }
    marks_view = disk;
}

bool EditorSession::take_marks(std::string* problem) {
    const std::string path = marks_file();
    FileView disk = read_view(path);
    if (!disk.present || !disk.readable) {
        if (problem) *problem = quote_name(path) + (disk.present ? ": " + disk.bytes : " does not exist");
        return false;
    }
    std::vector<std::string> problems;
    std::vector<Mark> marks = parse_marks(disk.bytes, path, &problems);
    for (const std::string& p : problems) say(p);
    model_.replace_marks(marks);
    marks_view = disk;
    marks_conflict = false;
    return true;
}

void EditorSession::mark_changed_on_disk(int track) {
    FileView& v = view(track);
    if (!v.conflict)
        say("changed on disk " + quote_name(model_.track_name(track)) +
            ": the track keeps its edits and saves leave the file alone");
    v.conflict = true;
}

bool EditorSession::take_file(int track, std::string* problem) {
    if (track < 0 || track >= model_.track_count()) return false;
    const std::string path = track_file(model_.track_name(track));
    FileView disk = path.empty() ? FileView{} : read_view(path);
    std::vector<SyncKey> keys;
    std::string why;
    if (path.empty()) why = "the track has no file name";
    else if (!disk.present) why = quote_name(path) + " does not exist";
    else if (!disk.readable) why = quote_name(path) + ": " + disk.bytes;
    else if (!keys_from_bytes(disk.bytes, keys)) why = quote_name(path) + " is not a track file";
    if (!why.empty()) {
        if (problem) *problem = why;
        return false;
    }
    model_.replace_keys(track, keys, true);
    view(track) = disk;
    send_changes();
    return true;
}

void EditorSession::load_base_folder() {
    load_marks();
    load_mappings();
    std::vector<std::string> names;
    std::string error;
    if (!list_track_files(base_, names, error)) return;  // nothing saved yet
    for (const std::string& name : names)
        if (!track_file(name).empty()) track(name);
}

void EditorSession::load_mappings() {
    const std::string path = mappings_file();
    mappings_view = read_view(path);
    if (!mappings_view.present) return desk_.load_mappings({});
    if (!mappings_view.readable) {
        say("unreadable " + quote_name(path) + ": " + mappings_view.bytes);
        return desk_.load_mappings({});
    }
    std::vector<std::string> problems;
    desk_.load_mappings(parse_mappings(mappings_view.bytes, problems));
    for (const std::string& problem : problems) say(path + ": " + problem);
}

void EditorSession::load_marks() {
    const std::string path = marks_file();
    marks_view = read_view(path);
    if (!marks_view.present) {
        model_.load_marks(default_marks());
        return;
    }
    if (!marks_view.readable) {
        say("unreadable " + quote_name(path) + ": " + marks_view.bytes);
        model_.load_marks({});
        return;
    }
    std::vector<std::string> problems;
    model_.load_marks(parse_marks(marks_view.bytes, path, &problems));
    for (const std::string& problem : problems) say(problem);
}

bool EditorSession::requested(const std::string& name) const {
    for (int t : wire_tracks)
        if (t >= 0 && model_.track_name(t) == name) return true;
    return false;
}

// ---- the connection -------------------------------------------------------------------------

bool EditorSession::service(int timeout_ms, int extra_fd) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_file_check) {
        next_file_check = now + FILE_CHECK_INTERVAL;
        check_files();
    }
    std::vector<pollfd> fds;
    link.add_poll_fds(fds);
    desk_.add_poll_fds(fds);
    if (extra_fd >= 0) fds.push_back(pollfd{extra_fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeout_ms);
    // The demo's row first, so the controls' values are stamped with the newest.
    pump();
    desk_.service();
    return ready > 0 && extra_fd >= 0 && (fds.back().revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void EditorSession::pump() {
    // Handlers only queue what they send; were they to read on, a request could overtake the
    // ones before it and the demo's track indices would point at the wrong tracks.
    if (pumping) return;
    pumping = true;
    // What the handlers queue is sent in the next round; a bounded number of rounds, so a
    // demo that never stops talking cannot keep the screen from its turn.
    for (int round = 0; round < 16; ++round) {
        std::vector<LinkEvent> events;
        link.service(events);
        if (events.empty()) break;
        for (const LinkEvent& e : events) handle(e);
    }
    pumping = false;
}

void EditorSession::handle(const LinkEvent& e) {
    switch (e.type) {
        case LinkEvent::CONNECTED: {
            wire_tracks.clear();
            for (auto& l : live_) l.second.shown = false;
            ++connections_;
            took_over_ = !e.reason.empty();
            say(e.reason.empty() ? "connected" : "connected (" + e.reason + ")");
            // A demo starts playing; one that comes back while the editor is paused is held
            // at the cursor, where the author left it.
            if (paused_) {
                set_paused(true);
                seek(model_.cursor_row());
            }
            break;
        }
        case LinkEvent::TRACK_REQUEST: {
            if (wire_tracks.size() <= e.index) wire_tracks.resize(e.index + 1, -1);
            // A name no file can have is not taken into the show; the demo's other tracks
            // are answered as ever.
            if (const char* problem = e.name.find('\0') != std::string::npos
                                          ? "a NUL in the name"
                                          : sync_track_name_problem(e.name.c_str())) {
                say("refused track name " + quote_name(e.name) + ": " + problem);
                break;
            }
            int t = track(e.name);
            wire_tracks[e.index] = t;
            const SyncTrack& keys = model_.track(t);
            auto l = live_.find(t);
            if (l != live_.end()) {
                // A control plays the track: the demo starts from the live key alone.
                send_key(e.index, 0, true, SyncKey{0, l->second.value, INTERP_HOLD});
                l->second.shown = true;
            } else {
                for (int32_t i = 0; i < keys.key_count; ++i) send_key(e.index, keys.keys[i].row, true, keys.keys[i]);
            }
            say("request " + quote_name(e.name) + " " + std::to_string(keys.key_count));
            break;
        }
        case LinkEvent::ROW:
            demo_row_ = e.row;
            row_clock.row(e.row, std::chrono::steady_clock::now());
            if (!paused_) model_.set_cursor(model_.cursor_track(), e.row);
            say("row " + std::to_string(e.row));
            break;
        case LinkEvent::DISCONNECTED:
            if (e.was_connected) {
                // A stranger refused is not the demo: the demo's track indices stay.
                wire_tracks.clear();
                ++disconnections_;
                say("disconnected " + e.reason);
            } else {
                say("refused " + e.reason);
            }
            break;
    }
}

void EditorSession::send_key(uint32_t wire_index, int32_t row, bool present, const SyncKey& key) {
    SyncCommand c{};
    c.type = present ? MSG_KEY_SET : MSG_KEY_REMOVE;
    c.track = wire_index;
    c.row = row;
    c.value = key.value;
    c.interpolation = static_cast<uint8_t>(key.interpolation);
    link.send(c);
}

void EditorSession::send_changes() {
    std::vector<bool> wanted(static_cast<size_t>(model_.track_count()), false);
    for (int t : wire_tracks)
        if (t >= 0) wanted[static_cast<size_t>(t)] = true;
    for (const KeyChange& change : model_.take_changes(&wanted)) {
        if (live(change.track)) continue;  // end_live sends the whole track
        for (size_t w = 0; w < wire_tracks.size(); ++w)
            if (wire_tracks[w] == change.track) send_key(static_cast<uint32_t>(w), change.row, change.present, change.key);
    }
    pump();
}

void EditorSession::seek(int32_t row) {
    model_.set_cursor(model_.cursor_track(), row);
    SyncCommand c{};
    c.type = MSG_ROW;
    c.row = model_.cursor_row();
    link.send(c);
    row_clock.jump(c.row, std::chrono::steady_clock::now());
    pump();
}

void EditorSession::set_paused(bool paused) {
    paused_ = paused;
    SyncCommand c{};
    c.type = MSG_PAUSE_STATE;
    c.flag = paused ? 1 : 0;
    link.send(c);
    row_clock.set_playing(!paused, std::chrono::steady_clock::now());
    pump();
    // A take ends where the demo stops.
    desk_.service();
}

void EditorSession::show_live(int t, Live& l) {
    const SyncKey live_key{0, l.value, INTERP_HOLD};
    for (size_t w = 0; w < wire_tracks.size(); ++w) {
        if (wire_tracks[w] != t) continue;
        // The live key first: removing the others never leaves the demo's copy empty.
        send_key(static_cast<uint32_t>(w), 0, true, live_key);
        if (l.shown) continue;
        const SyncTrack& keys = model_.track(t);
        for (int32_t i = 0; i < keys.key_count; ++i)
            if (keys.keys[i].row != 0) send_key(static_cast<uint32_t>(w), keys.keys[i].row, false, keys.keys[i]);
    }
    l.shown = true;
}

void EditorSession::play_live(int t, float value) {
    if (t < 0 || t >= model_.track_count()) return;
    auto found = live_.find(t);
    if (found != live_.end() && found->second.shown && found->second.value == value) return;
    Live& l = live_[t];
    l.value = value;
    show_live(t, l);
    pump();
}

void EditorSession::end_live(int t) {
    auto found = live_.find(t);
    if (found == live_.end()) return;
    const bool shown = found->second.shown;
    live_.erase(found);
    if (!shown) return;
    const SyncTrack& keys = model_.track(t);
    for (size_t w = 0; w < wire_tracks.size(); ++w) {
        if (wire_tracks[w] != t) continue;
        for (int32_t i = 0; i < keys.key_count; ++i) send_key(static_cast<uint32_t>(w), keys.keys[i].row, true, keys.keys[i]);
        if (!model_.key_at(t, 0)) send_key(static_cast<uint32_t>(w), 0, false, SyncKey{});
    }
    pump();
}

void EditorSession::end_all_live() {
    while (!live_.empty()) end_live(live_.begin()->first);
}

int EditorSession::save(std::string* problem) {
    int result = 0;
    // The demo writes its copies of the tracks: they must hold the keys, not a control's value.
    end_all_live();
    auto fail = [&](const std::string& why) {
        if (problem && result == 0) *problem = why;
        result = -1;
    };
    if (make_directories(base_.c_str()) != 0) fail("cannot create " + base_);
    // One file that cannot be written does not keep the others from being saved.
    std::vector<int> not_saved;
    for (int t = 0; t < model_.track_count(); ++t) {
        std::string path = track_file(model_.track_name(t));
        if (path.empty()) continue;  // kept in memory only, see track_file
        // An unreadable file stays as it is until the author edits its track.
        if (!model_.track_changed(t) && access(path.c_str(), F_OK) == 0) continue;
        FileView& v = view(t);
        FileView disk = read_view(path);
        const std::string bytes = track_file_bytes(&model_.track(t));
        if (!(disk.readable && disk.bytes == bytes)) {
            if (v.known && !same_file(disk, v)) mark_changed_on_disk(t);
            if (v.conflict) {
                fail(path + " changed on disk since it was read: take the file's keys, or undo them, first");
                not_saved.push_back(t);
                continue;
            }
            if (write_track_file(path.c_str(), bytes) != 0) {
                fail("cannot write " + path);
                not_saved.push_back(t);
                continue;
            }
            disk = read_view(path);
        }
        v = disk;
    }
    model_.mark_saved(not_saved);
    if (model_.marks_changed()) {
        const std::string path = marks_file();
        const FileView disk = read_view(path);
        // The same rule as the tracks': a file someone else changed is not written over.
        // A file the editor never read is someone else's as much as one changed since.
        const bool unseen = marks_view.known ? !same_file(disk, marks_view) : disk.present;
        if (marks_conflict || unseen) {
            marks_conflict = true;
            fail(path + " changed on disk since it was read: take the file's marks first");
        } else if (write_track_file(path.c_str(), format_marks(model_.marks())) != 0) {
            fail("cannot write " + path);
        } else {
            marks_view = read_view(path);
            model_.mark_marks_saved();
        }
    }
    if (desk_.mappings_changed()) {
        const std::string path = mappings_file();
        const FileView disk = read_view(path);
        // Mappings are the author's too: one changed by someone else is not written over.
        if (mappings_view.known ? !same_file(disk, mappings_view) : disk.present) {
            fail(path + " changed on disk since it was read: the mappings were not saved");
        } else if (write_track_file(path.c_str(), format_mappings(desk_.mappings())) != 0) {
            fail("cannot write " + path);
        } else {
            mappings_view = read_view(path);
            desk_.mark_mappings_saved();
        }
    }
    // The demo writes the same files when they are in its folder, and two writers of one file
    // must not overlap: sent only now, and only once every file holds its track, so the demo
    // never writes what the editor kept from a file.
    if (result == 0) {
        SyncCommand c{};
        c.type = MSG_SAVE_ALL;
        link.send(c);
        pump();
    }
    return result;
}
