// zorvane-editor's controllers against the engine's editor-mode client: what a control plays
// reaches the demo and nothing else, a take becomes few keys in its stretch alone, and the
// demo's row between its messages.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control_desk.h"
#include "in_process_demo.h"
#include "row_clock.h"
#include "session.h"
#include "test_support.h"

namespace {

ControlMove fader(double fraction) {
    ControlMove m;
    m.control.kind = Control::OSC;
    m.control.address = "/fader";
    m.fraction = fraction;
    m.at = std::chrono::steady_clock::now();
    return m;
}

class ControlDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(make_directories(base.c_str()), 0);
        SyncTrack keys{nullptr, nullptr, 0};
        insert_key(&keys, SyncKey{0, 1.0f, INTERP_LINEAR});
        insert_key(&keys, SyncKey{1000, 3.0f, INTERP_HOLD});
        ASSERT_EQ(save_track_file((base + "_alpha.track").c_str(), &keys), 0);
        free(keys.keys);
        editor.on_event = [this](const std::string& line) {
            if (line.compare(0, 4, "row ") != 0) events.push_back(line);
        };
        ASSERT_TRUE(editor.listen(0));
        editor.load_base_folder();
        ASSERT_TRUE(serve(editor, demo, [&] { return demo.device->link == SYNC_LINK_UP; }));
        alpha = find_or_add_track(demo.device, "alpha", 0.0f);
        ASSERT_TRUE(serve(editor, demo, [&] { return alpha->key_count == 2; }));
    }
    const SyncTrack& model_alpha() { return editor.model().track(editor.model().find_track("alpha")); }

    TempFolder folder;
    std::string base = folder.path + "/tracks/";
    EditorSession editor{base};
    Demo demo{folder.path + "/demo/"};
    SyncTrack* alpha = nullptr;
    std::vector<std::string> events;
};

TEST_F(ControlDeskTest, ALiveValueReachesTheDemoButNeitherTheKeysNorAnyFile) {
    ControlDesk& desk = editor.desk();
    desk.map("alpha", fader(0).control, std::make_pair(0.0, 10.0));
    desk.take_moves({fader(0.25)});
    ASSERT_TRUE(serve(editor, demo, [&] { return alpha->key_count == 1; }));
    for (double row : {0.0, 500.0, 2000.0}) EXPECT_EQ(evaluate_track(alpha, row), 2.5f) << row;
    EXPECT_EQ(keys_of(&model_alpha()), "0:1:1 1000:3:0");
    EXPECT_FALSE(editor.model().unsaved());
    EXPECT_TRUE(editor.unsaved());  // the mapping

    // The demo writes its copies when the editor saves: they hold the keys, never the control.
    ASSERT_EQ(editor.save(), 0);
    ASSERT_TRUE(serve(editor, demo, [&] { return !demo.seen.empty() && demo.seen.back() == "save 0"; }));
    EXPECT_EQ(keys_of(alpha), "0:1:1 1000:3:0");
    EditorSession written(folder.path + "/demo/");
    written.load_base_folder();
    ASSERT_EQ(written.model().find_track("alpha"), 0);
    EXPECT_EQ(keys_of(&written.model().track(0)), "0:1:1 1000:3:0");
    EXPECT_EQ(file_bytes(base + MAPPINGS_FILE_NAME), format_mappings(desk.mappings()));
    EXPECT_FALSE(editor.unsaved());

    // The control plays on after the save.
    desk.take_moves({fader(0.5)});
    ASSERT_TRUE(serve(editor, demo, [&] { return alpha->key_count == 1 && evaluate_track(alpha, 700) == 5.0f; }));
}

TEST_F(ControlDeskTest, ATakeBecomesFewKeysInItsStretchAloneAsOneUndoStep) {
    ControlDesk& desk = editor.desk();
    desk.map("alpha", fader(0).control, std::make_pair(0.0, 1.0));
    ASSERT_EQ(desk.arm({"alpha"}), std::vector<std::string>{"alpha"});
    // The demo plays rows 100 to 160 while the fader goes up evenly, three values a row.
    for (int32_t row = 100; row <= 160; ++row) {
        ASSERT_TRUE(serve(editor, demo, [&] { return editor.demo_row() == row; }, row));
        for (int i = 0; i < 3; ++i) desk.take_moves({fader((row - 100 + i / 3.0) / 60.0)});
    }
    EXPECT_TRUE(desk.recording());
    editor.set_paused(true);  // the demo stops: the take is kept
    EXPECT_FALSE(desk.recording());
    const SyncTrack& keys = model_alpha();
    ASSERT_GE(keys.key_count, 3);
    // Far fewer keys than the 183 values (this demo runs its rows faster than the music, so the
    // stamps jitter more than a real one's would).
    EXPECT_LE(keys.key_count, 14);
    EXPECT_EQ(keys.keys[0].row, 0);
    EXPECT_EQ(keys.keys[keys.key_count - 1].row, 1000);
    for (int32_t row = 101; row <= 159; ++row)
        EXPECT_NEAR(editor.model().value_at(editor.model().find_track("alpha"), row), (row - 100) / 60.0, 0.012) << row;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().compare(0, 21, "take \"alpha\" rows 100"), 0) << events.back();
    EXPECT_NE(events.back().find(", kept in " + base + "takes/alpha."), std::string::npos) << events.back();
    // The demo shows the keys again, not the fader.
    ASSERT_TRUE(serve(editor, demo, [&] { return keys_of(alpha) == keys_of(&model_alpha()); }));

    EXPECT_EQ(editor.model().undo_depth(), 1u);
    ASSERT_TRUE(editor.model().undo());
    EXPECT_EQ(keys_of(&model_alpha()), "0:1:1 1000:3:0");
}

TEST_F(ControlDeskTest, ABlockPunchesInAndOutAndTheValueBeforeItCountsFromItsFirstRow) {
    ControlDesk& desk = editor.desk();
    desk.map("alpha", fader(0).control, std::make_pair(0.0, 1.0));
    ASSERT_EQ(desk.arm({"alpha"}, 120, 140), std::vector<std::string>{"alpha"});
    // The fader is set before the block and left alone until row 130, then pulled down.
    for (int32_t row = 100; row <= 150; ++row) {
        ASSERT_TRUE(serve(editor, demo, [&] { return editor.demo_row() == row; }, row));
        if (row == 110) desk.take_moves({fader(0.75)});
        if (row >= 130) desk.take_moves({fader(0.25)});
    }
    // Past the punch-out the take is kept without the demo stopping; what came after is not in it.
    EXPECT_FALSE(desk.recording());
    EXPECT_TRUE(desk.armed());
    // (The pull came just after row 130 began: row 130 still held the fader where it was.)
    EXPECT_EQ(keys_of(&model_alpha()), "0:1:1 120:0.75:0 131:0.25:0 140:0.25:0 1000:3:0");
}

TEST(MappingsFile, ReadsWhatItWritesAndSkipsLinesThatAreNoMapping) {
    std::vector<std::string> problems;
    const std::vector<Mapping> read = parse_mappings(
        "# comment\n"
        "\"camera x\" osc /fader/1 2  -1 1\n"
        "\"flash\" midi 3 cc 7 0 10 tolerance 0.5\r\n"
        "flash osc /a 0 0 1\n"
        "\"a/b\" osc /a 0 0 1\n"
        "\"pitch\" midi 1 bend 0\n"
        "\"flash\" midi 3 note 60 0 1\n",
        problems);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].track, "camera x");
    EXPECT_EQ(read[0].control.text(), "osc /fader/1 2");
    EXPECT_EQ(read[0].min, -1);
    EXPECT_EQ(read[1].control.text(), "midi 3 note 60");  // the last line of a track wins
    EXPECT_EQ(read[1].tolerance, -1);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "line 4: expected a track name in double quotes");
    EXPECT_EQ(problems[1].compare(0, 7, "line 5:"), 0);
    EXPECT_EQ(problems[2], "line 6: expected the range MIN MAX after the control");

    std::vector<std::string> none;
    const std::vector<Mapping> again = parse_mappings(format_mappings(read), none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(format_mappings(again), format_mappings(read));
}

TEST(RowClock, FollowsTheDemoCloserThanItsMessagesArriveAndStartsOverAtAJump) {
    const double rate = 145.0 / 60 * SYNC_ROWS_PER_BEAT;
    RowClock clock(rate);
    const auto start = std::chrono::steady_clock::now();
    auto at = [&](double seconds) { return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)); };
    // Each row is said up to a frame of 60 Hz late, at random.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, 1.0 / 60);
    double worst = 0;
    for (int32_t row = 0; row < 200; ++row) {
        clock.row(row, at(row / rate + late(random)));
        if (row < 20) continue;
        // Asked once the row's message is in, before the next one's.
        for (double part : {0.4, 0.7, 0.95}) worst = std::max(worst, std::fabs(clock.at(at((row + part) / rate)) - (row + part)));
    }
    EXPECT_LT(worst, 0.05);  // a message alone is up to 0.32 rows late

    // Never past the next row, and a seek starts over from where the demo was sent.
    EXPECT_LT(clock.at(at(15)), 200);
    clock.jump(64, at(20));
    EXPECT_NEAR(clock.at(at(20 + 0.5 / rate)), 64.5, 1e-6);
    clock.set_playing(false, at(21));
    EXPECT_EQ(clock.at(at(30)), 64);
}

}  // namespace
