// Marks: the text format, the default sections and the searches by row.
#include "util/sync/marks.h"

#include <algorithm>

#include "util/sync/sync.h"

namespace {

// Rows beyond this are no show's (an hour at 145 BPM is 69 600 rows) and would overflow the
// row arithmetic of the editor and the demo.
constexpr int64_t MARK_MAX_ROW = 1 << 24;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "ROW LABEL" with ROW plain decimal digits; false for anything else.
bool parse_mark_line(const std::string& line, Mark& mark, std::string& why) {
    size_t digits = 0;
    while (digits < line.size() && is_digit(line[digits])) ++digits;
    // A line without leading digits, such as "# note" after a blank or " 12 x", is refused here,
    // before std::stoll could see a string with no number.
    if (digits == 0) return why = "it does not start with a row", false;
    // At most eight digits reach std::stoll, so the conversion cannot overflow; leading zeros
    // count too, so "000000012 x" is refused.
    if (digits > 8) return why = "the row is too large", false;
    const int64_t row = std::stoll(line.substr(0, digits));
    if (row > MARK_MAX_ROW) return why = "the row is too large", false;
    // A bare row such as "12", or a row followed by a tab, is refused; "12 " is accepted with an
    // empty label.
    if (digits == line.size() || line[digits] != ' ') return why = "the row is not followed by a blank and a label", false;
    mark.row = static_cast<int32_t>(row);
    mark.label = line.substr(digits + 1);
    // A label holding a tab or CR is refused because format_marks would have made those characters
    // blanks, so such a line is not a form this format writes.
    if (mark.label.find_first_of("\t\r") != std::string::npos) return why = "the label holds a tab or a carriage return", false;
    return true;
}

bool row_before(const Mark& a, const Mark& b) { return a.row < b.row; }

}  // namespace

std::vector<Mark> parse_marks(const std::string& text, const std::string& file_name, std::vector<std::string>* problems) {
    std::vector<Mark> marks;
    size_t start = 0;
    // number counts every line, blank and comment lines included, so a reported line number
    // matches the file; text without a final newline still yields its last line.
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A file saved on another system keeps its CR LF endings readable.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Mark mark;
        std::string why;
        if (parse_mark_line(line, mark, why)) marks.push_back(std::move(mark));
        else if (problems) problems->push_back(file_name + " line " + std::to_string(number) + ": " + why + ", skipped");
    }
    // A stable sort keeps marks of equal rows in their line order.
    std::stable_sort(marks.begin(), marks.end(), row_before);
    return marks;
}

std::string clean_mark_label(const std::string& label) {
    std::string clean = label;
    for (char& c : clean)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return clean;
}

std::string format_marks(const std::vector<Mark>& marks) {
    std::vector<Mark> sorted = marks;
    std::stable_sort(sorted.begin(), sorted.end(), row_before);
    std::string text;
    for (const Mark& m : sorted) text += std::to_string(m.row) + " " + clean_mark_label(m.label) + "\n";
    return text;
}

std::vector<Mark> default_marks() {
    const char* const names[] = {"intro", "build-up", "main", "breakdown", "climax", "outro"};
    std::vector<Mark> marks;
    // Sections start every 16 bars, 512 rows apart: 0, 512, 1024 and so on up to 2560.
    for (int i = 0; i < 6; ++i) marks.push_back(Mark{i * 16 * SYNC_ROWS_PER_BAR, names[i]});
    return marks;
}

int mark_at_or_before(const std::vector<Mark>& marks, int32_t row) {
    // upper_bound finds the first mark whose row is greater, so for marks at 0 and 512, row 512
    // gives index 1.
    auto after = std::upper_bound(marks.begin(), marks.end(), Mark{row, {}}, row_before);
    return after == marks.begin() ? -1 : static_cast<int>(after - marks.begin()) - 1;
}

int next_mark(const std::vector<Mark>& marks, int32_t row) {
    auto after = std::upper_bound(marks.begin(), marks.end(), Mark{row, {}}, row_before);
    return after == marks.end() ? -1 : static_cast<int>(after - marks.begin());
}

int previous_mark(const std::vector<Mark>& marks, int32_t row) {
    // lower_bound stops at the first mark whose row is at least the given row, so the result lies
    // strictly before it: with marks at 0 and 512, row 512 gives index 0.
    auto at = std::lower_bound(marks.begin(), marks.end(), Mark{row, {}}, row_before);
    return at == marks.begin() ? -1 : static_cast<int>(at - marks.begin()) - 1;
}
