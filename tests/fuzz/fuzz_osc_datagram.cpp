// Arbitrary bytes as one OSC datagram: either moves of controls that a mapping can name, with a
// finite value each, or nothing at all; never a read past the datagram, and never a word on
// standard error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "osc_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ControlMove> out;
    const bool osc = osc_datagram_moves(data, size, ControlClock::time_point{}, out);
    if (!osc && !out.empty()) abort();
    for (const ControlMove& m : out) {
        const Control& c = m.control;
        if (c.kind != Control::OSC || !valid_osc_address(c.address.data(), c.address.size())) abort();
        if (c.argument < 0 || c.argument > CONTROL_MAX_OSC_ARGUMENT || !std::isfinite(m.fraction)) abort();
    }
    return 0;
}
