// Marks files: what a line may hold, what survives a round trip, and the searches by row that
// the editor's and the demo's jumps use.
#include "util/sync/marks.h"

#include <gtest/gtest.h>

namespace {

std::string rows_of(const std::vector<Mark>& marks) {
    std::string out;
    for (const Mark& m : marks) out += (out.empty() ? "" : " ") + std::to_string(m.row) + ":" + m.label;
    return out;
}

TEST(Marks, BadLinesAreSkippedOneMessageEachAndTheRestKept) {
    std::vector<std::string> problems;
    const std::vector<Mark> marks = parse_marks(
        "# sections\n\n1184 drop  two\n0 intro\r\nx12 no row\n64\n-3 negative\n99999999999 huge\n512 a\tb\n32 \n7 a\r8 b\n",
        "data/sync_tracker/marks.txt", &problems);
    // Sorted by row; labels keep inner and trailing blanks, an empty label is a label.
    EXPECT_EQ(rows_of(marks), "0:intro 32: 1184:drop  two");
    ASSERT_EQ(problems.size(), 6u);
    EXPECT_EQ(problems[0], "data/sync_tracker/marks.txt line 5: it does not start with a row, skipped");
    EXPECT_NE(problems[1].find("line 6:"), std::string::npos);
    EXPECT_NE(problems[2].find("line 7:"), std::string::npos);
    EXPECT_NE(problems[3].find("line 8:"), std::string::npos);
    EXPECT_NE(problems[4].find("line 9:"), std::string::npos);
    EXPECT_NE(problems[5].find("line 11:"), std::string::npos);  // a CR alone ends no line
    // Without a final newline the last line still counts.
    EXPECT_EQ(rows_of(parse_marks("7 end")), "7:end");
}

TEST(Marks, FormattingSortsKeepsEqualRowsInOrderAndParsesBackToItself) {
    const std::vector<Mark> marks{{64, "b"}, {0, "z"}, {64, "a"}, {8, "two\tlines\nhere"}};
    const std::string text = format_marks(marks);
    EXPECT_EQ(text, "0 z\n8 two lines here\n64 b\n64 a\n");
    EXPECT_EQ(format_marks(parse_marks(text)), text);
    EXPECT_EQ(format_marks({}), "");
}

TEST(Marks, SearchesByRowAndTheDefaultSections) {
    const std::vector<Mark> marks = default_marks();
    EXPECT_EQ(rows_of(marks), "0:intro 512:build-up 1024:main 1536:breakdown 2048:climax 2560:outro");
    EXPECT_EQ(mark_at_or_before(marks, 0), 0);
    EXPECT_EQ(mark_at_or_before(marks, 1023), 1);
    EXPECT_EQ(mark_at_or_before(marks, 1024), 2);
    EXPECT_EQ(mark_at_or_before(marks, 99999), 5);
    EXPECT_EQ(next_mark(marks, 512), 2);
    EXPECT_EQ(next_mark(marks, 2560), -1);
    EXPECT_EQ(previous_mark(marks, 512), 0);
    EXPECT_EQ(previous_mark(marks, 513), 1);
    EXPECT_EQ(previous_mark(marks, 0), -1);
    const std::vector<Mark> none;
    EXPECT_EQ(mark_at_or_before(none, 5), -1);
    EXPECT_EQ(next_mark(none, 5), -1);
    EXPECT_EQ(previous_mark(none, 5), -1);
    const std::vector<Mark> late{{100, "late"}};
    EXPECT_EQ(mark_at_or_before(late, 99), -1);
}

}  // namespace
