// Arbitrary bytes as a live MIDI stream, fed in arbitrary pieces: every move names a real
// control and stands within its range, whatever was half received before.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MidiDecoder decoder;
    decoder.set_14bit_pairing(data[0] & 1);
    std::vector<ControlMove> out;
    for (size_t at = 1; at < size;) {
        // The first byte of each piece says how many of the following bytes arrive together.
        size_t piece = 1 + data[at++] % 16;
        piece = piece < size - at ? piece : size - at;
        decoder.bytes(data + at, piece, ControlClock::time_point{}, out);
        at += piece;
    }
    for (const ControlMove& m : out) {
        const Control& c = m.control;
        if (!(m.fraction >= 0 && m.fraction <= 1)) abort();
        if (c.kind == Control::OSC || c.channel < 1 || c.channel > 16 || c.number < 0 || c.number > 127) abort();
    }
    return 0;
}
