// Live reload: while the show reads loose files, what an author saves under data/ reaches the
// running show at the start of the next frame. Shader programs that use the file are built
// again (a failed build keeps the last good program), images are uploaded again into the
// textures made from them, track files are read again while no editor owns the tracks, and a
// change in a file the music description reads rebuilds the score and its modulators. Each
// program and the score are built once for a batch of files that settle together (a checkout,
// a folder unpacked). A failure, whatever the reader, is reported once on standard error with
// its file and stays on screen until a later save of that file (or of another file of the same
// program or score) takes; it never opens a message box, which would stop the show.
// Depends on: platform/file_watcher, util/shaderprogram, util/texture, util/sync, util/music.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_watcher.h"

class Music;
class ShaderProgram;

class LiveReload {
public:
    static constexpr const char* ROOT = "data";

    // Starts watching ROOT; false, with `error`, when the system refuses.
    bool start(std::string& error);
    // Takes the changes that have settled by `now_ms` (the monotonic clock), and names them for
    // readers of files it does not know (the marks).
    std::vector<std::string> update(Music& music, bool editor_owns_tracks, uint64_t now_ms);
    // The latest failure that no later save has mended; empty when none.
    std::string standing_error() const;

private:
    // What one batch has built already.
    struct Batch {
        std::set<const ShaderProgram*> programs;
        bool description_read = false;
    };
    // True when something took the file without failing.
    bool reload(const std::string& path, Music& music, bool editor_owns_tracks, Batch& batch);
    void tell_notices();

    FileWatcher watcher;
    std::vector<std::pair<std::string, std::string>> failures;  // file, report; the latest last
};
