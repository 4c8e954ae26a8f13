// The demo's side of the editor connection in the editor's own process: the engine's sync device
// in editor mode, served in turns with the editor on one thread. For the editor's tests.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net.h"
#include "session.h"
#include "util/sync/sync.h"

// The demo's side: a sync device in editor mode, connected without ever blocking, so the
// editor can be served in between on this one thread.
struct Demo {
    explicit Demo(const std::string& base) : device(create_sync_device(base.c_str(), true)) {}
    ~Demo() {
        net_close(device->socket);
        destroy_sync_device(device);
    }
    SyncDevice* device;
    std::vector<std::string> seen;
    uint32_t now_ms = 0;
};

inline const SyncEditorCallbacks demo_callbacks = {
    [](void* d, int flag) { static_cast<Demo*>(d)->seen.push_back("pause " + std::to_string(flag)); },
    [](void* d, int32_t row) { static_cast<Demo*>(d)->seen.push_back("seek " + std::to_string(row)); },
    [](void*) { return 1; },
    nullptr, nullptr,
    [](void* d, int result) { static_cast<Demo*>(d)->seen.push_back("save " + std::to_string(result)); },
};

// Serves the editor and lets the demo poll (or reconnect) in turn until `done`; false when it
// never happens.
template <typename Done>
bool serve(EditorSession& editor, Demo& demo, Done done, int32_t row = 0) {
    for (int round = 0; round < 2000; ++round) {
        editor.service(5);
        if (demo.device->link == SYNC_LINK_UP) {
            poll_sync_editor(demo.device, row, &demo_callbacks, &demo);
        } else {
            // Only a lost connection waits for the retry time; a greeting is never given up on.
            if (demo.device->link == SYNC_LINK_DOWN) demo.now_ms += SYNC_RETRY_MS;
            reconnect_sync_editor(demo.device, "127.0.0.1", editor.port(), demo.now_ms);
        }
        if (done()) return true;
    }
    return false;
}

// Serves the editor alone until `done`.
template <typename Done>
bool serve(EditorSession& editor, Done done) {
    for (int round = 0; round < 2000; ++round) {
        editor.service(5);
        if (done()) return true;
    }
    return false;
}

// A track's keys as "row:value:interpolation" words.
inline std::string keys_of(const SyncTrack* t) {
    std::string out;
    for (int32_t i = 0; i < t->key_count; ++i) {
        char word[64];
        snprintf(word, sizeof word, "%s%d:%g:%d", out.empty() ? "" : " ", t->keys[i].row,
                 static_cast<double>(t->keys[i].value), t->keys[i].interpolation);
        out += word;
    }
    return out;
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
