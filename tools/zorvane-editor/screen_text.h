// zorvane-editor's screen text: what the screen shows of names and values, and how it reads what
// the author types. No terminal, so that it can be tested apart from the screen.
// Depends on: platform/numbers, edit_model (the rows there are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// As many significant digits as the width holds (7 at most, a float's worth), so 0.12345 reads
// 0.12345 and 123456.7 still fits; right-aligned. Width 0: as many as a float holds.
std::string format_cell_value(float value, int width);

// Only what people write as a number: an optional minus, digits and at most one point. "1e5"
// or "1.2.3" is refused instead of becoming some other number.
bool is_plain_decimal(const std::string& text);

// The group a track belongs to: its name up to the first capital letter or underscore after
// the first character ("rcFOV" -> "rc", "ss_cam_fov" -> "ss", "ActiveScene1st" -> "Active").
std::string track_group(const std::string& name);

// A header of two lines of `width` for each name, never the same for two different names:
// short names whole, longer ones broken over both lines, and the longest shortened in the
// middle ('~'), where the part kept is moved until it tells the neighbours apart.
std::vector<std::string> header_names(const std::vector<std::string>& names, size_t width);

// Where a header breaks over its two lines: nowhere (0) for a short name, which sits on the
// lower line; else before a capital letter or underscore where both parts fit ("ppFilm" over
// "Brightness"), or so that the lower line is full.
size_t header_split(const std::string& name, size_t width);

// "38" (bar), "38.2" (bar and beat), "r1184" (row), "62.5s" (seconds) to a row; -1 when the text
// is none of them.
int32_t parse_place(const std::string& text, double bpm);

// The value as it is, in the fewest digits that read back as the same float (0.1, not
// 0.100000001), for the status line.
std::string shortest_value(float value);
