/*
 * Writes files so that an earlier version survives a failed save, and checks files before they are
 * read or replaced. AtomicFile writes "<path>.partial" and renames it over the target on commit,
 * removing it otherwise. ReplacingFile follows links to the real target, refuses anything but a
 * regular file, and creates an exclusive partial file beside it that carries the process id and
 * the target's permissions. replace() then renames that partial file over the target. The free
 * functions probe writability, create folder prefixes, and open a file to be read whole only after
 * its type and size pass.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/lower_case.h"

bool AtomicFile::open(const char* path) {
    // Abandoning first drops any unfinished partial file from an earlier open of the same object.
    // fopen with "wb" truncates a leftover partial file of the new name.
    abandon();
    target = path;
    partial = target + ".partial";
    file = fopen(partial.c_str(), "wb");
    return file != nullptr;
}

bool AtomicFile::commit() {
    if (!file) return false;
    bool ok = fflush(file) == 0;
    // fclose runs even when the flush failed, and both must succeed. On any failure the partial
    // file is unlinked and the target keeps its old content.
    ok = fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok || rename(partial.c_str(), target.c_str()) != 0) {
        unlink(partial.c_str());
        return false;
    }
    return true;
}

void AtomicFile::abandon() {
    if (!file) return;
    fclose(file);
    file = nullptr;
    unlink(partial.c_str());
}

namespace {

// The file a chain of symbolic links at `path` ends in (`path` itself when it is no link), which
// need not exist yet. Only the last name is followed here: the system follows the folders.
bool follow_links(const std::string& path, std::string& target, std::string& reason) {
    target = path;
    // Gives up after 40 links with ELOOP. The buffer is sized from the link's st_size plus one, or
    // 256 when the size is not positive. A result that fills the buffer counts as truncated and
    // fails with ENAMETOOLONG. A relative link is resolved against the folder of the current name:
    // "d/l" pointing at "x" gives "d/x".
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), &link[0], link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size()) {
            reason = path + ": " + strerror(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(length));
        const size_t slash = target.rfind('/');
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    reason = path + ": " + strerror(ELOOP);
    return false;
}

// "b.mp4" -> "b<mark>.mp4"; a name without an ending, or a hidden one (".b"), gets it at the end.
std::string with_mark(const std::string& path, const std::string& mark) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot inside the last name counts. For "v.d/b" the dot at 1 lies before start 4, giving
    // "v.d/b<mark>". For ".b" the dot equals start, giving ".b<mark>".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= start) return path + mark;
    return path.substr(0, dot) + mark + path.substr(dot);
}

}  // namespace

bool ReplacingFile::create(const std::string& path, std::string& reason) {
    // Cleared first, so a failed create leaves nothing for replace or remove_partial to act on.
    target.clear();
    partial.clear();
    std::string followed;
    if (!follow_links(path, followed, reason)) return false;
    struct stat info;
    const bool exists = stat(followed.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        reason = followed + ": is a folder";
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        reason = followed + ": is not a regular file (a FIFO, a device or a socket), which a capture cannot replace";
        return false;
    }
    const std::string mark = ".partial-" + std::to_string(getpid());
    // Names tried are mark, then mark-2 up to mark-100. O_EXCL turns an existing name into EEXIST
    // and the next name is tried; any other error fails at once.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = with_mark(followed, attempt == 1 ? mark : mark + "-" + std::to_string(attempt));
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = followed + ": " + strerror(errno);
            return false;
        }
        // The replacement keeps the permissions of the file it replaces.
        if (exists) (void)fchmod(fd, info.st_mode & 07777);
        close(fd);
        target = followed;
        partial = name;
        return true;
    }
    reason = followed + ": 100 partial files of it exist already";
    return false;
}

bool ReplacingFile::replace(std::string& reason) {
    // Without a partial file it returns false and leaves `reason` unchanged. Clearing after a
    // successful rename makes a later remove_partial do nothing.
    if (partial.empty()) return false;
    if (rename(partial.c_str(), target.c_str()) != 0) {
        reason = target + ": " + strerror(errno);
        return false;
    }
    partial.clear();
    return true;
}

void ReplacingFile::remove_partial() {
    if (!partial.empty()) unlink(partial.c_str());
    partial.clear();
}

bool ReplacingFile::check(const std::string& path, std::string& reason) {
    ReplacingFile probe;
    if (!probe.create(path, reason)) return false;
    probe.remove_partial();
    return true;
}

bool can_write_file(const std::string& path, std::string& reason) {
    // O_EXCL creates only a new name, which is removed again. An existing file is opened without
    // O_CREAT or O_TRUNC, so its content is unchanged. O_NONBLOCK makes a FIFO with no reader fail
    // with ENXIO instead of waiting.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        unlink(path.c_str());
        return true;
    }
    if (errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    reason = errno == ENXIO ? std::string("a FIFO that nothing reads") : std::string(strerror(errno));
    return false;
}

bool create_directories(const char* path) {
    std::string prefix = path;
    // Each '/' after a leading one briefly ends the string there. So "a/b/c" creates "a" and "a/b"
    // but not "c", while "a/b/" also creates "a/b". EEXIST from mkdir counts as success.
    for (size_t i = prefix[0] == '/' ? 1 : 0; i < prefix.size(); ++i) {
        if (prefix[i] != '/') continue;
        prefix[i] = 0;
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
        } else if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        prefix[i] = '/';
    }
    return true;
}

bool regular_file_size(FILE* stream, uint64_t limit, uint64_t& size, std::string& reason) {
    struct stat info;
    if (!stream || fstat(fileno(stream), &info) != 0) {
        // A null stream may leave errno at zero, so EBADF stands in for a reason.
        reason = strerror(errno ? errno : EBADF);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "is a folder";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    if (length > limit) {
        reason = "is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    size = length;
    return true;
}

OpenedFile open_regular_file(const char* path, const char* mode, uint64_t limit) {
    OpenedFile result;
    // O_NONBLOCK keeps open() from waiting on a FIFO or device with no writer, so its type can be
    // checked first.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.reason = strerror(errno);
        return result;
    }
    FILE* stream = nullptr;
    const int flags = fcntl(fd, F_GETFL);
    // Reads of a regular file ignore O_NONBLOCK; it is cleared all the same, as the stream is
    // the caller's to use as any other.
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = fdopen(fd, mode);
    if (!stream) {
        // errno is saved across close so the caller still sees the fcntl or fdopen error.
        const int error = errno;
        close(fd);
        errno = error;
        result.reason = strerror(error);
        return result;
    }
    if (!regular_file_size(stream, limit, result.size, result.reason)) {
        fclose(stream);
        // `refused` marks a type or size refusal, as opposed to an open failure. fclose also
        // closes the descriptor.
        result.refused = true;
        return result;
    }
    result.stream = stream;
    return result;
}

std::string lower_case_ending(const std::string& name) {
    // "Song.MP3" gives ".mp3"; "ab" gives "ab".
    return lower_case(name.size() >= 4 ? name.substr(name.size() - 4) : name);
}

std::string executable_folder() {
    char path[4096];
    // readlink does not terminate the text, so the string is built from the returned length.
    // "/usr/bin/z" gives "/usr/bin", and a program at "/z" gives "/" because its slash is at 0.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}
