// VideoEncoder: the hand-over of frames to a thread of their own, and the loading of the module
// that holds the encoders.
#include "platform/video_encoder.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/video_encoder_backend.h"

namespace {

// A module is mapped, not read: one cut short faults (SIGBUS) at the first touch of a page past
// its end, inside dlopen. So its header, its segments and its section table (which the linker
// writes last: a file cut anywhere loses it) must lie within the file before it is opened; the
// loader checks the rest (the class, the machine) itself.
bool whole_module(const std::string& path, std::string& error) {
    OpenedFile opened = open_regular_file(path.c_str(), "rb", uint64_t(1) << 31);
    if (!opened.stream) {
        error = path + ": " + opened.reason;
        return false;
    }
    const uint64_t size = opened.size;
    ElfW(Ehdr) header{};
    std::vector<ElfW(Phdr)> segments;
    bool ok = fread(&header, sizeof header, 1, opened.stream) == 1 && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
              header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
              header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phoff <= size &&
              header.e_phnum <= (size - header.e_phoff) / sizeof(ElfW(Phdr)) && header.e_shoff <= size &&
              header.e_shnum <= (size - header.e_shoff) / std::max<size_t>(1, header.e_shentsize);
    if (ok) {
        segments.resize(header.e_phnum);
        ok = fseek(opened.stream, static_cast<long>(header.e_phoff), SEEK_SET) == 0 &&
             fread(segments.data(), sizeof(ElfW(Phdr)), segments.size(), opened.stream) == segments.size();
    }
    fclose(opened.stream);
    if (!ok) {
        error = path + " is not a whole module of this machine (cut short, or no module): build or install it again";
        return false;
    }
    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            error = path + " is cut short (" + std::to_string(size) + " bytes, its contents reach to " +
                    std::to_string(segment.p_offset + segment.p_filesz) + "): build or install it again";
            return false;
        }
    }
    return true;
}

// Beside the program, where the build puts it, else where an installed copy has it. Loaded once
// and never let go: the codec libraries it brings keep threads and state of their own.
EncoderBackend* (*load_backend(std::string& error))() {
    static EncoderBackend* (*make)() = nullptr;
    if (make) return make;
    const std::string folder = executable_folder();
    const std::string places[] = {folder, folder + "/" + ZORVANE_ENCODER_INSTALLED};
    std::string path;
    for (const std::string& place : places) {
        struct stat info;
        if (stat((place + "/" + ENCODER_MODULE_NAME).c_str(), &info) == 0) {
            path = place + "/" + ENCODER_MODULE_NAME;
            break;
        }
    }
    if (path.empty()) {
        error = std::string("The video encoders could not be loaded: no ") + ENCODER_MODULE_NAME + " in " + places[0] +
                " or " + places[1] + "; a build made with ZORVANE_ENCODERS=OFF has none: capture to .avi instead";
        return nullptr;
    }
    if (!whole_module(path, error)) return nullptr;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "The video encoders could not be loaded: " + std::string(why ? why : path.c_str());
        return nullptr;
    }
    // Nothing of a module from another build is called but its stamp.
    auto stamp = reinterpret_cast<const char* (*)()>(dlsym(module, ENCODER_STAMP_NAME));
    const std::string own = encoder_stamp();
    const char* theirs = stamp ? stamp() : nullptr;
    if (!theirs || own != theirs) {
        error = path + " belongs to another build of the program (" +
                (theirs ? "it is \"" + printable_bytes(theirs, strnlen(theirs, 200)) + "\"" : std::string("it has no stamp")) +
                ", this program needs \"" + own + "\"): build or install it again with the program";
        return nullptr;
    }
    make = reinterpret_cast<EncoderBackend* (*)()>(dlsym(module, ENCODER_FACTORY_NAME));
    if (!make) error = path + " has no " + ENCODER_FACTORY_NAME;
    return make;
}

}  // namespace

// The show hands each frame and its samples over and goes on drawing the next; one thread
// converts, encodes and writes them, in the order they came. At most a few frames wait, so that
// a slow disk or encoder holds the show back rather than filling the memory.
struct VideoEncoder::Pipeline {
    static constexpr size_t MOST_WAITING = 3;
    struct Job {
        bool video = false;
        std::vector<uint8_t> pixels;
        std::vector<int16_t> samples;
        int sample_frames = 0;
    };
    EncoderBackend& encoder;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<std::vector<uint8_t>> spare_pixels;
    bool busy = false, ending = false, failed = false;
    std::string failure;
    std::thread thread;

    explicit Pipeline(EncoderBackend& encoder) : encoder(encoder), thread([this] { run(); }) {}

    void run() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [this] { return ending || !jobs.empty(); });
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            const bool skip = failed;
            held.unlock();
            std::string error;
            bool ok = true;
            if (!skip) {
                ok = job.video ? encoder.add_video_frame(job.pixels.data(), error)
                               : encoder.add_audio(job.samples.data(), job.sample_frames, error);
            }
            held.lock();
            if (!ok && !failed) {
                failed = true;
                failure = error;
            }
            if (job.video) spare_pixels.push_back(std::move(job.pixels));
            busy = false;
            changed.notify_all();
        }
    }

    // False once a job has failed, with its reason.
    bool push(Job job, std::string& error) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return failed || jobs.size() < MOST_WAITING; });
        if (failed) {
            error = failure;
            return false;
        }
        jobs.push_back(std::move(job));
        changed.notify_all();
        return true;
    }

    std::vector<uint8_t> spare() {
        std::lock_guard<std::mutex> held(lock);
        if (spare_pixels.empty()) return {};
        std::vector<uint8_t> buffer = std::move(spare_pixels.back());
        spare_pixels.pop_back();
        return buffer;
    }

    // Waits for every job; false with the first failure's reason.
    bool drain(std::string& error) {
        {
            std::lock_guard<std::mutex> held(lock);
            ending = true;
            changed.notify_all();
        }
        thread.join();
        if (failed) error = failure;
        return !failed;
    }
};

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() {
    std::string ignored;
    finish(ignored);
}

bool VideoEncoder::check(const VideoEncoderSettings& wanted, std::string& error) {
    if (wanted.width < 1 || wanted.height < 1) {
        error = "The picture has no pixels (" + std::to_string(wanted.width) + "x" + std::to_string(wanted.height) + ")";
        return false;
    }
    if (wanted.container == VideoContainer::Mp4 && (wanted.width % 2 != 0 || wanted.height % 2 != 0)) {
        error = "MP4 capture needs an even width and height (H.264 in 4:2:0), not " + std::to_string(wanted.width) + "x" +
                std::to_string(wanted.height) + ": choose another --size or --capture-size, or capture to .mkv";
        return false;
    }
    // FFV1 cuts every picture into slices at least two pixels across each way but the smallest.
    if (wanted.container == VideoContainer::Mkv && (wanted.width < 2 || wanted.height < 2)) {
        error = "MKV capture (FFV1) needs at least 2x2 pixels, not " + std::to_string(wanted.width) + "x" +
                std::to_string(wanted.height) + ": choose another --size or --capture-size";
        return false;
    }
    return load_backend(error) != nullptr;
}

bool VideoEncoder::open(const VideoEncoderSettings& wanted, std::string& error) {
    if (!check(wanted, error)) return false;
    EncoderBackend* (*make)() = load_backend(error);
    if (!make) return false;
    // Past a file size limit a write should fail with the system's reason, not kill the run.
    signal(SIGXFSZ, SIG_IGN);
    impl.reset(make());
    if (!impl || !impl->open(wanted, error)) {
        impl.reset();
        return false;
    }
    settings = wanted;
    pipeline = std::make_unique<Pipeline>(*impl);
    return true;
}

bool VideoEncoder::add_video_frame(const uint8_t* pixels, std::string& error) {
    if (!pipeline) return false;
    Pipeline::Job job;
    job.video = true;
    job.pixels = pipeline->spare();
    job.pixels.assign(pixels, pixels + static_cast<size_t>(settings.width) * settings.height * 3);
    return pipeline->push(std::move(job), error);
}

bool VideoEncoder::add_audio(const int16_t* samples, int sample_frames, std::string& error) {
    if (!pipeline) return false;
    if (sample_frames <= 0) return true;
    Pipeline::Job job;
    job.samples.assign(samples, samples + static_cast<size_t>(sample_frames) * settings.channels);
    job.sample_frames = sample_frames;
    return pipeline->push(std::move(job), error);
}

bool VideoEncoder::finish(std::string& error) {
    if (!impl) return true;
    bool ok = pipeline ? pipeline->drain(error) : true;
    pipeline.reset();
    std::string closing;
    // A file whose frames failed is still closed as far as it goes, so that what reached it plays.
    if (!impl->finish(closing) && ok) {
        ok = false;
        error = closing;
    }
    impl.reset();
    return ok;
}

bool VideoEncoder::is_open() const { return impl != nullptr; }
