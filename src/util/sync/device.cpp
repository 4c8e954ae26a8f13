// The sync device and the track model: key search, insertion, deletion and evaluation.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "util/sync/sync.h"

// ---- track model ----------------------------------------------------------------------------

namespace {
// Binary search over the keys: the position of `row` if a key has it (found = true), else the
// position where it would be inserted.
int search_row(const SyncTrack* track, int32_t row, bool& found) {
    // The keys are sorted by strictly rising row, and [lo, hi) is the range still unsearched. With
    // rows 0, 10 and 20, a search for 15 narrows to lo = hi = 2 and reports not found.
    int lo = 0, hi = track->key_count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (track->keys[mid].row < row) lo = mid + 1;
        else if (track->keys[mid].row > row) hi = mid;
        else {
            found = true;
            return mid;
        }
    }
    // Here lo is the first key whose row is greater than `row`, which is where a new key keeps the
    // order.
    found = false;
    return lo;
}
}  // namespace

int find_key_floor(const SyncTrack* track, int32_t row) {
    bool found;
    int at = search_row(track, row, found);
    // This gives the last key at or before `row`, or -1 if every key is later. With rows 0, 10 and
    // 20, row 15 gives 1, row 10 gives 1 and row -5 gives -1.
    return found ? at : at - 1;
}

int insert_key(SyncTrack* track, SyncKey key) {
    bool found;
    int at = search_row(track, key.row, found);
    // A key already at this row is overwritten in place, so rows stay unique and key_count does
    // not change.
    if (found) {
        track->keys[at].value = key.value;
        track->keys[at].interpolation = key.interpolation;
        return 0;
    }
    // Growing comes before the shift so there is room for it. If realloc fails, the old block and
    // key_count are untouched and -1 is returned.
    void* grown = realloc(track->keys, sizeof(SyncKey) * (static_cast<size_t>(track->key_count) + 1));
    if (!grown) return -1;
    track->keys = static_cast<SyncKey*>(grown);
    // The ranges overlap, so memmove is used. It moves the key_count - at keys from `at` one place
    // to the right.
    memmove(track->keys + at + 1, track->keys + at,
            sizeof(SyncKey) * static_cast<size_t>(track->key_count - at));
    track->keys[at] = key;
    ++track->key_count;
    return 0;
}

int delete_key(SyncTrack* track, int32_t row) {
    bool found;
    int at = search_row(track, row, found);
    // A row with no key counts as deleted and returns success.
    if (!found) return 0;
    memmove(track->keys + at, track->keys + at + 1,
            sizeof(SyncKey) * static_cast<size_t>(track->key_count - at - 1));
    --track->key_count;
    // An empty track holds no block, so realloc is never asked for size 0, whose result the
    // standard leaves to the implementation.
    if (track->key_count == 0) {
        free(track->keys);
        track->keys = nullptr;
        return 0;
    }
    void* shrunk = realloc(track->keys, sizeof(SyncKey) * static_cast<size_t>(track->key_count));
    // At this point the key is already removed. On failure the old, larger block stays in keys.
    if (!shrunk) return -1;
    track->keys = static_cast<SyncKey*>(shrunk);
    return 0;
}

float evaluate_track(const SyncTrack* track, double row) {
    // Before the first key the first value is returned, and at or after the last key the last
    // value. Between keys, k0's interpolation blends toward k1. With keys (10, 1.0, linear) and
    // (20, 3.0), row 15 gives t = 0.5 and the value 2.0, while ease-in gives 1.5.
    if (track->key_count == 0) return 0.0f;
    double whole = std::floor(row);
    // Rows beyond what 32 bits hold are before the first or after the last key.
    int32_t floor_row = whole < -2147483648.0 ? INT32_MIN
                        : whole > 2147483647.0 ? INT32_MAX
                                               : static_cast<int32_t>(whole);
    int i = find_key_floor(track, floor_row);
    if (i < 0) return track->keys[0].value;
    // Here i is the last key, so there is no k1.
    if (i > track->key_count - 2) return track->keys[track->key_count - 1].value;
    const SyncKey& k0 = track->keys[i];
    const SyncKey& k1 = track->keys[i + 1];
    // The row difference is taken in double so it cannot overflow int32. It is positive because
    // rows strictly rise.
    double t = (row - k0.row) / (static_cast<double>(k1.row) - k0.row);
    double from = k0.value, span = static_cast<double>(k1.value) - k0.value;
    switch (k0.interpolation) {
        case INTERP_HOLD: return k0.value;
        case INTERP_LINEAR: return static_cast<float>(from + t * span);
        case INTERP_SMOOTHSTEP: return static_cast<float>(from + t * t * (3 - 2 * t) * span);
        case INTERP_EASE_IN: return static_cast<float>(from + std::pow(t, 2.0) * span);
        // An unknown interpolation code evaluates to 0.
        default: return 0.0f;
    }
}

// ---- device ---------------------------------------------------------------------------------

SyncDevice* create_sync_device(const char* base_path, bool editor_mode) {
    // calloc leaves tracks, links and the counts null or zero. Only the fields below need values
    // other than zero.
    SyncDevice* device = static_cast<SyncDevice*>(calloc(1, sizeof(SyncDevice)));
    if (!device) return nullptr;
    device->base_path = strdup(base_path);
    if (!device->base_path) {
        free(device);
        return nullptr;
    }
    // These two fields start at -1 rather than calloc's zero.
    device->last_row_sent = -1;
    device->socket = -1;
    // Track files are opened and read through this table of standard C calls, which
    // set_sync_file_io replaces with a copy of the caller's.
    device->io = SyncFileIo{fopen, fread, fclose};
    device->editor_mode = editor_mode;
    return device;
}

void set_sync_file_io(SyncDevice* device, const SyncFileIo* io) { device->io = *io; }

void destroy_sync_device(SyncDevice* device) {
    if (!device) return;
    // tracks[i] and links[i] belong to the same track, so one loop frees both.
    for (int32_t i = 0; i < device->track_count; ++i) {
        free(device->tracks[i]->name);
        free(device->tracks[i]->keys);
        free(device->tracks[i]);
        free(device->links[i].answer.keys);
        free(device->links[i].disk);
    }
    free(device->tracks);
    free(device->links);
    free(device->base_path);
    free(device);
}

SyncTrack* find_or_add_track(SyncDevice* device, const char* name, float default_value) {
    for (int32_t i = 0; i < device->track_count; ++i)
        if (strcmp(device->tracks[i]->name, name) == 0) return device->tracks[i];

    // Both parallel arrays share track_capacity, which starts at 16 and doubles, for example from
    // 16 to 32. It is stored only once both reallocs succeed.
    if (device->track_count == device->track_capacity) {
        int32_t capacity = device->track_capacity ? device->track_capacity * 2 : 16;
        void* grown = realloc(device->tracks, sizeof(SyncTrack*) * static_cast<size_t>(capacity));
        if (!grown) return nullptr;
        device->tracks = static_cast<SyncTrack**>(grown);
        void* links = realloc(device->links, sizeof(SyncTrackLink) * static_cast<size_t>(capacity));
        if (!links) return nullptr;
        device->links = static_cast<SyncTrackLink*>(links);
        device->track_capacity = capacity;
    }
    SyncTrack* track = static_cast<SyncTrack*>(calloc(1, sizeof(SyncTrack)));
    if (!track) return nullptr;
    track->name = strdup(name);
    if (!track->name) {
        free(track);
        return nullptr;
    }
    SyncTrackLink& link = device->links[device->track_count];
    // Grown memory is not zeroed, so the new link is reset before use.
    link = SyncTrackLink{};
    link.default_value = default_value;
    device->tracks[device->track_count++] = track;
    if (device->editor_mode) note_track_file(device, device->track_count - 1);

    if (request_track(device, track) != 0) return nullptr;
    // A track that got no keys receives a hold key at row 0 carrying the default, so it evaluates
    // to the default everywhere. local_default records that case.
    if (track->key_count == 0) {
        if (insert_key(track, SyncKey{0, default_value, INTERP_HOLD}) != 0) return nullptr;
        link.local_default = true;
    }
    return track;
}

const char* sync_track_name_problem(const char* name) {
    if (!*name) return "an empty name";
    for (const char* c = name; *c; ++c) {
        if (*c == '/') return "a '/' in the name";
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return "a control character in the name";
    }
    // "_" + name + ".track" is one component of the path.
    if (strlen(name) + 7 > NAME_MAX) return "a name too long for a file name";
    return nullptr;
}
