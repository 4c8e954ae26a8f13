// zorvane-tool music: what the engine makes of a soundtrack.
#include <cstdio>

#include "commands.h"
#include "util/data/data.h"
#include "util/music/music.h"

// Only argv[0] is read; the command table admits exactly one argument.
int run_music_info(int, char** argv) {
    if (!readable_file(argv[0])) return 1;
    // The data file mode is set to none, so the soundtrack is read as a loose file.
    set_datafile_mode(DATAFILE_MODE_NONE);
    Music music(argv[0], static_cast<float>(SOUNDTRACK_BPM), 0.0f, CaptureAudio::No, TrackSource::Files);
    const AudioFormat& f = music.audio_format;
    // Samples divided by channels and rate, with zero guarded; 2,646,000 samples, 2 channels at
    // 44100 give 30.000.
    double seconds = f.channels && f.samples_per_second
                         ? static_cast<double>(music.sample_count) / f.channels / f.samples_per_second
                         : 0.0;
    printf("channels %u rate %u samples %u seconds %.3f\n", f.channels, f.samples_per_second,
           music.sample_count, seconds);
    return 0;
}
