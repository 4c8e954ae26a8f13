// The demo's row between its row messages.
#include "row_clock.h"

#include <algorithm>

void RowClock::row(int32_t row, Time at) {
    const double candidate = row - seconds(at) * rows_per_second;
    // Rows said one after the other, and a line that does not run ahead of them: a later message
    // can only have come sooner after its row than the ones before.
    const bool follows = fitted && (row == last || row == last + 1) && intercept + seconds(at) * rows_per_second < row + 1;
    intercept = follows ? std::max(intercept, candidate) : candidate;
    fitted = true;
    last = row;
    last_at = at;
}

void RowClock::jump(int32_t row, Time at) {
    last = row;
    last_at = at;
    fitted = false;
}

void RowClock::set_playing(bool now_playing, Time at) {
    playing = now_playing;
    jump(last, at);
}

double RowClock::at(Time when) const {
    if (!playing) return last;
    const double estimate = fitted ? intercept + seconds(when) * rows_per_second
                                   : last + std::max(0.0, seconds(when) - seconds(last_at)) * rows_per_second;
    return std::clamp(estimate, static_cast<double>(last), last + 0.999);
}
