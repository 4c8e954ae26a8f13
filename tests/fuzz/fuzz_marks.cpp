// Arbitrary bytes as a marks file: the marks come out in row order with rows a show can have,
// every line is a mark or one problem, and what is formatted parses back to the same marks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/sync/marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const std::vector<Mark> marks = parse_marks(text, "marks.txt", &problems);
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].row < 0 || marks[i].row > (1 << 24)) abort();
        if (i > 0 && marks[i - 1].row > marks[i].row) abort();
        if (marks[i].label.find_first_of("\t\r\n") != std::string::npos) abort();
    }
    const std::string formatted = format_marks(marks);
    std::vector<std::string> none;
    const std::vector<Mark> again = parse_marks(formatted, "marks.txt", &none);
    if (!none.empty() || again.size() != marks.size() || format_marks(again) != formatted) abort();
    for (int32_t row : {-1, 0, 511, 512, 1 << 24}) {
        const int at = mark_at_or_before(marks, row), next = next_mark(marks, row), previous = previous_mark(marks, row);
        if (at >= static_cast<int>(marks.size()) || (at >= 0 && marks[static_cast<size_t>(at)].row > row)) abort();
        if (next >= 0 && marks[static_cast<size_t>(next)].row <= row) abort();
        if (previous >= 0 && marks[static_cast<size_t>(previous)].row >= row) abort();
    }
    return 0;
}
