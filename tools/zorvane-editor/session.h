// zorvane-editor's session: the edit model, the track files and the demo's connection together.
// The demo asks for tracks by name; each is answered from the model, where a track first asked
// for is loaded from its file, so editing goes on from the saved show and a demo that restarts
// gets the edits of the last one. Every change of the model goes out to the demo, and while the
// demo plays the cursor follows the row it reports. The editor is the one writer of its track
// files: a file changed on disk by someone else is taken into a track without edits, and is
// never saved over while the track has edits of its own. The screen and the script runner both drive
// the editor through this class.
// Depends on: edit_model, editor_link, util/sync (track files), platform/files.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "control_desk.h"
#include "edit_model.h"
#include "editor_link.h"
#include "row_clock.h"

// A track name as every output line shows it: in double quotes, with '"', '\\' and bytes
// outside printable ASCII escaped, so no name can break a line or pass for another word.
std::string quote_name(const std::string& name);

class EditorSession {
public:
    // `base` is the folder prefix of the track files, as the demo's ("data/sync_tracker/").
    explicit EditorSession(std::string base, double bpm = SOUNDTRACK_BPM);
    // A demo that outlives the editor keeps the keys it was sent last: the track's own, never a
    // control's value. (Whoever listened to the events may be gone already.)
    ~EditorSession() {
        on_event = nullptr;
        end_all_live();
    }
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool listen(uint16_t port) { return link.listen(port); }
    uint16_t port() const { return link.port(); }
    EditModel& model() { return model_; }
    const EditModel& model() const { return model_; }
    const std::string& base() const { return base_; }
    // The controllers: their mappings are saved with the tracks.
    ControlDesk& desk() { return desk_; }
    const ControlDesk& desk() const { return desk_; }
    // Edits or mappings not saved yet.
    bool unsaved() const { return model_.unsaved() || desk_.mappings_changed(); }

    // Waits up to timeout_ms for the demo or for `extra_fd` (the terminal; -1 for none) and
    // handles whatever arrived. True when `extra_fd` has input.
    bool service(int timeout_ms, int extra_fd = -1);
    // Sends the model's changes to the demo; called after every edit.
    void send_changes();

    // The track of that name, added (from its file when there is one) if the model lacks it.
    int track(const std::string& name);
    // Adds every track file of the base folder, in name order, so the show can be browsed and
    // edited before a demo connects (a demo that asks for a track then gets the edits), and
    // reads the marks.
    void load_base_folder();
    // The marks of the base folder's marks file; while there is none, the soundtrack's
    // sections, which are written only once the author edits the marks and saves. Lines that
    // are no mark are reported and skipped.
    void load_marks();
    std::string marks_file() const { return base_ + MARKS_FILE_NAME; }
    std::string mappings_file() const { return base_ + MAPPINGS_FILE_NAME; }
    // The mappings file's mappings; a missing file is none, lines that are no mapping are
    // reported and skipped.
    void load_mappings();
    // The marks file's marks in place of the editor's, as one edit, after it changed on disk
    // under edited marks (until then saves leave it alone). False when it cannot be read.
    bool take_marks(std::string* problem = nullptr);
    bool marks_changed_on_disk() const { return marks_conflict; }

    // ---- live values: a control plays a track without touching its keys ----------------------

    // From now until end_live the demo shows `value` on the whole track: its copy of the track
    // holds that one key, whatever the row. The model, the undo history and the files never see
    // it, and the model's own changes of the track wait for end_live to reach the demo.
    void play_live(int track, float value);
    // The demo gets the track's keys back.
    void end_live(int track);
    void end_all_live();
    bool live(int track) const { return live_.count(track) != 0; }

    // The demo's row at that time, as the editor reckons it between the demo's row messages.
    double demo_row_at(std::chrono::steady_clock::time_point when) const { return row_clock.at(when); }

    // Moves the cursor's row and the demo there.
    void seek(int32_t row);
    void set_paused(bool paused);
    bool paused() const { return paused_; }

    // Writes every track that was edited since the last save, or has no file yet, and the marks
    // and the mappings when they were edited, each atomically (a file nobody edited keeps every byte); a file changed on disk since the
    // editor read it is not written (the track stays unsaved, see check_files). When every
    // file was written the demo is asked to save too, so a demo in another folder keeps the
    // same show. 0 when every file was written; -1 otherwise, `problem` naming the first that
    // was not.
    int save(std::string* problem = nullptr);
    // Looks at the track files again (service does so twice a second). A file changed on disk
    // since the editor read or wrote it goes into its track when the track has no edits since
    // the last save, and on to the demo ("reloaded"); a track with edits keeps them and is
    // marked changed on disk ("changed on disk"): saves leave its file alone until the author
    // takes the file's keys.
    void check_files();
    // The file's keys in place of the track's, as one edit: undo brings the track's own back,
    // and a save then writes them over the file, as the author has seen both. False when the
    // file cannot be read as a track, `problem` saying why.
    bool take_file(int track, std::string* problem = nullptr);
    // The track's file changed on disk while the track had edits.
    bool changed_on_disk(int track) const;
    int changed_on_disk_count() const;
    // The path of a track's file; empty for a name that cannot be a file name (empty, with '/',
    // NUL or a control character in it, or too long): such a track is never read or written.
    std::string track_file(const std::string& name) const;

    bool connected() const { return link.connected(); }
    // The connected demo took the place of another one.
    bool took_over() const { return took_over_; }
    // The demo's last reported row.
    int32_t demo_row() const { return demo_row_; }
    // Counts since the start, so a script can wait for the next one.
    int connections() const { return connections_; }
    int disconnections() const { return disconnections_; }
    // Whether the current connection has asked for that track.
    bool requested(const std::string& name) const;
    int requested_count() const { return static_cast<int>(wire_tracks.size()); }

    // One line for everything that happens on the connection ("connected", "connected (took
    // over from the previous demo)", "request "NAME" N", "row R", "disconnected REASON",
    // "refused REASON", "refused track name "NAME": REASON") and for unreadable track files.
    std::function<void(const std::string&)> on_event;

private:
    // A track's file as the editor last read or wrote it.
    struct FileView {
        bool known = false;  // false: the track did not come from session.track()
        bool present = false;
        bool readable = false;  // a regular file of a sane size
        std::string bytes;
        struct stat seen {};  // at the last look, to read the file only once it changed
        bool conflict = false;
    };
    static FileView read_view(const std::string& path);
    static bool same_file(const FileView& a, const FileView& b) {
        return a.present == b.present && a.readable == b.readable && a.bytes == b.bytes;
    }
    // The file at `path` when it holds something else than `v` was read from: stat first, the
    // bytes only when that moved. A file back to those very bytes (a checkout undone) only
    // updates what `v` has seen and clears `conflict`.
    static std::optional<FileView> look_again(FileView& v, const std::string& path, bool& conflict);
    FileView& view(int track);
    // Said once: the track's file changed under its edits.
    void mark_changed_on_disk(int track);
    void pump();
    void handle(const LinkEvent& event);
    void send_key(uint32_t wire_index, int32_t row, bool present, const SyncKey& key);
    void say(const std::string& line) {
        if (on_event) on_event(line);
    }

    std::string base_;
    EditModel model_;
    EditorLink link;
    // The model's track for each index the demo uses, in its request order.
    std::vector<int> wire_tracks;
    bool paused_ = false;
    bool took_over_ = false;
    int32_t demo_row_ = 0;
    int connections_ = 0, disconnections_ = 0;
    bool pumping = false;
    std::vector<FileView> files;  // by the model's track index
    FileView marks_view;          // the marks file as last read or written
    FileView mappings_view;       // the mappings file likewise
    bool marks_conflict = false;
    void check_marks_file();
    std::chrono::steady_clock::time_point next_file_check{};
    RowClock row_clock;
    struct Live {
        float value;
        bool shown;  // the connected demo holds the live key in place of the track's keys
    };
    std::map<int, Live> live_;
    void show_live(int track, Live& l);
    // Last: it plays through the members above.
    ControlDesk desk_;
};
