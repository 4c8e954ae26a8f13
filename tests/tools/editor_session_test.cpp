// zorvane-editor's session against the engine's own editor-mode client in the same process,
// and against raw peers that misbehave; and the script runner.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net.h"
#include "script.h"
#include "session.h"
#include "in_process_demo.h"
#include "test_support.h"
#include "util/sync/sync.h"

namespace {

// Fixture shared by the session tests: each test gets a fresh temporary folder and an
// EditorSession whose track files live in its "tracks" subfolder. The session records every event
// line except cursor-row reports into `events`, which `saw` then searches.
class EditorSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests never collide over one; peers and
        // demos find it through editor.port(). A failed ASSERT here ends the test before it runs.
        ASSERT_TRUE(editor.listen(0));
        editor.on_event = [this](const std::string& line) {
            // Row reports arrive on every demo poll and would swamp the list, so they are dropped.
            // A line shorter than four characters compares unequal and is kept.
            if (line.compare(0, 4, "row ") != 0) events.push_back(line);
        };
    }
    // Exact-match linear search over all events so far; order and repeats do not matter, so a test
    // only proves an event happened at least once.
    bool saw(const std::string& event) const {
        for (const std::string& e : events)
            if (e == event) return true;
        return false;
    }
    // Tracks registered on the demo's device here are the ones the tests then wait for the editor
    // to see as requested.
    SyncTrack* demo_track(Demo& demo, const char* name) { return find_or_add_track(demo.device, name, 0.0f); }
    // Pumps editor and demo in turns until the demo's link reports up; false if that never happens
    // within serve's round limit.
    bool connect(Demo& demo) {
        return serve(editor, demo, [&] { return demo.device->link == SYNC_LINK_UP; });
    }

    // Declared before `editor` because members are built in declaration order: the session's
    // constructor reads folder.path, which must already exist.
    TempFolder folder;
    EditorSession editor{folder.path + "/tracks"};
    std::vector<std::string> events;
};

// alpha's file is written before any demo connects, so the editor answers alpha's request from it;
// beta has no file and is answered with no keys.
TEST_F(EditorSessionTest, AnswersFromTheTrackFilesAndSendsEveryEditPauseSeekAndSave) {
    // save_track_file does not create the folder, so the tracks folder must exist first.
    make_directories((folder.path + "/tracks/").c_str());
    // A zeroed track on the stack; insert_key allocates its keys array, which is released with
    // free once the file is written.
    SyncTrack saved{nullptr, nullptr, 0};
    insert_key(&saved, SyncKey{0, 1.5f, INTERP_LINEAR});
    insert_key(&saved, SyncKey{32, 4.0f, INTERP_HOLD});
    // The file name is the folder, an underscore, the track name and ".track", the same pattern
    // track_file is checked against further down.
    ASSERT_EQ(save_track_file((folder.path + "/tracks/_alpha.track").c_str(), &saved), 0);
    free(saved.keys);

    Demo demo(folder.path + "/demo/");
    ASSERT_TRUE(connect(demo));
    SyncTrack* alpha = demo_track(demo, "alpha");
    SyncTrack* beta = demo_track(demo, "beta");
    ASSERT_TRUE(alpha && beta);
    // Waits for two things at once: alpha's two keys landing on the demo, and beta's request
    // reaching the editor.
    ASSERT_TRUE(serve(editor, demo, [&] { return alpha->key_count == 2 && editor.requested("beta"); }));
    EXPECT_EQ(keys_of(alpha), "0:1.5:1 32:4:0");
    // Each request event carries the track name and the number of keys answered: 2 from alpha's
    // file, 0 for beta.
    EXPECT_TRUE(saw("request \"alpha\" 2"));
    EXPECT_TRUE(saw("request \"beta\" 0"));

    // While the demo plays, the cursor follows its row.
    ASSERT_TRUE(serve(editor, demo, [&] { return editor.model().cursor_row() == 12; }, 12));

    // Edits to the model are only recorded here; nothing reaches the demo until send_changes.
    EditModel& m = editor.model();
    m.set_key(m.find_track("beta"), 8, -1.0f, INTERP_LINEAR);
    m.delete_key(m.find_track("alpha"), 32);
    m.cycle_interpolation(m.find_track("alpha"), 0);
    // Sends every pending model edit to the demo in one go; without this call the serve below
    // would run out of rounds.
    editor.send_changes();
    // alpha's row-0 key was written as linear, shown as ":1" above; one cycle of its interpolation
    // makes it 2, and the deleted row-32 key leaves one key.
    ASSERT_TRUE(serve(editor, demo, [&] { return alpha->key_count == 1 && alpha->keys[0].interpolation == 2; }));
    EXPECT_EQ(keys_of(beta), "8:-1:1");  // the demo's own default key went with the first key

    // Pause and seek are sent to the demo, whose callbacks log them into demo.seen in the order
    // they arrive.
    editor.set_paused(true);
    editor.seek(64);
    // Paused, the cursor stays where the author put it whatever the demo says.
    ASSERT_TRUE(serve(editor, demo, [&] { return demo.seen.size() == 2; }, 70));
    EXPECT_EQ(demo.seen, (std::vector<std::string>{"pause 1", "seek 64"}));
    EXPECT_EQ(m.cursor_row(), 64);

    // The edits above make the model unsaved; a successful save (0) clears that and is also
    // reported to the demo.
    EXPECT_TRUE(m.unsaved());
    ASSERT_EQ(editor.save(), 0);
    EXPECT_FALSE(m.unsaved());
    ASSERT_TRUE(serve(editor, demo, [&] { return demo.seen.size() == 3; }));
    EXPECT_EQ(demo.seen.back(), "save 0");
    // Exact file contents, each string given an explicit 13-byte length so its embedded zero bytes
    // are kept; any change to the on-disk format fails here.
    EXPECT_EQ(file_bytes(folder.path + "/tracks/_alpha.track"),
              std::string("\1\0\0\0" "\0\0\0\0" "\0\0\xc0\x3f" "\2", 13));
    EXPECT_EQ(file_bytes(folder.path + "/tracks/_beta.track"),
              std::string("\1\0\0\0" "\x08\0\0\0" "\0\0\x80\xbf" "\1", 13));
}

// Two demos in turn: the first asks for a then b, the second asks for b then a, so the same track
// has a different index on each side.
TEST_F(EditorSessionTest, ARestartedDemoGetsTheEditsUnderItsOwnRequestOrder) {
    {
        // Scoped, so `first` is destroyed at the closing brace, closing its socket and cutting the
        // connection.
        Demo first(folder.path + "/demo/");
        ASSERT_TRUE(connect(first));
        demo_track(first, "a");
        demo_track(first, "b");
        ASSERT_TRUE(serve(editor, first, [&] { return editor.requested("b"); }));
        editor.model().set_key(editor.model().find_track("b"), 4, 7.0f, INTERP_HOLD);
        editor.send_changes();
        // In the first demo b was registered second, so it sits at index 1 of the device's tracks.
        ASSERT_TRUE(serve(editor, first, [&] { return first.device->tracks[1]->keys[0].row == 4; }));
    }
    // No demo is left, so only the editor is pumped until it notices the closed connection.
    ASSERT_TRUE(serve(editor, [&] { return editor.disconnections() == 1; }));
    EXPECT_FALSE(editor.connected());

    // This demo names b first: b is its track 0, and the edit must arrive there.
    Demo second(folder.path + "/demo2/");
    ASSERT_TRUE(connect(second));
    SyncTrack* b = demo_track(second, "b");
    SyncTrack* a = demo_track(second, "a");
    // Only the edit itself is waited for, not a re-send command: the editor replays it on the new
    // demo's request for b.
    ASSERT_TRUE(serve(editor, second, [&] { return b->keys[0].row == 4; }));
    EXPECT_EQ(keys_of(b), "4:7:0");
    // a has no edit, so it keeps the demo's own single default key.
    EXPECT_EQ(keys_of(a), "0:0:0");
    // Both demos are counted, and the model still holds two tracks rather than a second copy of a
    // and b.
    EXPECT_EQ(editor.connections(), 2);
    EXPECT_EQ(editor.model().track_count(), 2);
}

// A raw peer: connects, sends `bytes`, and reports whether the editor then closed it.
struct RawPeer {
    // Connects to the loopback address and sends `bytes` straight away; an empty string sends
    // nothing, which acts as a connection that never greets.
    RawPeer(uint16_t port, const std::string& bytes) : socket(net_connect("127.0.0.1", port)) {
        net_send_all(socket, bytes.data(), bytes.size());
    }
    ~RawPeer() { net_close(socket); }
    // Reads and discards whatever arrives, such as the editor's greeting, until recv returns 0 or
    // an error, which counts as closed; two seconds with nothing readable gives false.
    bool closed_by_editor() {
        char buffer[256];
        while (net_wait_readable(socket, 2000) == 1) {
            long got = net_recv(socket, buffer, sizeof buffer);
            if (got <= 0) return true;
        }
        return false;
    }
    int socket;
};

// Built with its explicit length so any zero bytes in the greeting are kept.
std::string greeting() { return std::string(SYNC_CLIENT_GREETING, SYNC_CLIENT_GREETING_LENGTH); }

TEST_F(EditorSessionTest, APeerThatMisbehavesLosesItsConnectionAndNothingElse) {
    // Edits made before any peer connects; the end of the test checks they survive every bad peer.
    editor.model().add_track("kept", {{0, 3.0f, INTERP_HOLD}});
    editor.model().set_key(0, 8, 4.0f, INTERP_HOLD);
    // Each case pairs what a peer sends with the exact event the editor must log before closing
    // it.
    const struct {
        std::string bytes, event;
    } cases[] = {
        {"hello, synctrackeR!", "refused bad greeting"},
        {greeting() + "\x7f", "disconnected unknown command 7f"},
        // What only the editor may send.
        {greeting() + std::string("\0\0\0\0\x09\0\0\0\x01\0\0\0\0\0", 14), "disconnected unknown command 00"},
        {greeting() + std::string("\x02\xff\xff\xff\xff", 5), "disconnected track name longer than 1024 bytes"},
        {greeting() + std::string("\x02\0\0\x04\x01", 5), "disconnected track name longer than 1024 bytes"},
    };
    // Peers are tried one at a time; each is destroyed at the end of its iteration, before the
    // next one connects.
    for (const auto& c : cases) {
        // Labels any failure inside this iteration with the expected event, so the failing case is
        // named.
        SCOPED_TRACE(c.event);
        RawPeer peer(editor.port(), c.bytes);
        ASSERT_TRUE(serve(editor, [&] { return saw(c.event); }));
        EXPECT_TRUE(peer.closed_by_editor());
        // A refused or dropped peer never leaves the editor counting itself connected.
        EXPECT_FALSE(editor.connected());
    }
    // The editor still listens, and its edits are intact.
    Demo demo(folder.path + "/demo/");
    ASSERT_TRUE(connect(demo));
    SyncTrack* kept = demo_track(demo, "kept");
    // The demo gets kept's row-0 key from add_track and the row-8 key from set_key, so 2 keys.
    ASSERT_TRUE(serve(editor, demo, [&] { return kept->key_count == 2; }));
    EXPECT_EQ(keys_of(kept), "0:3:0 8:4:0");
}

TEST_F(EditorSessionTest, MessagesSplitAcrossSegmentsAreWaitedFor) {
    // Only the first 7 bytes of the greeting go out, so the editor holds a partial greeting.
    RawPeer peer(editor.port(), greeting().substr(0, 7));
    // A done that is true at once gives exactly one service round, enough for the editor to accept
    // the connection.
    ASSERT_TRUE(serve(editor, [&] { return true; }));
    // A partial greeting does not yet make a connection.
    EXPECT_FALSE(editor.connected());
    // The remainder of the greeting followed by two whole messages, 13 bytes in all; the checks
    // below expect a request for "abc" and a demo row of 258.
    std::string rest = greeting().substr(7) + std::string("\x02\0\0\0\x03" "abc" "\x03\0\0\x01\x02", 13);
    // One byte per send with a service call after each, so every message reaches the editor in
    // pieces it must wait out.
    for (char byte : rest) {
        ASSERT_TRUE(net_send_all(peer.socket, &byte, 1));
        editor.service(5);
    }
    ASSERT_TRUE(serve(editor, [&] { return editor.demo_row() == 258; }));
    EXPECT_TRUE(editor.connected());
    EXPECT_TRUE(editor.requested("abc"));
    EXPECT_EQ(editor.model().cursor_row(), 258);
    // The editor's greeting came back once the whole of the demo's had arrived.
    char answer[SYNC_EDITOR_GREETING_LENGTH];
    // MSG_WAITALL makes recv block until the whole greeting has been read, not just the first
    // segment.
    ASSERT_EQ(recv(peer.socket, answer, sizeof answer, MSG_WAITALL), static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(std::string(answer, sizeof answer), SYNC_EDITOR_GREETING);
}

// Only a newcomer that greets as a demo does may take the demo's place: a port scan, a stray
// tool or a burst of connections never cuts the working demo off.
TEST_F(EditorSessionTest, StrangersNeverReplaceTheDemoAndAGreetingDemoTakesOver) {
    // A demo is linked and has requested t before any stranger appears.
    Demo demo(folder.path + "/demo/");
    ASSERT_TRUE(connect(demo));
    SyncTrack* t = demo_track(demo, "t");
    ASSERT_TRUE(serve(editor, demo, [&] { return editor.requested("t"); }));
    {
        // One stranger never sends anything; the other sends text that is not a greeting.
        RawPeer silent(editor.port(), "");
        RawPeer wrong(editor.port(), "GET / HTTP/1.0\r\n\r\n");
        // Fifty quick connections, every odd one sending a single byte; service(0) after each lets
        // the editor accept them without waiting.
        std::vector<std::unique_ptr<RawPeer>> burst;
        for (int i = 0; i < 50; ++i) {
            burst.push_back(std::make_unique<RawPeer>(editor.port(), i % 2 ? "x" : ""));
            editor.service(0);
        }
        // Clearing the vector closes all fifty sockets, including the ones that never sent a byte.
        burst.clear();
        ASSERT_TRUE(serve(editor, demo, [&] { return saw("refused bad greeting"); }));
        EXPECT_TRUE(wrong.closed_by_editor());
    }
    // The silent peer is only closed at the end of the scope above, so its refusal is awaited
    // here.
    ASSERT_TRUE(serve(editor, demo, [&] { return saw("refused closed before its greeting"); }));
    // Still the one original connection: no stranger was counted or replaced the demo.
    EXPECT_TRUE(editor.connected());
    EXPECT_EQ(editor.connections(), 1);
    editor.model().set_key(editor.model().find_track("t"), 8, 3.0f, INTERP_HOLD);
    editor.send_changes();
    // The working demo still receives edits after all the strangers.
    ASSERT_TRUE(serve(editor, demo, [&] { return t->keys[0].row == 8; }));

    Demo second(folder.path + "/demo2/");
    // A second demo that does greet replaces the first; connections becomes 2.
    ASSERT_TRUE(serve(editor, second, [&] { return second.device->link == SYNC_LINK_UP && editor.connections() == 2; }));
    EXPECT_TRUE(saw("disconnected replaced by a new demo"));
    EXPECT_TRUE(saw("connected (took over from the previous demo)"));
    EXPECT_TRUE(editor.took_over());
}

// A name from the demo's side that could break a line or a file name is refused alone.
TEST_F(EditorSessionTest, TrackNamesWithControlCharactersAreRefusedAndTheRestAnswered) {
    Demo demo(folder.path + "/demo/");
    ASSERT_TRUE(connect(demo));
    // A name with a newline, then a 600-character name, then an ordinary one.
    demo_track(demo, "bad\nsave 0");
    demo_track(demo, std::string(600, 'n').c_str());
    SyncTrack* good = demo_track(demo, "good");
    // The editor holds a key for good before the demo asks, so good's request is answered with it.
    editor.model().add_track("good", {{4, 2.0f, INTERP_HOLD}});
    ASSERT_TRUE(serve(editor, demo, [&] { return good->keys[0].row == 4; }));
    // The refused name is logged with the newline escaped, so the event stays one line.
    EXPECT_TRUE(saw("refused track name \"bad\\x0asave 0\": a control character in the name"));
    // A count of 1 shows neither the newline name nor the 600-character one entered the model.
    EXPECT_EQ(editor.model().track_count(), 1);  // no file could be called that either
    EXPECT_EQ(editor.model().find_track("bad\nsave 0"), -1);
    editor.model().set_key(editor.model().find_track("good"), 8, 1.0f, INTERP_HOLD);
    // The refused names leave nothing behind for save to trip over.
    EXPECT_EQ(editor.save(), 0);
}

// An unedited session leaves every file as it was, byte for byte, even one it cannot read; an
// edited one writes only the tracks edited; the folder's tracks are there before any demo.
TEST_F(EditorSessionTest, ASaveWritesOnlyEditedTracksAndTheFolderIsBrowsableOffline) {
    make_directories((folder.path + "/tracks/").c_str());
    const std::string dir = folder.path + "/tracks/";
    // 22 bytes written with explicit length so the zero bytes are kept.
    std::ofstream(dir + "_b.track", std::ios::binary) << std::string("\x02\0\0\0\x08\0\0\0\0\0\x80\x3f\0"
                                                                     "\0\0\0\0\0\0\0\0\0", 22);  // rows out of order
    std::ofstream(dir + "_a.track", std::ios::binary) << std::string("\x01\0\0\0\x01", 5);  // cut short
    std::ofstream(dir + "_c.track", std::ios::binary) << std::string("\0\0\0\0", 4);
    // Reads every track file in the folder without any demo, so the tracks can be browsed offline.
    editor.load_base_folder();
    // All three files become tracks, including the cut-short one, with a at index 0.
    ASSERT_EQ(editor.model().track_count(), 3);
    EXPECT_EQ(editor.model().track_name(0), "a");
    // Track 1, b, is loaded with both its keys.
    EXPECT_EQ(editor.model().track(1).key_count, 2);
    // Snapshots taken before saving, to show that a save without edits rewrites nothing.
    const std::string b = file_bytes(dir + "_b.track"), a = file_bytes(dir + "_a.track");
    ASSERT_EQ(editor.save(), 0);
    EXPECT_EQ(file_bytes(dir + "_a.track"), a);
    EXPECT_EQ(file_bytes(dir + "_b.track"), b);
    // Track 2 is c; the edit has no demo to go to yet.
    editor.model().set_key(2, 16, 1.0f, INTERP_HOLD);  // offline: sent when a demo asks for c
    ASSERT_EQ(editor.save(), 0);
    EXPECT_EQ(file_bytes(dir + "_b.track"), b);
    // Only the edited track c is written, now 13 bytes; b stays as it was.
    EXPECT_EQ(file_bytes(dir + "_c.track").size(), 13u);

    Demo demo(folder.path + "/demo/");
    ASSERT_TRUE(connect(demo));
    SyncTrack* c = demo_track(demo, "c");
    // c's key reaches the demo as soon as the demo requests c.
    ASSERT_TRUE(serve(editor, demo, [&] { return c->keys[0].row == 16; }));
}

// track_file returns an empty string for names that climb out of the folder, contain a NUL or are
// empty.
TEST_F(EditorSessionTest, TrackNamesNeverLeadOutOfTheFolder) {
    EXPECT_EQ(editor.track_file("a"), folder.path + "/tracks/_a.track");
    EXPECT_EQ(editor.track_file("../../x"), "");
    EXPECT_EQ(editor.track_file(std::string("a\0b", 3)), "");
    EXPECT_EQ(editor.track_file(""), "");
    // track still gives an index for such a name, and the edit is allowed.
    int t = editor.track("../escape");
    editor.model().set_key(t, 0, 1.0f, INTERP_HOLD);
    // Save still returns 0 but writes no file for it, neither outside the folder nor under "_..".
    EXPECT_EQ(editor.save(), 0);
    EXPECT_NE(access((folder.path + "/tracks").c_str(), F_OK), -1);
    EXPECT_EQ(access((folder.path + "/escape.track").c_str(), F_OK), -1);
    EXPECT_EQ(access((folder.path + "/tracks/_../escape.track").c_str(), F_OK), -1);
}

TEST_F(EditorSessionTest, AnUnreadableTrackFileIsReportedAndTheTrackStartsEmpty) {
    make_directories((folder.path + "/tracks/").c_str());
    std::ofstream(folder.path + "/tracks/_short.track", std::ios::binary) << std::string("\x02\0\0\0\x01", 5);
    // Reading a 5-byte file fails, so the track starts with no keys and the failure is logged with
    // its path.
    int t = editor.track("short");
    EXPECT_EQ(editor.model().track(t).key_count, 0);
    EXPECT_TRUE(saw("unreadable \"" + folder.path + "/tracks/_short.track\""));
}

// The editor and the demo share one folder, as in the authoring loop. Files change only when
// the author saves: not when the author throws edits away, and never over a file someone else
// changed since it was read; such a change reaches a track without edits and the demo.
TEST_F(EditorSessionTest, TrackFilesChangeOnlyWhenTheAuthorSavesAndOutsideEditsAreKept) {
    const std::string dir = folder.path + "/tracks/";
    make_directories(dir.c_str());
    // An ASSERT inside a lambda returns from the lambda only, not from the test, so a failed write
    // does not stop the test here.
    auto write_keys = [&](const std::string& name, std::initializer_list<SyncKey> keys) {
        SyncTrack t{nullptr, nullptr, 0};
        for (const SyncKey& k : keys) insert_key(&t, k);
        ASSERT_EQ(save_track_file((dir + "_" + name + ".track").c_str(), &t), 0);
        free(t.keys);
    };
    write_keys("a", {{0, 1.0f, INTERP_HOLD}});
    write_keys("b", {{0, 2.0f, INTERP_HOLD}});
    // Both files are read before any demo, so the editor knows each file's contents as it read
    // them.
    editor.load_base_folder();
    EditModel& m = editor.model();
    const int a = m.find_track("a"), b = m.find_track("b");
    {
        // The demo uses the editor's own tracks folder, so both read and write the same files.
        Demo demo(dir);
        ASSERT_TRUE(connect(demo));
        SyncTrack* demo_a = demo_track(demo, "a");
        SyncTrack* demo_b = demo_track(demo, "b");
        // Waits until b's value from its file has reached the demo.
        ASSERT_TRUE(serve(editor, demo, [&] { return editor.requested("b") && demo_b->keys[0].value == 2.0f; }));

        // Someone else rewrites both files; a has edits by then, b has none.
        m.set_key(a, 8, 5.0f, INTERP_HOLD);
        // a's edit is sent to the demo before its file is rewritten behind the editor's back.
        editor.send_changes();
        write_keys("a", {{0, 7.0f, INTERP_LINEAR}});
        write_keys("b", {{0, 9.0f, INTERP_HOLD}});
        const std::string outside_a = file_bytes(dir + "_a.track");
        // b had no edits, so its new value flows through to the demo; a had edits, so it is only
        // flagged as changed on disk.
        ASSERT_TRUE(serve(editor, demo, [&] { return demo_b->keys[0].value == 9.0f && editor.changed_on_disk(a); }));
        EXPECT_TRUE(saw("reloaded \"b\": changed on disk"));
        // The reload of b does not count as an edit by the author.
        EXPECT_FALSE(m.track_changed(b));
        // The demo keeps the editor's keys for a, not the 7.0 now on disk.
        EXPECT_EQ(keys_of(demo_a), "0:1:0 8:5:0");

        // Neither the editor's save nor the demo's (there is no save command) writes over it.
        EXPECT_EQ(editor.save(), -1);
        EXPECT_TRUE(m.unsaved());
        EXPECT_EQ(file_bytes(dir + "_a.track"), outside_a);
        // The demo's exit save returns 0 yet does not write a either.
        EXPECT_EQ(save_sync_tracks_at_exit(demo.device), 0);
        EXPECT_EQ(file_bytes(dir + "_a.track"), outside_a);

        // Taking the file's keys is one edit: undo brings the author's back, and then the
        // author, having seen both, may save them.
        ASSERT_TRUE(editor.take_file(a));
        EXPECT_FALSE(editor.changed_on_disk(a));
        // The file's key was written as linear, hence ":1".
        ASSERT_TRUE(serve(editor, demo, [&] { return keys_of(demo_a) == "0:7:1"; }));
        // Undo brings the author's keys back; send_changes is needed to push them to the demo
        // again.
        ASSERT_TRUE(m.undo());
        editor.send_changes();
        EXPECT_EQ(editor.save(), 0);
        EXPECT_FALSE(m.unsaved());
        EXPECT_EQ(keys_of(&m.track(a)), "0:1:0 8:5:0");
        SyncTrack saved{nullptr, nullptr, 0};
        // The file is read back with plain stdio functions to confirm the saved keys.
        SyncFileIo io{fopen, fread, fclose};
        FILE* f = fopen((dir + "_a.track").c_str(), "rb");
        ASSERT_EQ(read_track_keys(f, &io, &saved), 0);
        fclose(f);
        EXPECT_EQ(keys_of(&saved), "0:1:0 8:5:0");
        free(saved.keys);
        // This demo saw no pause or seek, so the save is the first entry in its log.
        ASSERT_TRUE(serve(editor, demo, [&] { return demo.seen.size() == 1; }));
        EXPECT_EQ(demo.seen.back(), "save 0");

        // An edit the author then throws away (quit without saving) never reaches a file, in
        // this run's end or in a later demo's.
        m.set_key(b, 16, -3.0f, INTERP_HOLD);
        // b's unsaved edit reaches the demo as a second key.
        editor.send_changes();
        ASSERT_TRUE(serve(editor, demo, [&] { return demo_b->key_count == 2; }));
        const std::string before_b = file_bytes(dir + "_b.track");
        testing::internal::CaptureStderr();
        EXPECT_EQ(save_sync_tracks_at_exit(demo.device), 0);
        // The exit save returns 0 but names b's file as not saved on stderr and leaves its bytes
        // unchanged.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Not saved: " + dir + "_b.track\n"), std::string::npos);
        EXPECT_EQ(file_bytes(dir + "_b.track"), before_b);
    }
    // Leaving the scope destroyed the demo, so the editor sees one disconnection.
    ASSERT_TRUE(serve(editor, [&] { return editor.disconnections() == 1; }));
    Demo restarted(dir);
    ASSERT_TRUE(connect(restarted));
    SyncTrack* again_b = demo_track(restarted, "b");
    // The restarted demo is sent b's edit again, because the model still holds it.
    ASSERT_TRUE(serve(editor, restarted, [&] { return again_b->key_count == 2; }));
    const std::string before_b = file_bytes(dir + "_b.track");
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_sync_tracks_at_exit(restarted.device), 0);
    // Ends the capture started above; the text itself is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_bytes(dir + "_b.track"), before_b);
}

// ---- scripts --------------------------------------------------------------------------------

std::string parse_error(const std::string& text) {
    std::vector<ScriptAction> actions;
    std::string error;
    // An empty string means the text parsed; otherwise the parser's message.
    return parse_script(text, actions, error) ? "" : error;
}

TEST(EditorScript, EveryLineMustBeAnActionAndTheFirstBadOneIsNamed) {
    std::vector<ScriptAction> actions;
    std::string error;
    ASSERT_TRUE(parse_script("# comment\n\nset a 16 2.25 smooth\ndelete a 16\nseek 64\npause 1\nsave\n"
                             "wait 0.5\nawait connected\nawait disconnected\nawait request a\nquit\n",
                             actions, error))
        << error;
    // Twelve lines, one a comment and one blank, give ten actions.
    ASSERT_EQ(actions.size(), 10u);
    EXPECT_EQ(actions[0].type, ScriptAction::SET);
    EXPECT_EQ(actions[0].interpolation, INTERP_SMOOTHSTEP);
    EXPECT_EQ(actions[0].value, 2.25f);
    // Line numbers count from 1 and include the comment and blank lines.
    EXPECT_EQ(actions[0].line, 3);
    // Action 8 is "await request a", which carries the track name.
    EXPECT_EQ(actions[8].track, "a");

    EXPECT_EQ(parse_error("seek 1\nset a 1 2 cubic\n"),
              "line 2: interpolation 'cubic' is not hold, linear, smooth, ramp or 0..3");
    EXPECT_EQ(parse_error("seek -1"), "line 1: expected 'seek ROW'");
    EXPECT_EQ(parse_error("set a 1 nan 0"), "line 1: value 'nan' is not a number");
    // 1e39 is beyond the range of a float, so it is refused like nan.
    EXPECT_EQ(parse_error("set a 1 1e39 0"), "line 1: value '1e39' is not a number");
    EXPECT_EQ(parse_error("pause 2"), "line 1: expected 'pause 0' or 'pause 1'");
    EXPECT_EQ(parse_error("delete a"), "line 1: expected 'delete TRACK ROW'");
    EXPECT_EQ(parse_error("wait -1"), "line 1: expected 'wait SECONDS'");
    EXPECT_EQ(parse_error("await tea"), "line 1: expected 'await connected', 'await disconnected' or 'await request TRACK'");
    EXPECT_EQ(parse_error("jump 3"), "line 1: unknown action 'jump'");
    // The row given second must lie between the first row and the 16777216 limit, so 4 after 8 is
    // refused.
    EXPECT_EQ(parse_error("move 8 4 1"), "line 1: row '4' is not 8..16777216");
    EXPECT_EQ(parse_error("stretch 0 8 0"), "line 1: factor '0' is not a number above 0");
    EXPECT_EQ(parse_error("insert 0 0"), "line 1: count '0' is not 1..16777216");
    EXPECT_EQ(parse_error("interp 0 8 cubic a"), "line 1: interpolation 'cubic' is not hold, linear, smooth, ramp or 0..3");
    EXPECT_EQ(parse_error("mark 8"), "line 1: expected 'mark ROW LABEL'");
    EXPECT_EQ(parse_error("undo 2"), "line 1: 'undo' takes nothing");
    EXPECT_EQ(parse_error("map a /x 0 1 2 3"), "line 1: expected MIN MAX after the control");
    EXPECT_EQ(parse_error("map a midi 17 cc 7"), "line 1: bad MIDI channel '17' (1..16)");
    // Only the start of the message is checked; what follows the colon is not pinned down here.
    EXPECT_EQ(parse_error("map a/b /x").compare(0, 25, "line 1: track name 'a/b':"), 0);
    EXPECT_EQ(parse_error("record maybe"), "line 1: expected 'record on [TRACK...]' or 'record off'");
    EXPECT_EQ(parse_error("tolerance a -1"), "line 1: expected 'tolerance TRACK VALUE' (0 or more)");
}

// Parses and runs a script, returning everything it printed; `status` receives run_script's
// result. A parse failure is recorded but the run still goes ahead.
std::string run(EditorSession& session, const std::string& text, int& status) {
    std::vector<ScriptAction> actions;
    std::string error;
    EXPECT_TRUE(parse_script(text, actions, error)) << error;
    // tmpfile gives an unnamed file that disappears when closed.
    FILE* out = tmpfile();
    status = run_script(session, actions, out);
    // Rewinds to the start, since the run left the position at the end.
    rewind(out);
    std::string printed;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) printed += buffer;
    fclose(out);
    return printed;
}

TEST(EditorScript, RunsItsActionsWithoutADemoAndStopsAtQuit) {
    TempFolder folder;
    EditorSession session(folder.path + "/tracks");
    int status = -1;
    // quit stops the run, so the final save never happens and the unsaved row-0 key is reported as
    // "quit unsaved".
    EXPECT_EQ(run(session, "set a 16 2.25 2\nset a 8 -1 hold\ndelete a 16\nsave\nset a 0 1 1\nquit\nsave\n", status),
              "set \"a\" 16 2.25 smooth\nset \"a\" 8 -1 hold\ndelete \"a\" 16\nsave 0\nset \"a\" 0 1 linear\nquit unsaved\n");
    EXPECT_EQ(status, 0);
    // The file holds only what the save wrote: the row-8 key, since row 16 had been deleted.
    EXPECT_EQ(file_bytes(folder.path + "/tracks/_a.track"), std::string("\1\0\0\0" "\x08\0\0\0" "\0\0\x80\xbf" "\0", 13));
}

// What a saved show holds, read back by a session of its own, as a demo would read it.
std::string saved_keys(const std::string& base) {
    // A separate session reads the folder afresh, so the result reflects only the files on disk.
    EditorSession reader(base);
    reader.load_base_folder();
    std::string out;
    for (int t = 0; t < reader.model().track_count(); ++t)
        out += reader.model().track_name(t) + "=" + keys_of(&reader.model().track(t)) + "\n";
    return out;
}

TEST(EditorScript, ReTimingActionsPrintALineEachAndTheFilesHoldWhatTheyDid) {
    TempFolder folder;
    const std::string base = folder.path + "/tracks/";
    EditorSession session(base);
    int status = -1;
    // Sets up a and b and saves them, so the next run starts from saved files.
    run(session, "set a 0 1 hold\nset a 8 2 hold\nset a 16 3 hold\nset b 4 5 linear\nsave\n", status);
    EXPECT_EQ(run(session,
                  "insert 8 8\nremove 0 4 b\nmove 16 16 -16 a\nstretch 0 24 0.5\ninterp 0 12 smooth b\n"
                  "undo\nredo\nmove 0 0 -1\nsave\n",
                  status),
              "insert 8 8\nremove 0 4 \"b\"\nmove 16 16 -16 \"a\" merged 1\nstretch 0 24 0.5\ninterp 0 12 smooth \"b\"\n"
              "undo\nredo\nmove -1 keys would move outside rows 0..16777216\nsave 0\nquit\n");
    // One refused action makes the run's status 1 even though the others succeeded.
    EXPECT_EQ(status, 1);  // the refused move
    // a: 0 8 16 -> insert: 0 16 24 -> 16 onto 0 (the later wins) -> halved: 0 12.
    // b: 4 -> rows 0..3 removed: 0, made smooth.
    EXPECT_EQ(saved_keys(base), "a=0:2:0 12:3:0\nb=0:5:2\n");
    // Five undos take back the five re-timings (the refused move was none).
    EXPECT_EQ(run(session, "undo\nundo\nundo\nundo\nundo\nsave\nredo\nundo\nsave\n", status),
              "undo\nundo\nundo\nundo\nundo\nsave 0\nredo\nundo\nsave 0\nquit\n");
    EXPECT_EQ(saved_keys(base), "a=0:1:0 8:2:0 16:3:0\nb=4:5:1\n");
}

TEST(EditorScript, MarksReachTheirFileOnlyWhenEditedAndNeverOverOneChangedOnDisk) {
    TempFolder folder;
    const std::string base = folder.path + "/tracks/";
    EditorSession session(base);
    std::vector<std::string> events;
    // Events are collected so the marks-file warning can be checked later.
    session.on_event = [&](const std::string& line) { events.push_back(line); };
    session.load_base_folder();
    // Six marks exist after loading even though no marks file is present yet.
    ASSERT_EQ(session.model().marks().size(), 6u);  // the sections, offered
    int status = -1;
    run(session, "set a 0 1 hold\nsave\n", status);
    // Only a track was edited, so no marks file is written.
    EXPECT_EQ(access((base + "marks.txt").c_str(), F_OK), -1);
    // The five unmarks leave "intro" at 0 and the new mark at 64; inserting 32 rows at 0 moves
    // them to 32 and 96. The label keeps its two spaces.
    EXPECT_EQ(run(session, "mark 64 the  drop\nunmark 512\nunmark 1024\nunmark 1536\nunmark 2048\nunmark 2560\ninsert 0 32\nsave\n", status),
              "mark 64 \"the  drop\"\nunmark 512\nunmark 1024\nunmark 1536\nunmark 2048\nunmark 2560\ninsert 0 32\nsave 0\nquit\n");
    EXPECT_EQ(file_bytes(base + "marks.txt"), "32 intro\n96 the  drop\n");

    // Someone else's marks: a new session reads them, a bad line named and skipped.
    std::ofstream(base + "marks.txt", std::ios::binary) << "# ours\n0 start\nbar 5 nonsense\n64 drop\n";
    EditorSession other(base);
    other.on_event = [&](const std::string& line) { events.push_back(line); };
    other.load_base_folder();
    // The comment and the bad line are skipped, leaving two marks.
    ASSERT_EQ(other.model().marks().size(), 2u);
    EXPECT_EQ(events.back(), base + "marks.txt line 3: it does not start with a row, skipped");
    // The first session's marks were edited and the file changed under them: kept, refused.
    const std::string theirs = file_bytes(base + "marks.txt");
    // The first session's marks were edited and the file changed after it was read, so the save is
    // refused, the run fails and the file is left alone.
    const std::string printed = run(session, "mark 8 late\nsave\n", status);
    EXPECT_NE(printed.find("save -1 " + base + "marks.txt changed on disk"), std::string::npos) << printed;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(file_bytes(base + "marks.txt"), theirs);
    // Taking the file's marks is an edit like any: the next save writes what the author sees.
    ASSERT_TRUE(session.take_marks());
    EXPECT_EQ(run(session, "mark 8 late\nsave\n", status), "mark 8 \"late\"\nsave 0\nquit\n");
    EXPECT_EQ(file_bytes(base + "marks.txt"), "0 start\n8 late\n64 drop\n");
}

TEST(EditorScript, AFailedSaveIsReportedAndFailsTheRun) {
    TempFolder folder;
    // A plain file sits where a folder is needed, so the tracks folder cannot be created under it.
    std::ofstream(folder.path + "/file") << "not a folder";
    EditorSession session(folder.path + "/file/tracks/");
    int status = -1;
    std::string printed = run(session, "set a 0 1 0\nsave\n", status);
    // The failed save is printed with its reason, the edit stays unsaved and the run's status is
    // 1.
    EXPECT_EQ(printed, "set \"a\" 0 1 hold\nsave -1 cannot create " + folder.path + "/file/tracks/\nquit unsaved\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
