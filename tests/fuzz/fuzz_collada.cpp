// Arbitrary bytes as a COLLADA document: a filled scene or a fatal report (thrown here), never a
// crash, a hang or a read outside a table. The reader makes no GL object and looks for no file,
// so the whole of it runs here.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fatal.h"
#include "util/objects3d/dae_reader.h"

namespace {
struct Reported {};

// Both answers, so that found and missing images are both read: an image is there when its
// name has an even length.
bool image_there(const char* path) { return strlen(path) % 2 == 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_fatal_handler([](const FatalReport&) { throw Reported{}; });
    SceneTables tables;
    DaeNotes notes;  // so that what the check command lists is formatted from hostile text too
    std::vector<MaterialImage> images;
    try {
        read_collada(reinterpret_cast<const char*>(data), size, "fuzz/scene.dae", tables, {image_there, &notes, &images});
    } catch (const Reported&) {
    }
    return 0;
}
