// zorvane-editor's live controllers, apart from any transport: what a mapping binds (a
// `Control`), one move of it (a `ControlMove`, where it stands in its own range), and the MIDI
// channel messages taken into moves. OSC (osc_input) and the ALSA sequencer (midi_input) feed
// these; nothing here touches a socket or a device, so all of it runs in the unit tests.
// Depends on: platform/numbers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ControlClock = std::chrono::steady_clock;

// What a mapping binds: one argument of an OSC address, or one MIDI control of a channel.
struct Control {
    enum Kind { OSC, MIDI_CC, MIDI_NOTE, MIDI_BEND, MIDI_PRESSURE };
    Kind kind = OSC;
    std::string address;  // OSC: the address, e.g. "/fader/1"
    int argument = 0;     // OSC: the argument's index, 0 first
    int channel = 1;      // MIDI: 1..16
    int number = 0;       // MIDI_CC: controller 0..127 (a 14-bit pair is named by its MSB 0..31); MIDI_NOTE: note 0..127
    // Only the fields the kind uses count: an OSC control has no channel, a bend no number.
    bool operator==(const Control& o) const;
    bool operator!=(const Control& o) const { return !(*this == o); }
    // "osc /fader/1 0", "midi 1 cc 7", "midi 1 note 60", "midi 1 bend", "midi 1 pressure"
    std::string text() const;
};

// The largest OSC argument index a control may name: a datagram cannot hold more arguments.
constexpr int CONTROL_MAX_OSC_ARGUMENT = 65535;

// An OSC address a control can name and a text line can carry: it starts with '/' and holds no
// blank and no control character.
bool valid_osc_address(const char* address, size_t length);

// Reads the words of Control::text() from words[at...], advancing `at` past them (a missing OSC
// argument index means 0: the word after the address is taken as the index only when it is a
// whole number); false with `why` for anything else (an OSC address must start with '/'
// and hold no whitespace or control characters, channels 1..16, numbers 0..127), `at` and `out`
// then untouched.
bool parse_control(const std::vector<std::string>& words, size_t& at, Control& out, std::string& why);

// One move of a control: where it stands now in its own range. OSC: the value as sent (float, int
// or double argument; by convention 0..1; NOT clamped). MIDI: 7-bit values / 127, 14-bit pairs and
// pitch bend / 16383 (bend's centre 8192 -> 8192/16383), note velocity / 127 while the note is down
// and 0 when it is released (note off, or note on with velocity 0), channel pressure / 127.
struct ControlMove {
    Control control;
    double fraction = 0;
    ControlClock::time_point at;  // when it arrived
};

// MIDI channel messages into moves.
//
// 14-bit controllers follow MIDI 1.0: controller N (0..31) carries the high 7 bits and N+32 the
// low ones. Once an LSB has been seen for N on a channel, N is a 14-bit control there for good:
// an MSB sets the value to MSB<<7 (the LSB taken as 0, as the standard says a new MSB clears it)
// and moves it, an LSB sets the low 7 bits and moves it. Before any LSB, N is a 7-bit control
// (value/127), so a plain 7-bit fader reaches 1. An LSB that comes before any MSB of N pairs all
// the same and moves N with the MSB taken as 0: controllers 32..63 are never controls of their
// own while pairing is on. Some boxes use 32..63 as plain buttons; for them pairing can be
// switched off, and then every controller is 7-bit and its own.
//
// Values out of their MIDI range (a channel outside 1..16, a data byte above 127) are no MIDI
// message and are dropped.
class MidiDecoder {
public:
    void controller(int channel, int number, int value, ControlClock::time_point at, std::vector<ControlMove>& out);
    // A whole 14-bit value (0..16383) of controller N (0..31) at once, as a sequencer that pairs
    // the two messages itself delivers it: one move, and N is 14-bit from then on.
    void controller14(int channel, int number, int value, ControlClock::time_point at, std::vector<ControlMove>& out);
    void note(int channel, int note, int velocity, ControlClock::time_point at, std::vector<ControlMove>& out); // velocity 0: released
    void pitch_bend(int channel, int value /* 0..16383 */, ControlClock::time_point at, std::vector<ControlMove>& out);
    void pressure(int channel, int value, ControlClock::time_point at, std::vector<ControlMove>& out);
    // Raw MIDI bytes (running status, real-time bytes between data bytes, SysEx skipped), for tests
    // and for any raw source; incomplete messages wait for their bytes. Data bytes without a
    // status to belong to are dropped.
    void bytes(const uint8_t* data, size_t size, ControlClock::time_point at, std::vector<ControlMove>& out);

    // On by default; off: controllers 32..63 are 7-bit controls of their own, as every other.
    void set_14bit_pairing(bool on) { pairing = on; }

private:
    void channel_message(ControlClock::time_point at, std::vector<ControlMove>& out);

    struct Pair {
        bool paired = false;  // an LSB has been seen: 14-bit from now on
        uint8_t msb = 0, lsb = 0;
    };
    Pair pairs[16][32];
    bool pairing = true;

    // The byte reader: the status the next data bytes belong to (0: none, they are dropped),
    // the data bytes of the message so far, and whether a SysEx is being skipped.
    uint8_t status = 0;
    uint8_t data_bytes[2] = {0, 0};
    int data_count = 0;
    bool in_sysex = false;
};
