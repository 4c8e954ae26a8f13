// zorvane-editor's edit model without a terminal: undo and redo, block copy and paste,
// interpolation, re-timing, marks and the changes it reports for the demo; and how the screen
// shows names and values and reads what is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_model.h"
#include "screen_text.h"

namespace {

// A track's keys as "row:value:interpolation" words, for whole-track comparisons.
std::string keys_of(const EditModel& m, int track) {
    std::string out;
    const SyncTrack& t = m.track(track);
    for (int32_t i = 0; i < t.key_count; ++i) {
        char word[64];
        snprintf(word, sizeof word, "%s%d:%g:%d", out.empty() ? "" : " ", t.keys[i].row,
                 static_cast<double>(t.keys[i].value), t.keys[i].interpolation);
        out += word;
    }
    return out;
}

std::string changes_of(EditModel& m) {
    std::string out;
    for (const KeyChange& c : m.take_changes()) {
        char word[64];
        if (c.present)
            snprintf(word, sizeof word, "%sset %d %d %g %d", out.empty() ? "" : ", ", c.track, c.row,
                     static_cast<double>(c.key.value), c.key.interpolation);
        else
            snprintf(word, sizeof word, "%sremove %d %d", out.empty() ? "" : ", ", c.track, c.row);
        out += word;
    }
    return out;
}

TEST(EditorModel, TracksStartFromTheirKeysSortedWithoutCountingAsEdits) {
    EditModel m;
    EXPECT_EQ(m.add_track("a", {{16, 2, 0}, {0, 1, 1}, {16, 3, 2}}), 0);
    EXPECT_EQ(m.add_track("b", {}), 1);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 16:3:2");
    EXPECT_EQ(m.find_track("b"), 1);
    EXPECT_EQ(m.find_track("B"), -1);
    EXPECT_FALSE(m.unsaved());
    EXPECT_EQ(m.undo_depth(), 0u);
    EXPECT_EQ(changes_of(m), "");
    EXPECT_EQ(m.value_at(0, 8), 2.0f);  // linear from 1 to 3
    EXPECT_EQ(m.last_key_row(), 16);
}

TEST(EditorModel, InterpolationCyclesThroughAllFourAndRecoversFromUnknownOnes) {
    EditModel m;
    m.add_track("a", {{0, 1, INTERP_HOLD}, {8, 1, 200}});
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(m.cycle_interpolation(0, 0));
        seen.push_back(m.key_at(0, 0)->interpolation);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{INTERP_LINEAR, INTERP_SMOOTHSTEP, INTERP_EASE_IN, INTERP_HOLD}));
    // A number no formula knows (a damaged file) starts over at hold instead of counting on.
    ASSERT_TRUE(m.cycle_interpolation(0, 8));
    EXPECT_EQ(m.key_at(0, 8)->interpolation, INTERP_HOLD);
    // An empty cell has nothing to cycle: no edit, nothing to undo.
    EXPECT_FALSE(m.cycle_interpolation(0, 4));
    EXPECT_EQ(m.undo_depth(), 5u);
    EXPECT_EQ(parse_interpolation("smooth"), INTERP_SMOOTHSTEP);
    EXPECT_EQ(parse_interpolation("3"), INTERP_EASE_IN);
    EXPECT_EQ(parse_interpolation("4"), -1);
    EXPECT_STREQ(interpolation_name(INTERP_EASE_IN), "ramp");
}

TEST(EditorModel, NewKeysContinueTheCurveAndRetypedKeysKeepTheirInterpolation) {
    EditModel m;
    m.add_track("a", {{0, 0, INTERP_SMOOTHSTEP}});
    ASSERT_TRUE(m.set_key(0, 8, 5.0f));
    EXPECT_EQ(m.key_at(0, 8)->interpolation, INTERP_SMOOTHSTEP);
    ASSERT_TRUE(m.cycle_interpolation(0, 8));  // ramp
    ASSERT_TRUE(m.set_key(0, 8, 6.0f));
    EXPECT_EQ(m.key_at(0, 8)->interpolation, INTERP_EASE_IN);
    // Before the first key there is nothing to continue: hold.
    m.add_track("b", {{16, 1, INTERP_LINEAR}});
    ASSERT_TRUE(m.set_key(1, 4, 2.0f));
    EXPECT_EQ(m.key_at(1, 4)->interpolation, INTERP_HOLD);
    // Setting what is already there is no edit at all.
    size_t depth = m.undo_depth();
    EXPECT_FALSE(m.set_key(0, 8, 6.0f, INTERP_EASE_IN));
    EXPECT_EQ(m.undo_depth(), depth);
}

TEST(EditorModel, UndoRestoresEachCellAndTellsTheDemo) {
    EditModel m;
    m.add_track("a", {{0, 1, INTERP_LINEAR}, {8, 2, INTERP_HOLD}});
    m.set_key(0, 8, 5.0f, INTERP_SMOOTHSTEP);
    m.delete_key(0, 0);
    m.set_key(0, 4, 3.0f, INTERP_HOLD);
    EXPECT_EQ(changes_of(m), "set 0 8 5 2, remove 0 0, set 0 4 3 0");
    EXPECT_TRUE(m.unsaved());
    m.mark_saved();
    EXPECT_FALSE(m.unsaved());

    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 0), "8:5:2");
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:5:2");
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:2:0");
    EXPECT_FALSE(m.undo());
    // The demo hears every undo as the change it is.
    EXPECT_EQ(changes_of(m), "remove 0 4, set 0 0 1 1, set 0 8 2 0");
    EXPECT_TRUE(m.unsaved());  // the saved state had the edits
}

TEST(EditorModel, UndoReachesBackAThousandEditsAndForgetsOlderOnes) {
    EditModel m;
    m.add_track("a", {});
    const int edits = static_cast<int>(EDITOR_UNDO_DEPTH) + 5;
    for (int i = 0; i < edits; ++i) ASSERT_TRUE(m.set_key(0, i, static_cast<float>(i)));
    EXPECT_EQ(m.undo_depth(), EDITOR_UNDO_DEPTH);
    int undone = 0;
    while (m.undo()) ++undone;
    EXPECT_EQ(undone, static_cast<int>(EDITOR_UNDO_DEPTH));
    // The five oldest edits were beyond reach and stay.
    EXPECT_EQ(keys_of(m, 0), "0:0:0 1:1:0 2:2:0 3:3:0 4:4:0");
}

class EditorBlockEdits : public ::testing::Test {
protected:
    void SetUp() override {
        m.add_track("a", {{0, 1, 1}, {2, 2, 0}, {9, 9, 0}});
        m.add_track("b", {{1, 10, 2}, {4, 11, 3}});
        m.add_track("c", {{10, 20, 0}, {11, 21, 0}, {12, 22, 0}, {20, 23, 0}});
        m.take_changes();
    }
    EditModel m;
};

TEST_F(EditorBlockEdits, PasteReproducesTheBlockAcrossRowsAndTracksInOneUndoStep) {
    m.copy(CellBlock{0, 1, 0, 3});  // a: 0, 2 and b: 1; rows 3 of both empty
    m.paste(1, 10);                 // onto b and c, rows 10..13
    EXPECT_EQ(keys_of(m, 1), "1:10:2 4:11:3 10:1:1 12:2:0");
    // c's keys at 10 and 12 fall on empty cells of the block and go, the one at 11 is
    // replaced, and 20 lies outside.
    EXPECT_EQ(keys_of(m, 2), "11:10:2 20:23:0");
    EXPECT_EQ(m.undo_depth(), 1u);
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 1), "1:10:2 4:11:3");
    EXPECT_EQ(keys_of(m, 2), "10:20:0 11:21:0 12:22:0 20:23:0");
    EXPECT_FALSE(m.undo());
}

TEST_F(EditorBlockEdits, PastePastTheLastTrackIsCutOffAndTheClipboardOutlivesEdits) {
    m.copy(CellBlock{0, 1, 0, 2});
    m.delete_key(0, 0);  // the copy is of the keys as they were
    m.take_changes();
    ASSERT_TRUE(m.paste(2, 0));  // only a's column fits, onto c
    EXPECT_EQ(keys_of(m, 2), "0:1:1 2:2:0 10:20:0 11:21:0 12:22:0 20:23:0");
    EXPECT_EQ(changes_of(m), "set 2 0 1 1, set 2 2 2 0");
    EXPECT_EQ(m.track_count(), 3);
    // Pasting the same block again changes nothing, and is no edit.
    EXPECT_FALSE(m.paste(2, 0));
}

TEST_F(EditorBlockEdits, DeletingASelectionEmptiesItAsOneEdit) {
    m.set_cursor(0, 1);
    m.start_selection();
    m.move_cursor(2, 10);  // cursor at c, row 11: the block is a..c, rows 1..11
    CellBlock block = m.selection();
    EXPECT_EQ(block.first_track, 0);
    EXPECT_EQ(block.last_track, 2);
    EXPECT_EQ(block.first_row, 1);
    EXPECT_EQ(block.last_row, 11);
    ASSERT_TRUE(m.delete_block(block));
    EXPECT_EQ(keys_of(m, 0), "0:1:1");
    EXPECT_EQ(keys_of(m, 1), "");
    EXPECT_EQ(keys_of(m, 2), "12:22:0 20:23:0");
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 1), "1:10:2 4:11:3");
    EXPECT_EQ(m.undo_depth(), 0u);
}

TEST_F(EditorBlockEdits, TheCursorStaysOnTheSheet) {
    m.set_cursor(1, 5);
    m.move_cursor(-5, -100);
    EXPECT_EQ(m.cursor_track(), 0);
    EXPECT_EQ(m.cursor_row(), 0);
    m.move_cursor(9, 2147483647);
    EXPECT_EQ(m.cursor_track(), 2);
    EXPECT_EQ(m.cursor_row(), EDITOR_MAX_ROW);
    // Without a selection the block is the cursor's cell.
    CellBlock cell = m.selection();
    EXPECT_EQ(cell.first_track, 2);
    EXPECT_EQ(cell.last_row, EDITOR_MAX_ROW);
}

class EditorRetiming : public ::testing::Test {
protected:
    void SetUp() override {
        m.add_track("a", {{0, 1, 1}, {8, 2, 0}, {16, 3, 2}, {40, 4, 0}});
        m.add_track("b", {{4, 10, 0}, {20, 11, 3}});
        m.load_marks({{0, "intro"}, {16, "drop"}, {30, "end"}});
        m.take_changes();
        m.mark_saved();
    }
    std::string marks() const {
        std::string out;
        for (const Mark& mark : m.marks()) out += (out.empty() ? "" : " ") + std::to_string(mark.row) + ":" + mark.label;
        return out;
    }
    EditModel m;
};

TEST_F(EditorRetiming, InsertAndRemoveShiftLaterKeysAndMarksAndUndoRedoInOneStep) {
    Retimed r = m.insert_rows(8, 4, {});
    ASSERT_TRUE(r.done);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 12:2:0 20:3:2 44:4:0");
    EXPECT_EQ(keys_of(m, 1), "4:10:0 24:11:3");
    EXPECT_EQ(marks(), "0:intro 20:drop 34:end");
    EXPECT_EQ(m.undo_depth(), 1u);
    // Rows 10..21 go with their keys; a mark inside stays at the first removed row.
    ASSERT_TRUE(m.remove_rows(10, 12, {}).done);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 32:4:0");
    EXPECT_EQ(keys_of(m, 1), "4:10:0 12:11:3");
    EXPECT_EQ(marks(), "0:intro 10:drop 22:end");
    ASSERT_TRUE(m.undo());
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:2:0 16:3:2 40:4:0");
    EXPECT_EQ(marks(), "0:intro 16:drop 30:end");
    ASSERT_TRUE(m.redo());
    EXPECT_EQ(keys_of(m, 1), "4:10:0 24:11:3");
    EXPECT_EQ(marks(), "0:intro 20:drop 34:end");
    // On listed tracks only, the others and the marks stay.
    ASSERT_TRUE(m.insert_rows(0, 1, {1}).done);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 12:2:0 20:3:2 44:4:0");
    EXPECT_EQ(keys_of(m, 1), "5:10:0 25:11:3");
    EXPECT_EQ(marks(), "0:intro 20:drop 34:end");
    // A key pushed past the last row refuses the whole insert.
    m.set_key(1, EDITOR_MAX_ROW - 1, 5);
    r = m.insert_rows(0, 2, {});
    EXPECT_FALSE(r.done);
    EXPECT_FALSE(r.why.empty());
    EXPECT_EQ(keys_of(m, 0), "0:1:1 12:2:0 20:3:2 44:4:0");
}

TEST_F(EditorRetiming, MovedAndStretchedKeysWinOverThoseTheyLandOnAndCountThem) {
    // a's keys 0 and 8 move onto 8 and 16: the moved 8 takes the place of the 16 that stayed.
    Retimed r = m.move_keys(0, 8, 8, {0});
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.merged, 1);
    EXPECT_EQ(keys_of(m, 0), "8:1:1 16:2:0 40:4:0");
    EXPECT_EQ(keys_of(m, 1), "4:10:0 20:11:3");
    ASSERT_TRUE(m.undo());
    // Squeezed to a quarter around row 4: 4, 8, 16, 20 land on 4, 5, 7, 8; equal rows merge,
    // the later key winning.
    r = m.stretch_keys(4, 20, 0.25, {});
    ASSERT_TRUE(r.done);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 5:2:0 7:3:2 40:4:0");
    EXPECT_EQ(keys_of(m, 1), "4:10:0 8:11:3");
    ASSERT_TRUE(m.undo());
    // 8 rounds to 0 and takes the place of the key there, being the later one.
    r = m.stretch_keys(0, 40, 0.05, {0});
    EXPECT_EQ(r.merged, 1);
    EXPECT_EQ(keys_of(m, 0), "0:2:0 1:3:2 2:4:0");
    ASSERT_TRUE(m.undo());
    // Keys moved before row 0 are refused, and nothing changes.
    r = m.move_keys(0, 40, -1, {});
    EXPECT_FALSE(r.done);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:2:0 16:3:2 40:4:0");
    EXPECT_FALSE(m.stretch_keys(0, 40, 0, {}).done);
    EXPECT_EQ(m.undo_depth(), 0u);
}

TEST_F(EditorRetiming, BlockInterpolationAndStepsAreOneEditAndTheDemoHearsOnlyWhatChanged) {
    ASSERT_TRUE(m.set_interpolation(8, 20, INTERP_EASE_IN, {}).changed);
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:2:3 16:3:3 40:4:0");
    EXPECT_EQ(keys_of(m, 1), "4:10:0 20:11:3");
    // b's key at 20 was a ramp already: the demo hears of the two that changed.
    EXPECT_EQ(changes_of(m), "set 0 8 2 3, set 0 16 3 3");
    ASSERT_TRUE(m.add_to_values(0, 8, 0.1, {0}).changed);
    EXPECT_EQ(m.key_at(0, 8)->value, 2.1f);  // as if typed, not 2 + 0.1f
    EXPECT_EQ(changes_of(m), "set 0 0 1.1 1, set 0 8 2.1 3");
    ASSERT_TRUE(m.move_keys(0, 8, 8, {0}).done);
    // Removals first, so a key moved onto a row another one left is set after it went.
    EXPECT_EQ(changes_of(m), "remove 0 0, set 0 8 1.1 1, set 0 16 2.1 3");
    ASSERT_TRUE(m.undo());
    const std::vector<bool> only_b{false, true};
    EXPECT_EQ(m.take_changes(&only_b).size(), 0u);
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(changes_of(m), "set 0 0 1 1, set 0 8 2 3");
    EXPECT_EQ(keys_of(m, 0), "0:1:1 8:2:3 16:3:3 40:4:0");
}

TEST_F(EditorRetiming, RedoIsAsDeepAsUndoAndANewEditForgetsIt) {
    m.set_key(0, 1, 5);
    m.delete_key(1, 4);
    m.add_mark(64, "chorus");
    while (m.undo()) {
    }
    EXPECT_EQ(m.redo_depth(), 3u);
    EXPECT_EQ(marks(), "0:intro 16:drop 30:end");
    ASSERT_TRUE(m.redo());
    ASSERT_TRUE(m.redo());
    EXPECT_EQ(keys_of(m, 1), "20:11:3");
    m.set_key(0, 2, 6);
    EXPECT_EQ(m.redo_depth(), 0u);
    EXPECT_FALSE(m.redo());
    EXPECT_EQ(marks(), "0:intro 16:drop 30:end");
    // Marks are edits like keys: saved or not, undone and redone.
    EXPECT_TRUE(m.rename_mark(1, "big\tdrop"));
    EXPECT_EQ(m.marks()[1].label, "big drop");
    EXPECT_TRUE(m.move_mark(0, 100));
    EXPECT_EQ(marks(), "16:big drop 30:end 100:intro");
    EXPECT_TRUE(m.marks_changed());
    EXPECT_TRUE(m.remove_marks_at(30));
    ASSERT_TRUE(m.undo());
    ASSERT_TRUE(m.undo());
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(marks(), "0:intro 16:drop 30:end");
}

TEST(EditorScreenText, HeadersNeverReadAlikeForDifferentNames) {
    const std::vector<std::string> names{
        "ppRadblurCntrX", "ppRadblurCntrY", "riTrackHeightA", "riTrackHeightB", "short", "short",
        // Longer than both lines, differing only in the middle, and only at the very end.
        std::string(20, 'a') + "X" + std::string(20, 'b'), std::string(20, 'a') + "Y" + std::string(20, 'b'),
        std::string(40, 'c') + "1", std::string(40, 'c') + "2", std::string(60, 'd') + "ZZ" + std::string(60, 'e'),
        std::string(60, 'd') + "ZY" + std::string(60, 'e')};
    const std::vector<std::string> shown = header_names(names, 12);
    ASSERT_EQ(shown.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_LE(shown[i].size(), 24u) << names[i];
        for (size_t j = i + 1; j < names.size(); ++j)
            if (names[i] != names[j]) {
                EXPECT_NE(shown[i], shown[j]) << names[i] << " / " << names[j];
            }
    }
    EXPECT_EQ(shown[0], "ppRadblurCntrX");  // whole when it fits
    EXPECT_EQ(header_split("ppFilmBrightness", 12), 6u);
    EXPECT_EQ(header_split("rcFOV", 12), 0u);
    EXPECT_EQ(track_group("rcFOV"), "rc");
    EXPECT_EQ(track_group("ss_cam_fov"), "ss");
    EXPECT_EQ(track_group("ActiveScene1st"), "Active");
}

TEST(EditorScreenText, PlacesAndNumbersAreReadAsWrittenOrRefused) {
    EXPECT_EQ(parse_place("38", 145), 1184);
    EXPECT_EQ(parse_place("38.2", 145), 1192);
    EXPECT_EQ(parse_place("r1184", 145), 1184);
    EXPECT_EQ(parse_place("1", 145), 0);
    // 62.5 s at 145 BPM, 8 rows a beat: 1208.33 rows, the nearest row.
    EXPECT_EQ(parse_place("62.5s", 145), 1208);
    for (const char* bad : {"0", "38.5", "38.0", "-1", "r", "r-3", "1e2s", "x", "", "38.2.1", "99999999", "s"})
        EXPECT_EQ(parse_place(bad, 145), -1) << bad;
    for (const char* plain : {"45", "-0.5", ".5", "12.", "007"}) EXPECT_TRUE(is_plain_decimal(plain)) << plain;
    for (const char* bad : {"1e5", "1.2.3", "-", ".", "--1", "0x10", "1 ", "inf", ""}) EXPECT_FALSE(is_plain_decimal(bad)) << bad;
    // As many digits as the column holds.
    EXPECT_EQ(format_cell_value(0.12345f, 10), "   0.12345");
    EXPECT_EQ(format_cell_value(-12345.678f, 10), " -12345.68");
    EXPECT_EQ(format_cell_value(1.5e20f, 10), "   1.5e+20");
    EXPECT_EQ(shortest_value(0.1f), "0.1");
    EXPECT_EQ(shortest_value(16777217.0f), "16777216");
}

}  // namespace
