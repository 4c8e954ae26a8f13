/*
 * Records frames to a file, choosing the output by the file's ending, or writing stills when
 * shots_every is above zero. Each rendered frame is handed to the output together with its slice
 * of the decoded music's samples. The expected order is: the constructor opens the output,
 * add_frame is called once per frame with shown reporting progress, then finish is called once.
 * finish clears the output, so calling it again returns true and shown does nothing. check uses
 * the same setup and format lookup to test the target before a run.
 */
#include "capture/capture.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/fatal.h"

namespace {

// The capture formats, by the file's lower-cased ending; a file of any other ending is an AVI
// capture. A new format is its output's file and a row here.
struct Format {
    const char* ending;
    std::unique_ptr<CaptureOutput> (*open)(const CaptureSetup& setup);
    bool (*check)(const CaptureSetup& setup, std::string& reason);
};
const Format FORMATS[] = {
    {".mp4", open_encoded_output, check_encoded_output},
    {".mkv", open_encoded_output, check_encoded_output},
};
// This is the fallback for every ending not listed in FORMATS.
const Format AVI = {".avi", open_avi_output, check_avi_output};

bool stills(const DirectorRun& run) { return run.shots_every > 0; }

CaptureSetup setup_for(const DirectorRun& run, int width, int height) {
    CaptureSetup setup;
    setup.run = &run;
    // Stills go to the shots folder, and a run with no capture file name writes the default .avi.
    setup.name = stills(run) ? run.shots_dir : run.capture_file.empty() ? std::string("Zorvane") + ".avi" : run.capture_file;
    setup.width = width;
    setup.height = height;
    // The rate is clamped to at least 1, so a zero or negative setting still gives the outputs a
    // positive frame rate.
    setup.frames_per_second = std::max(1, run.frames_per_second);
    return setup;
}

// The ending is lower-cased first, so "Show.MP4" uses the encoded output.
const Format& format_of(const std::string& name) {
    const std::string ending = lower_case_ending(name);
    for (const Format& format : FORMATS)
        if (ending == format.ending) return format;
    return AVI;
}

}  // namespace

// The list is comma-separated partial names by default, or target names when targets is true, and
// is empty when there are no files.
std::string joined_names(const std::vector<ReplacingFile>& files, bool targets) {
    std::string text;
    for (const ReplacingFile& file : files)
        text += (text.empty() ? "" : ", ") + (targets ? file.target_name() : file.partial_name());
    return text;
}

Capture::Capture(const DirectorRun& run, int width, int height, int supersample, const CaptureTiming& timing,
                 const Music& music)
    : timing(timing), music(music), reader(width, height, supersample) {
    CaptureSetup setup = setup_for(run, width, height);
    setup.from_seconds = timing.from_seconds;
    setup.audio = music.audio_format;
    output = stills(run) ? open_stills_output(setup) : format_of(setup.name).open(setup);
    progress = std::make_unique<ProgressLine>();
    progress->start(timing.frames, timing.fps, static_cast<double>(tick_count_ms()) / 1000.0);
}

// Stills have nothing to check. A refusal is reported with the same wording as a failed open.
void Capture::check(const DirectorRun& run, int width, int height) {
    if (stills(run)) return;
    const CaptureSetup setup = setup_for(run, width, height);
    std::string reason;
    if (!format_of(setup.name).check(setup, reason))
        ZV_FATAL("Failed to open video file %s\n%s", setup.name.c_str(), reason.c_str());
}

void Capture::add_frame(int32_t number, double seconds, const std::function<std::string()>& scenes) {
    CaptureFrame frame;
    frame.number = number;
    frame.seconds = seconds;
    frame.scenes = scenes;
    // Frame n of the grid carries the sample frames from floor(n x rate / fps) to the next frame's
    // start, so that no frame rate drifts against the music; off the grid n counts from the start.
    const uint64_t channels = std::max<uint64_t>(1, music.audio_format.channels);
    const uint64_t rate = music.audio_format.samples_per_second;
    const uint64_t per = static_cast<uint64_t>(timing.fps);
    // On the grid, n is offset by grid_frame. Off it, n is the frame number itself, and the offset
    // starts from from_sample.
    const uint64_t n = static_cast<uint64_t>(number + std::max<int64_t>(0, timing.grid_frame));
    const uint64_t offset = (timing.grid_frame >= 0 ? 0 : timing.from_sample) + n * rate / per * channels;
    // Whole-division rounding spreads the remainder over frames. At 48000 samples a second and 144
    // frames a second, frames 0, 1 and 2 get 333, 333 and 334 sample frames, and stereo doubles
    // these to values.
    uint64_t count = ((n + 1) * rate / per - n * rate / per) * channels;
    // Past the end of the decoded music there is no audio left to add.
    if (offset >= music.sample_count) {
        count = 0;
    } else if (offset + count >= music.sample_count) {
        // The last frame gets only the values that remain, so the pointer arithmetic below stays
        // inside pcm_samples.
        count = music.sample_count - offset;
    }
    // offset and count are in values, meaning sample frames times channels, and sample_frames
    // divides the channels back out.
    frame.samples = music.pcm_samples.data() + offset;
    frame.sample_values = count;
    frame.sample_frames = static_cast<int>(count / channels);
    // The reader is advanced before the output reads this frame's pixels from it.
    reader.next_frame();
    output->add(frame, reader);
}

void Capture::shown(int32_t done) {
    if (progress) progress->update(done, static_cast<double>(tick_count_ms()) / 1000.0);
}

bool Capture::finish(bool whole, int32_t frames_written) {
    // A second finish, or a finish after a failed open left no output, returns true.
    if (!output) return true;
    output->report();
    progress.reset();
    std::vector<ReplacingFile> kept;
    const bool complete = output->finish(whole, kept);
    output.reset();
    if (complete) return true;
    // The message names the partial files written and the untouched targets, using "are" or "is"
    // by how many files were kept.
    fprintf(stderr, "The capture was cut short: %d of %lld frames written into %s; %s left as it was\n", frames_written,
            static_cast<long long>(timing.frames), joined_names(kept).c_str(),
            (joined_names(kept, true) + (kept.size() > 1 ? " are" : " is")).c_str());
    fflush(stderr);
    return false;
}
