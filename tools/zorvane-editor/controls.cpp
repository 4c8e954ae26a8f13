// zorvane-editor's controls: their text form and the MIDI decoder.
#include "controls.h"

#include "platform/numbers.h"

// ---- Controls and their text -------------------------------------------------------------

bool Control::operator==(const Control& o) const {
    // Kinds must match first; after that only the fields the kind uses are compared, so two bends
    // on channel 1 are equal even if their `number` or `address` differ.
    if (kind != o.kind) return false;
    switch (kind) {
    case OSC: return address == o.address && argument == o.argument;
    case MIDI_CC:
    case MIDI_NOTE: return channel == o.channel && number == o.number;
    case MIDI_BEND:
    case MIDI_PRESSURE: return channel == o.channel;
    }
    // Reached only when `kind` holds none of the enum's values.
    return false;
}

// Produces the words parse_control reads back. The "midi N" prefix is built for every kind but
// used only by the MIDI ones.
std::string Control::text() const {
    const std::string midi = "midi " + std::to_string(channel);
    switch (kind) {
    case OSC: return "osc " + address + " " + std::to_string(argument);
    case MIDI_CC: return midi + " cc " + std::to_string(number);
    case MIDI_NOTE: return midi + " note " + std::to_string(number);
    case MIDI_BEND: return midi + " bend";
    case MIDI_PRESSURE: return midi + " pressure";
    }
    return "";
}

// `c <= ' '` rejects NUL, the blank and every control character below 0x20; 0x7f is DEL. Bytes
// above 0x7f pass, so UTF-8 addresses are accepted.
bool valid_osc_address(const char* address, size_t length) {
    if (length == 0 || address[0] != '/') return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

namespace {

// `out` is written only after parse_decimal_integer accepts the word within min..max, so on false
// the caller's field keeps its value.
bool whole_number(const std::string& word, long long min, long long max, int& out) {
    long long value = 0;
    if (!parse_decimal_integer(word.c_str(), min, max, value)) return false;
    out = static_cast<int>(value);
    return true;
}

// A word the caller meant as a number, in range or not: "-1", "7", "+3".
bool looks_whole(const std::string& word) {
    // The word must not be empty, since word[0] is read unchecked. A lone sign has no digits and
    // fails. For example, "+3" and "-1" pass and "3x" fails.
    size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size()) return false;
    for (; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

}  // namespace

// `word(i)` yields nullptr past the end of `words`, so a short line reports what is missing. The
// control is built in `c`, and only a full success copies it to `out` and advances `at` by `used`.
bool parse_control(const std::vector<std::string>& words, size_t& at, Control& out, std::string& why) {
    auto word = [&](size_t i) -> const std::string* { return at + i < words.size() ? &words[at + i] : nullptr; };
    Control c;
    size_t used = 0;
    if (!word(0)) {
        why = "missing control (osc ADDRESS [ARGUMENT] or midi CHANNEL cc|note|bend|pressure)";
        return false;
    }
    if (*word(0) == "osc") {
        const std::string* address = word(1);
        if (!address) {
            why = "missing OSC address";
            return false;
        }
        if (!valid_osc_address(address->data(), address->size())) {
            why = "bad OSC address '" + *address + "' (it starts with '/' and holds no blank or control character)";
            return false;
        }
        c.kind = Control::OSC;
        c.address = *address;
        used = 2;
        // The argument index is optional. For {"osc","/a","7"} the index is 7 and three words are
        // used. For {"osc","/a","level"} the index stays 0 and "level" is left for the caller.
        // "-1" looks whole, so it is reported as out of range rather than left behind.
        if (const std::string* argument = word(2); argument && !argument->empty() && looks_whole(*argument)) {
            if (!whole_number(*argument, 0, CONTROL_MAX_OSC_ARGUMENT, c.argument)) {
                why = "bad OSC argument index '" + *argument + "' (0.." + std::to_string(CONTROL_MAX_OSC_ARGUMENT) + ")";
                return false;
            }
            used = 3;
        }
    } else if (*word(0) == "midi") {
        const std::string* channel = word(1);
        if (!channel) {
            why = "missing MIDI channel";
            return false;
        }
        if (!whole_number(*channel, 1, 16, c.channel)) {
            why = "bad MIDI channel '" + *channel + "' (1..16)";
            return false;
        }
        const std::string* what = word(2);
        if (!what) {
            why = "missing cc, note, bend or pressure after the MIDI channel";
            return false;
        }
        // cc and note share the 0..127 number check and differ only in kind and the word used in
        // messages.
        if (*what == "cc" || *what == "note") {
            c.kind = *what == "cc" ? Control::MIDI_CC : Control::MIDI_NOTE;
            const std::string* number = word(3);
            const char* name = *what == "cc" ? "controller" : "note";
            if (!number) {
                why = std::string("missing ") + name + " number";
                return false;
            }
            if (!whole_number(*number, 0, 127, c.number)) {
                why = std::string("bad ") + name + " number '" + *number + "' (0..127)";
                return false;
            }
            used = 4;
        } else if (*what == "bend" || *what == "pressure") {
            c.kind = *what == "bend" ? Control::MIDI_BEND : Control::MIDI_PRESSURE;
            used = 3;
        } else {
            why = "'" + *what + "' is not cc, note, bend or pressure";
            return false;
        }
    } else {
        why = "'" + *word(0) + "' is no control (osc or midi)";
        return false;
    }
    out = c;
    at += used;
    return true;
}

// ---- MIDI messages into moves ------------------------------------------------------------

namespace {

bool data_byte(int value) { return value >= 0 && value <= 127; }
bool valid_channel(int channel) { return channel >= 1 && channel <= 16; }

void move(std::vector<ControlMove>& out, Control::Kind kind, int channel, int number, double fraction,
          ControlClock::time_point at) {
    ControlMove m;
    m.control.kind = kind;
    m.control.channel = channel;
    m.control.number = number;
    m.fraction = fraction;
    m.at = at;
    out.push_back(m);
}

}  // namespace

void MidiDecoder::controller(int channel, int number, int value, ControlClock::time_point at,
                             std::vector<ControlMove>& out) {
    // Out-of-range input is dropped before any pairing state changes.
    if (!valid_channel(channel) || !data_byte(number) || !data_byte(value)) return;
    // Controllers N and N+32 share the slot pairs[channel-1][N % 32]. For example, controller 39
    // lands in the same slot as controller 7.
    if (pairing && number < 64) {
        Pair& p = pairs[channel - 1][number % 32];
        if (number < 32) {
            // A new MSB clears the stored LSB, so the value is MSB<<7 until the next LSB arrives.
            p.msb = static_cast<uint8_t>(value);
            p.lsb = 0;
            // Before any LSB the controller is 7-bit: a value of 127 gives 1.0, so a plain fader
            // reaches the top.
            if (!p.paired) {
                move(out, Control::MIDI_CC, channel, number, value / 127.0, at);
                return;
            }
        } else {
            // The first LSB pairs the slot for good. The move is reported under N (number % 32),
            // never under N+32.
            p.paired = true;
            p.lsb = static_cast<uint8_t>(value);
        }
        // For MSB 64 and LSB 0, (64<<7 | 0) / 16383 = 8192/16383 ≈ 0.50003. For MSB 127 and LSB
        // 127, the result is 16383/16383 = 1.0.
        move(out, Control::MIDI_CC, channel, number % 32, (p.msb << 7 | p.lsb) / 16383.0, at);
        return;
    }
    // Reached for controllers 64..127, or for any controller when pairing is off.
    move(out, Control::MIDI_CC, channel, number, value / 127.0, at);
}

void MidiDecoder::controller14(int channel, int number, int value, ControlClock::time_point at,
                               std::vector<ControlMove>& out) {
    if (!valid_channel(channel) || number < 0 || number >= 32 || value < 0 || value > 16383) return;
    Pair& p = pairs[channel - 1][number];
    p.paired = true;
    // Both halves are stored, so a later 7-bit LSB or MSB message for the same N combines with
    // this value.
    p.msb = static_cast<uint8_t>(value >> 7);
    p.lsb = static_cast<uint8_t>(value & 127);
    move(out, Control::MIDI_CC, channel, number, value / 16383.0, at);
}

void MidiDecoder::note(int channel, int note, int velocity, ControlClock::time_point at,
                       std::vector<ControlMove>& out) {
    // Note off arrives here with velocity 0 (see channel_message), so a release always reports 0.
    if (!valid_channel(channel) || !data_byte(note) || !data_byte(velocity)) return;
    move(out, Control::MIDI_NOTE, channel, note, velocity / 127.0, at);
}

void MidiDecoder::pitch_bend(int channel, int value, ControlClock::time_point at, std::vector<ControlMove>& out) {
    if (!valid_channel(channel) || value < 0 || value > 16383) return;
    // Bend has no number, so it is reported as 0. Centre 8192 gives 8192/16383.
    move(out, Control::MIDI_BEND, channel, 0, value / 16383.0, at);
}

void MidiDecoder::pressure(int channel, int value, ControlClock::time_point at, std::vector<ControlMove>& out) {
    if (!valid_channel(channel) || !data_byte(value)) return;
    move(out, Control::MIDI_PRESSURE, channel, 0, value / 127.0, at);
}

// ---- Raw MIDI bytes ----------------------------------------------------------------------

namespace {

// Data bytes that follow a status byte; system common messages (0xF1..0xF6) included, so their
// data is skipped rather than taken for running status.
int data_length(uint8_t status) {
    // 0xC0 (program change) and 0xD0 (channel pressure) carry one data byte; 0x80, 0x90, 0xA0,
    // 0xB0 and 0xE0 carry two. In the system range, 0xF2 carries two, 0xF1 and 0xF3 carry one, and
    // the rest carry none.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0:
        if (status == 0xF2) return 2;
        if (status == 0xF1 || status == 0xF3) return 1;
        return 0;
    default: return 2;
    }
}

}  // namespace

// Decoder state (`status`, `data_bytes`, `data_count`, `in_sysex`) persists between calls, so a
// message split across two buffers completes on the second call.
void MidiDecoder::bytes(const uint8_t* data, size_t size, ControlClock::time_point at, std::vector<ControlMove>& out) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        // `status` and `data_count` are left alone, so running status and a half-read message
        // survive a clock byte.
        if (b >= 0xF8) continue;  // real-time: may come anywhere, even inside a message, and changes nothing
        if (b & 0x80) {
            // Any status but real-time ends a SysEx (0xF7 is only its proper end) and whatever
            // message was incomplete.
            in_sysex = b == 0xF0;
            // 0xF0 and 0xF7 leave no status, so SysEx payload and stray data after it are dropped.
            status = b == 0xF0 || b == 0xF7 ? 0 : b;
            data_count = 0;
            // A system common status with no data bytes (such as 0xF6) clears the status at once,
            // so following data bytes are dropped.
            if (status >= 0xF0 && data_length(status) == 0) status = 0;
            continue;
        }
        if (in_sysex || status == 0) continue;
        // `data_count` is reset once it reaches data_length (at most 2), so the index stays within
        // data_bytes.
        data_bytes[data_count++] = b;
        if (data_count < data_length(status)) continue;
        data_count = 0;
        // A channel status is kept after its message, which gives running status. For example, B0
        // 07 40 07 50 yields two moves of controller 7.
        if (status < 0xF0) channel_message(at, out);
        else status = 0;  // system common ends running status: following data bytes belong to nothing
    }
}

void MidiDecoder::channel_message(ControlClock::time_point at, std::vector<ControlMove>& out) {
    // The low nibble 0..15 becomes channel 1..16.
    const int channel = (status & 0x0F) + 1;
    const int a = data_bytes[0], b = data_bytes[1];
    switch (status & 0xF0) {
    // Note off is taken as a release; its release velocity `b` is ignored.
    case 0x80: note(channel, a, 0, at, out); break;
    case 0x90: note(channel, a, b, at, out); break;
    case 0xB0: controller(channel, a, b, at, out); break;
    case 0xD0: pressure(channel, a, at, out); break;
    // The first data byte is the low 7 bits and the second the high. For example, 00 40 gives
    // 0x40<<7 = 8192, the centre.
    case 0xE0: pitch_bend(channel, a | b << 7, at, out); break;
    default: break;  // polyphonic pressure, program change: no control of ours
    }
}
