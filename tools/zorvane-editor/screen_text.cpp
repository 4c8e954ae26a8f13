// zorvane-editor's screen text: what the screen shows of names and values and how it reads
// what the author types.
#include "screen_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/numbers.h"
#include "edit_model.h"

// A width of 0 skips the fitting below. Otherwise %*.*g pads to the width, so the text only runs
// over when the digits or an exponent do. Each pass drops one digit until it fits: 123456.7 at
// width 6 is "123456.7" (8 characters) with 7 digits, then "123457" with 6.
std::string format_cell_value(float value, int width) {
    char text[48];
    if (width <= 0) {
        snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
        return text;
    }
    for (int digits = 7; digits >= 1; --digits) {
        snprintf(text, sizeof text, "%*.*g", width, digits, static_cast<double>(value));
        if (static_cast<int>(strlen(text)) <= width) return text;
    }
    // When even one digit is too wide, as a long exponent in a narrow cell can be, the cell is
    // filled with width-1 '#' and a space.
    return std::string(static_cast<size_t>(width - 1), '#') + " ";
}

bool is_plain_decimal(const std::string& text) {
    // A lone "-" or "." leaves digits false and is refused, while "-.5" and "5." pass.
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    return digits;
}

std::string track_group(const std::string& name) {
    for (size_t i = 1; i < name.size(); ++i)
        if ((name[i] >= 'A' && name[i] <= 'Z') || name[i] == '_') return name.substr(0, i);
    return name;
}

std::vector<std::string> header_names(const std::vector<std::string>& names, size_t width) {
    // Two header lines give room for 2*width characters. shorten keeps head characters, a '~' and
    // the last room-1-head characters, which is exactly room: at width 6, a 20-character name
    // becomes 5 + "~" + 6 = 12.
    const size_t room = 2 * width;
    std::vector<std::string> shown(names.size());
    auto shorten = [&](const std::string& name, size_t head) {
        if (name.size() <= room) return name;
        return name.substr(0, head) + "~" + name.substr(name.size() - (room - 1 - head));
    };
    for (size_t i = 0; i < names.size(); ++i) shown[i] = shorten(names[i], width - 1);
    // One pass can make a new clash with a third name, so there are up to four passes; after that
    // the names are returned as they stand.
    for (int pass = 0; pass < 4; ++pass) {
        bool clash = false;
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = i + 1; j < names.size(); ++j) {
                // Equal names may keep equal headers; only different names that show the same are
                // moved.
                if (shown[i] != shown[j] || names[i] == names[j]) continue;
                clash = true;
                // Keep the stretch around the first difference: both then differ there.
                size_t at = 0;
                while (at < names[i].size() && at < names[j].size() && names[i][at] == names[j][at]) ++at;
                for (size_t k : {i, j}) {
                    const std::string& n = names[k];
                    // The kept window of room-2 characters starts half a width before the first
                    // difference, but never so late that it runs past the end. At width 6 (window
                    // 10), names of 30 characters differing at 14 start at 11 and show "~" + 10
                    // characters + "~".
                    const size_t start = std::min(at > width / 2 ? at - width / 2 : 0, n.size() > room - 2 ? n.size() - (room - 2) : 0);
                    shown[k] = start == 0 ? shorten(n, width - 1) : "~" + n.substr(start, room - 2) + (start + room - 2 < n.size() ? "~" : "");
                }
            }
        if (!clash) break;
    }
    return shown;
}

size_t header_split(const std::string& name, size_t width) {
    if (name.size() <= width) return 0;
    // The search runs downward, so the rightmost break whose lower part fits wins:
    // "ppFilmBrightness" at width 10 stops at 'B' (6), giving "ppFilm" over "Brightness".
    for (size_t i = std::min(width, name.size() - 1); i > 0 && name.size() - i <= width; --i)
        if ((name[i] >= 'A' && name[i] <= 'Z') || name[i] == '_') return i;
    return name.size() - width;
}

int32_t parse_place(const std::string& text, double bpm) {
    if (text.size() > 1 && text[0] == 'r') {
        long long row = 0;
        return parse_decimal_integer(text.c_str() + 1, 0, EDITOR_MAX_ROW, row) ? static_cast<int32_t>(row) : -1;
    }
    if (text.size() > 1 && text.back() == 's') {
        const std::string number = text.substr(0, text.size() - 1);
        double seconds = 0;
        if (!is_plain_decimal(number) || !parse_decimal_double(number.c_str(), seconds) || seconds < 0) return -1;
        // Seconds times bpm/60 gives beats, and then rows, rounded to the nearest row.
        const double row = std::floor(seconds * bpm / 60.0 * SYNC_ROWS_PER_BEAT + 0.5);
        return row <= EDITOR_MAX_ROW ? static_cast<int32_t>(row) : -1;
    }
    const size_t point = text.find('.');
    long long bar = 0, beat = 1;
    if (!parse_decimal_integer(text.substr(0, point).c_str(), 1, EDITOR_MAX_ROW / SYNC_ROWS_PER_BAR, bar)) return -1;
    if (point != std::string::npos &&
        !parse_decimal_integer(text.substr(point + 1).c_str(), 1, SYNC_ROWS_PER_BAR / SYNC_ROWS_PER_BEAT, beat))
        return -1;
    // Bar and beat count from 1, so "1" and "1.1" are both row 0.
    return static_cast<int32_t>((bar - 1) * SYNC_ROWS_PER_BAR + (beat - 1) * SYNC_ROWS_PER_BEAT);
}

std::string shortest_value(float value) {
    char text[32];
    // The fewest digits that read back as the same float: 0.1 and not 0.100000001.
    for (int digits = 6; digits <= 9; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (strtof(text, nullptr) == value || digits == 9) break;
    }
    return text;
}
