#include "platform/file_watcher.h"

#include <dirent.h>
#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>

namespace {

constexpr uint32_t FOLDER_EVENTS =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF;

bool is_folder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_link(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool is_linked_folder(const std::string& path) { return is_link(path) && is_folder(path); }

}  // namespace

FileWatcher::~FileWatcher() {
    if (fd >= 0) close(fd);
}

bool FileWatcher::start(const std::string& root, std::string& error) {
    if (fd >= 0) return true;
    if (!is_folder(root)) {
        error = root + " is not a folder";
        return false;
    }
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        error = std::string("inotify: ") + strerror(errno);
        return false;
    }
    watch_tree(root, 0, false);
    if (folders.empty()) {
        error = "can't watch " + root + ": " + strerror(errno);
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}

bool FileWatcher::add_folder(const std::string& folder) {
    if (folders.size() >= MAX_FOLDERS) {
        if (!told_bound)
            notices.push_back("Not watching " + folder + " and the folders after it: at most " +
                              std::to_string(MAX_FOLDERS) + " folders are watched");
        told_bound = true;
        return false;
    }
    const int wd = inotify_add_watch(fd, folder.c_str(), FOLDER_EVENTS | IN_ONLYDIR);
    if (wd < 0) {
        const int error = errno;
        // A folder gone or closed to us is its own story; the system's limit would repeat
        // for every folder after it.
        if (error != ENOSPC || !told_refusal)
            notices.push_back("Not watching " + folder + ": " + strerror(error) +
                              (error == ENOSPC ? " (the system's limit, fs.inotify.max_user_watches, is reached)" : ""));
        if (error == ENOSPC) told_refusal = true;
        errno = error;
        return false;
    }
    // The system gives one watch per folder, whatever the path: a known one is a folder seen
    // again through a link, and walking it again would never end on a link up the tree.
    if (folders.count(wd)) return false;
    folders[wd] = folder;
    return true;
}

// A folder that appears while running (unpacked, or renamed into place) may already hold
// files by the time its watch exists: those count as changed.
void FileWatcher::watch_tree(const std::string& top, uint64_t now_ms, bool report_files) {
    // Real folders depth first, and the linked ones only after them, so that a folder is known
    // by its own path rather than by a link that happens to come first in its parent.
    std::vector<std::string> real{top};
    std::deque<std::string> linked;
    while (!real.empty() || !linked.empty()) {
        std::string folder;
        if (!real.empty()) {
            folder = std::move(real.back());
            real.pop_back();
        } else {
            folder = std::move(linked.front());
            linked.pop_front();
        }
        if (!add_folder(folder)) continue;
        DIR* dir = opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            std::string path = folder + "/" + entry->d_name;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) real.push_back(std::move(path));
            else if (S_ISLNK(info.st_mode) && is_folder(path)) linked.push_back(std::move(path));
            else if (report_files) changes[path] = Change{now_ms, true};
        }
        closedir(dir);
    }
}

// A folder renamed away: its watches go, and a rename within the tree watches it again under
// its new path (the system would otherwise hand back the same watch, still named by the old).
void FileWatcher::forget_tree(const std::string& folder) {
    const std::string below = folder + "/";
    for (auto it = folders.begin(); it != folders.end();) {
        if (it->second == folder || it->second.compare(0, below.size(), below) == 0) {
            inotify_rm_watch(fd, it->first);
            it = folders.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = changes.lower_bound(below); it != changes.end() && it->first.compare(0, below.size(), below) == 0;)
        it = changes.erase(it);
}

std::vector<std::string> FileWatcher::take_notices() {
    std::vector<std::string> taken;
    taken.swap(notices);
    return taken;
}

void FileWatcher::take_events(uint64_t now_ms) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0) return;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders.find(event->wd);
            if (folder == folders.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
                folders.erase(folder);
                continue;
            }
            if (event->len == 0) continue;
            const std::string path = folder->second + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) watch_tree(path, now_ms, true);
                else if (event->mask & (IN_MOVED_FROM | IN_DELETE)) forget_tree(path);
                continue;
            }
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && is_linked_folder(path)) {
                watch_tree(path, now_ms, true);
                continue;
            }
            if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
                changes.erase(path);  // an editor's temporary file, renamed over the real one
                continue;
            }
            Change& change = changes[path];
            change.last_ms = now_ms;
            // A rename brings a whole file, and so does a new link (it has no writer to close
            // it); anything else waits for its writer's close.
            change.closed = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 ||
                            ((event->mask & IN_CREATE) && is_link(path));
        }
    }
}

std::vector<std::string> FileWatcher::poll(uint64_t now_ms) {
    std::vector<std::string> settled;
    if (fd < 0) return settled;
    take_events(now_ms);
    for (auto it = changes.begin(); it != changes.end();) {
        if (it->second.closed && now_ms >= it->second.last_ms + QUIET_MS) {
            settled.push_back(it->first);
            it = changes.erase(it);
        } else {
            ++it;
        }
    }
    return settled;
}
