#include "authoring/live_reload/live_reload.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/ui.h"
#include "util/music/music.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/sync/sync.h"
#include "util/texture/texture.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool LiveReload::start(std::string& error) {
    const bool started = watcher.start(ROOT, error);
    if (started) tell_notices();
    return started;
}

void LiveReload::tell_notices() {
    for (const std::string& notice : watcher.take_notices()) {
        fprintf(stderr, "Live reload: %s\n", notice.c_str());
        fflush(stderr);
    }
}

std::vector<std::string> LiveReload::update(Music& music, bool editor_owns_tracks, uint64_t now_ms) {
    std::vector<std::string> settled = watcher.poll(now_ms);
    tell_notices();
    Batch batch;
    for (const std::string& path : settled) reload(path, music, editor_owns_tracks, batch);
    return settled;
}

bool LiveReload::reload(const std::string& path, Music& music, bool editor_owns_tracks, Batch& batch) {
    std::string failure;
    std::vector<std::string> taken;
    // Files whose standing failure a success here mends: the file itself, and every file of a
    // program or of the music description that builds again, whichever of them was at fault.
    std::vector<std::string> mended{path};
    // Each reader answers how many things took the file (0: none reads it) or -1 with an error.
    // Every reader reports a bad file as a fatal report or a message box at start-up; here the
    // show goes on, and what they say becomes this file's report.
    auto attempt = [&](const char* what, const std::function<int(std::string&)>& work) {
        std::string error;
        int result = -1;
        MessageBoxCapture boxes;
        if (!run_catching_fatal([&] { result = work(error); }, error)) result = -1;
        std::string said = boxes.lines();
        if (!said.empty() && said.back() == '\n') said.pop_back();
        if (result > 0) {
            taken.push_back(std::string(what) + " " + std::to_string(result));
        } else if (result < 0 && failure.empty()) {
            failure = error.empty() ? said : said.empty() ? error : error + "\n" + said;
        }
    };

    // A program that fails to build keeps its last good self; the others still take the file.
    // One built for an earlier file of this batch is not built again.
    attempt("programs", [&](std::string& error) {
        int built = 0;
        bool failed = false;
        for (ShaderProgram* program : ShaderProgram::programs_using(path)) {
            if (!batch.programs.insert(program).second) continue;
            std::string own;
            if (program->reload(own)) {
                ++built;
                mended.push_back(program->vertex_file);
                mended.push_back(program->fragment_file);
            } else if (!failed) {
                failed = true;
                error = own;
            }
        }
        return failed ? -1 : built;
    });
    attempt("textures", [&](std::string& error) { return Texture::reload_file(path, error); });
    if (!editor_owns_tracks && starts_with(path, Music::SYNC_BASE_PATH)) {
        attempt("tracks", [&](std::string& error) {
            const int result = reload_track_file(music.sync_device, path.c_str());
            if (result < 0) error = music.sync_device->problem;
            return result;
        });
    }
    // The score is read once for a batch however many of its files it holds; a file in the
    // music's folder that the description does not name is nothing to it.
    if (!batch.description_read && music.reads_description_file(path)) {
        batch.description_read = true;
        attempt("music descriptions", [&](std::string& error) {
            if (!music.reload_description(error)) return -1;
            for (const std::string& file : music.description_file_names()) mended.push_back(file);
            return 1;
        });
    }

    if (taken.empty() && failure.empty()) return false;  // nothing in the show reads it
    auto is_mended = [&](const std::string& file) {
        const std::filesystem::path normal = std::filesystem::path(file).lexically_normal();
        for (const std::string& other : mended)
            if (std::filesystem::path(other).lexically_normal() == normal) return true;
        return false;
    };
    failures.erase(std::remove_if(failures.begin(), failures.end(),
                                  [&](const auto& f) { return f.first == path || (failure.empty() && is_mended(f.first)); }),
                   failures.end());
    if (!failure.empty()) {
        // Start-up's reports end the process and say so; this one does not.
        const std::string exiting = " Exiting.\n";
        if (failure.size() > exiting.size() && ends_with(failure, exiting)) failure.resize(failure.size() - exiting.size());
        // Always with the file's name: a decoder's own words may not give it.
        if (failure.find(path) == std::string::npos) failure = path + ": " + failure;
        failures.emplace_back(path, failure);
        fprintf(stderr, "Reload of %s failed: %s%s", path.c_str(), failure.c_str(),
                failure.empty() || failure.back() != '\n' ? "\n" : "");
        fflush(stderr);
        return false;
    }
    std::string what;
    for (const std::string& item : taken) what += (what.empty() ? "" : ", ") + item;
    log_line("Reloaded %s: %s", path.c_str(), what.c_str());
    return true;
}

std::string LiveReload::standing_error() const {
    return failures.empty() ? std::string() : failures.back().second;
}
