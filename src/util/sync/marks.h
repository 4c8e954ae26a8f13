// Marks: labelled rows of the show ("chorus", "cut to the cubes"), kept in one text file beside
// the track files so that the editor and the demo share them and version control merges them
// line by line. A line is the row in decimal, one space and the label to the end of the line;
// blank lines and lines starting with '#' are skipped. Text is handed in and out as bytes, so the
// demo can parse what its archive holds and the editor what it read from disk.
// Depends on: the C++ standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The marks file's name, after the track files' base folder ("data/sync_tracker/").
constexpr const char* MARKS_FILE_NAME = "marks.txt";

struct Mark {
    int32_t row;
    std::string label;
};

// The marks the text holds, in row order (marks of one row keep the order of their lines). A
// line that is no mark is skipped: `problems` (when given) gets one line for each, naming
// `file_name` and the line number, so that a bad merge never costs the marks around it.
std::vector<Mark> parse_marks(const std::string& text, const std::string& file_name = MARKS_FILE_NAME,
                              std::vector<std::string>* problems = nullptr);
// The marks as the file holds them: in row order, one line each, a final newline. A label's
// tab, CR and LF become blanks so that every mark stays one line that parses back to itself.
std::string format_marks(const std::vector<Mark>& marks);
// A label as it can be stored: tab, CR and LF made blanks.
std::string clean_mark_label(const std::string& label);

// The soundtrack's six 16-bar sections, offered while a show has no marks file yet.
std::vector<Mark> default_marks();

// Indices into `marks` (sorted by row); -1 when there is none.
// The last mark at or before the row: the section the row is in.
int mark_at_or_before(const std::vector<Mark>& marks, int32_t row);
// The first mark after the row, and the last one before it: where transport keys jump.
int next_mark(const std::vector<Mark>& marks, int32_t row);
int previous_mark(const std::vector<Mark>& marks, int32_t row);
