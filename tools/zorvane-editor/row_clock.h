// The demo's row between its row messages, for stamping what the controls send. The demo says
// each row once, when it reaches it, and the message comes late by up to a frame of the demo and
// the network: so the row at any time is at least what a message said plus the rows played since.
// The tightest of those bounds over the messages since the last jump is the clock: it gets as
// close as the quickest message came, without the jitter of any one of them. It never runs past
// the row after the last one said, and a message it cannot explain (a seek, a tempo other than
// the editor's) starts it over from that message.
#pragma once

#include <chrono>
#include <cstdint>

class RowClock {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit RowClock(double rows_per_second) : rows_per_second(rows_per_second) {}

    // The demo said it reached `row`.
    void row(int32_t row, Time at);
    // The demo is at `row` from `at` on: a seek, or playing starting or stopping.
    void jump(int32_t row, Time at);
    void set_playing(bool playing, Time at);
    // The demo's row at that time: from the last row said up to just short of the next.
    double at(Time when) const;
    int32_t last_row() const { return last; }

private:
    double seconds(Time t) const { return std::chrono::duration<double>(t - epoch).count(); }

    double rows_per_second;
    Time epoch = std::chrono::steady_clock::now();
    bool playing = true;
    int32_t last = 0;
    Time last_at = epoch;
    bool fitted = false;
    double intercept = 0;  // the row at the epoch, on the line of the rows played since the last jump
};
