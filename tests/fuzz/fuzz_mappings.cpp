// Arbitrary bytes as the editor's mappings file: every mapping read names a track that can be a
// file and a control that writes as text, and what is written reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control_desk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const std::vector<Mapping> mappings = parse_mappings(text, problems);
    for (const Mapping& m : mappings) {
        if (sync_track_name_problem(m.track.c_str()) || m.track.find('\0') != std::string::npos) abort();
        if (!(m.tolerance == -1 || m.tolerance >= 0)) abort();
    }
    const std::string formatted = format_mappings(mappings);
    std::vector<std::string> none;
    const std::vector<Mapping> again = parse_mappings(formatted, none);
    if (!none.empty() || again.size() != mappings.size() || format_mappings(again) != formatted) abort();
    return 0;
}
