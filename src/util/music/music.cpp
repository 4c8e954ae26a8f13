// Music playback: loading and decoding the soundtrack, the clock, transport, and the sync
// editor exchange once per frame.
#include "util/music/music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "util/data/data.h"
#include "util/music/description.h"

namespace {

using u16 = uint16_t;

// The editor's pause and seek act on the music whose device received them (the data pointer).
const SyncEditorCallbacks editor_callbacks = {
    [](void* music, int flag) {
        // A nonzero flag from the editor pauses and zero resumes; since pause and resume ignore a
        // repeat of the current state, the editor may send the same flag again without toggling
        // playback.
        if (flag) static_cast<Music*>(music)->pause();
        else static_cast<Music*>(music)->resume();
    },
    [](void* music, int32_t row) { static_cast<Music*>(music)->seek_row(row); },
    [](void* music) { return static_cast<Music*>(music)->is_stream_playing() ? 1 : 0; },
    nullptr, nullptr, nullptr,
};

// Handed to the value registry so that tracked values are read at the music's current fractional
// row.
double row_of_current(void* music) { return static_cast<Music*>(music)->get_row(); }

}  // namespace

// ---- construction ---------------------------------------------------------------------------

Music::Music(const char* file_name, float bpm, float beat_offset, CaptureAudio capture_audio, TrackSource tracks,
             SoundtrackDecoding decoding)
    : bpm(bpm), beat_offset(beat_offset), capture_audio(capture_audio == CaptureAudio::Yes),
      finish_later(decoding == SoundtrackDecoding::InBackground) {
    std::string name = file_name;
    const std::string ending = lower_case_ending(name);
    // A bare stream has no score: midi stays null, so the score queries below return empty results
    // or make fatal reports.
    if (ending == ".mp3" || ending == ".ogg") {
        load_music_stream(file_name);
    } else if (ending == ".xml") {
        description_file = name;
        // The reader may adjust this->bpm through the reference and loads any stream it names
        // through the callback, which goes back to this Music's load_music_stream; every file it
        // reads is gathered in description_files.
        midi = read_music_description(
            file_name, this->bpm, [](void* music, const char* path) { static_cast<Music*>(music)->load_music_stream(path); },
            this, &description_files);
    } else {
        ZV_FATAL("Music format %s not supported", ending.c_str());
    }

    rows_per_beat = SYNC_ROWS_PER_BEAT;
    editor_mode = tracks == TrackSource::Editor;
    sync_device = create_sync_device(SYNC_BASE_PATH, editor_mode);
    if (!sync_device) ZV_FATAL("Failed to create sync device!");
    // Only release mode installs archive file functions for the track files; editor mode gets its
    // keys from the editor.
    if (!editor_mode) {
        // Release mode reads its track files from the archive.
        SyncFileIo io{open_file, fread, fclose};
        set_sync_file_io(sync_device, &io);
    }
    if (connect_sync_editor(sync_device, SYNC_EDITOR_HOST, SYNC_EDITOR_PORT) != 0)
        ZV_FATAL("Sync tracker failed to connect to host\n%s:%u: %s (start zorvane-editor first, or run without "
                 "--sync-client)",
                 SYNC_EDITOR_HOST, static_cast<unsigned>(SYNC_EDITOR_PORT), sync_device->problem);
    // Made last, once the device is connected, since the registry reads values through it.
    registry = std::make_unique<SyncValues>(sync_device, row_of_current, this);
}

void Music::load_music_stream(const char* file_name) {
    // A stream still waiting to be checked is finished here, before sample_reader below is
    // replaced with the new file's decoder.
    finish_loading();  // an earlier stream's checks come first
    AudioLayer& audio = audio_layer();
    // Only the upper 16 bits of the version are compared, and they must equal the single value
    // this code accepts.
    if ((audio.get_version() >> 16) != 0x0204) ZV_FATAL("An incorrect version of BASS was loaded");
    if (!audio.init(-1, 44100)) ZV_FATAL("Can't initialize device");

    uint32_t size = 0;
    // Kept until the audio layer has let go of the streams made from it.
    char* data = load_file(file_name, "rb", &size, false);
    if (!data) ZV_FATAL("Failed to read music data from %s", file_name);
    // The buffer must outlive both streams made from it, so it is kept until the destructor has
    // freed them all.
    music_data.emplace_back(data);
    // The playing stream is prescanned for exact seek positions; its loop flag is cleared again by
    // start().
    stream = audio.create_stream(data, size, AUDIO_STREAM_PRESCAN | AUDIO_SAMPLE_LOOP);
    if (sample_reader) audio.free_stream(sample_reader);
    // A second, decode-only stream over the same bytes supplies the samples, so reading them never
    // moves the playback position.
    sample_reader = audio.create_stream(data, size, AUDIO_STREAM_DECODE);
    loading_file = file_name;
    if (!finish_later) finish_loading();
}

void Music::finish_loading() {
    if (loading_file.empty()) return;
    // A moved-from string is left in an unspecified state, so the clear is needed for the check
    // above to return on any later call.
    const std::string name = std::move(loading_file);
    loading_file.clear();
    const char* file_name = name.c_str();
    AudioLayer& audio = audio_layer();
    AudioStream decoder = sample_reader;
    uint64_t length = audio.get_length(decoder);

    AudioChannelInfo info{};
    // When there is no decoder or the query fails, info stays zeroed, and the zero channel count
    // selects the first message below.
    const bool decoded = decoder != 0 && audio.get_info(decoder, info);
    uint16_t bits = (info.flags & AUDIO_SAMPLE_8BITS) ? 8 : 16;
    audio_format.format_tag = 1;
    audio_format.channels = static_cast<uint16_t>(info.chans);
    audio_format.bits_per_sample = bits;
    // For stereo 16-bit at 44100 Hz: block_align = 2*16/8 = 4 and average_bytes_per_second =
    // 4*44100 = 176400.
    audio_format.block_align = static_cast<uint16_t>(info.chans * bits / 8);
    audio_format.samples_per_second = info.freq;
    audio_format.average_bytes_per_second = audio_format.block_align * info.freq;
    audio_format.extra_size = 0;

    // The assertion alone says "0 channels" for a file that is no sound at all.
    if (info.chans != 2 && !decoded)
        ZV_FATAL("Failed assert info.chans == 2\n info.chans is %u\n 2 is 2\n%s could not be decoded: it is not an MP3 "
                 "or Ogg Vorbis stream",
                 info.chans, file_name);
    if (info.chans != 2)
        ZV_FATAL("Failed assert info.chans == 2\n info.chans is %u\n 2 is 2\n%s has %u channels; the soundtrack must be "
                 "stereo",
                 info.chans, file_name, info.chans);
    if ((info.flags & AUDIO_SAMPLE_8BITS) != 0)
        ZV_FATAL("Failed assert ( info.flags & BASS_SAMPLE_8BITS ) == false\n"
                 " ( info.flags & BASS_SAMPLE_8BITS ) is %u\n false is false",
                 info.flags & AUDIO_SAMPLE_8BITS);

    // length is in bytes of 16-bit output, so this counts interleaved values across both channels:
    // a 1000-byte decode gives 500.
    uint32_t num_samples = static_cast<uint32_t>(length / 2);
    sample_count = num_samples;
    float_samples.clear();

    if (capture_audio) {
        // At least one element, so data() points into the buffer even for an empty track.
        pcm_samples.assign(std::max<size_t>(1, num_samples), 0);
        uint32_t c = audio.get_data(decoder, pcm_samples.data(), static_cast<uint32_t>(num_samples * sizeof(u16)));
        // The whole track must come back in one read; a short read is fatal.
        ZV_ASSERT_CMP(c, ==, num_samples * sizeof(u16));
    }
}

void Music::read_float_samples() {
    AudioLayer& audio = audio_layer();
    const uint32_t num_samples = sample_count;
    // The capture read the decoder to its end, so it is rewound before the float read goes over
    // the same data again.
    if (capture_audio) audio.set_position(sample_reader, 0);  // the capture's copy read it to the end
    float_samples.assign(std::max<size_t>(1, num_samples), 0.0f);
    uint32_t c = audio.get_data(sample_reader, float_samples.data(),
                                static_cast<uint32_t>(num_samples * sizeof(float)) | AUDIO_DATA_FLOAT);
    ZV_ASSERT_CMP(c, ==, num_samples * sizeof(float));
}

Music::~Music() {
    // Tracks are saved while the device still exists; a failed save is only reported, never fatal.
    if (sync_device && save_sync_tracks_at_exit(sync_device) != 0)
        message_box("Failed to save sync tracks!", "Failed to save sync tracks, check your directory structure!",
                    MessageBoxButtons::Ok, MessageBoxIcon::None);
    // The registry goes first because it reads from the sync device destroyed on the next line.
    registry.reset();
    destroy_sync_device(sync_device);
    // The compressed files go with the members, after the streams made from them.
    audio_layer().free_all();
}

// ---- clock ----------------------------------------------------------------------------------

float Music::get_seconds() {
    AudioLayer& audio = audio_layer();
    return static_cast<float>(audio.bytes_to_seconds(stream, audio.get_position(stream)));
}

// From the exact seconds, not get_seconds' float: past a minute or two a float is coarser than
// the two samples a seek lands past a row's start, and the row would read as the one before.
double Music::get_row() {
    AudioLayer& audio = audio_layer();
    // At 120 bpm and 8 rows a beat, 3 s gives 3*2*8 = 48 rows.
    return audio.bytes_to_seconds(stream, audio.get_position(stream)) * (bpm / 60.0) * rows_per_beat;
}

// At 120 bpm with offset 0, 30 s gives beat 60.
float Music::get_beat() { return get_seconds() / 60.0f * bpm + beat_offset; }

int32_t Music::get_position_bytes() {
    // Only the low 32 bits of the byte position are kept.
    return static_cast<int32_t>(audio_layer().get_position(stream) & 0xFFFFFFFFu);
}

// ---- transport ------------------------------------------------------------------------------

void Music::start() {
    // Filling the history with the starting beat keeps the first average steps from measuring a
    // jump from zero.
    for (float& beat : beat_history) beat = beat_offset;
    beat_step = 0;
    audio_layer().set_loop(stream, false);
    audio_layer().play(stream);
    if (!is_stream_playing()) ZV_FATAL("Failed to start the music!");
}

void Music::pause() {
    if (paused) return;
    audio_layer().pause(stream);
    paused = true;
}

void Music::resume() {
    if (!paused) return;
    audio_layer().play(stream);
    paused = false;
}

void Music::toggle_pause() {
    if (paused) audio_layer().play(stream);
    else audio_layer().pause(stream);
    paused = !paused;
}

bool Music::is_stream_playing() { return audio_layer().is_active(stream) == AUDIO_PLAYING; }

// A paused stream is not playing but still counts as alive, so only a finished or failed stream
// ends the show.
bool Music::is_alive() { return paused || is_stream_playing(); }

void Music::seek_row(int32_t row) {
    double seconds = row / (bpm / 60.0 * rows_per_beat);
    // At 120 bpm and 8 rows a beat there are 16 rows a second, so row 32 maps to 2 s; the extra 8
    // bytes land the seek just inside the row, so get_row's floor gives that row back.
    audio_layer().set_position(stream, audio_layer().seconds_to_bytes(stream, seconds) + 8);
}

void Music::set_time(float seconds) {
    // Negative times are clamped to the track's start.
    if (seconds < 0) seconds = 0;
    audio_layer().set_position(stream, audio_layer().seconds_to_bytes(stream, seconds));
}

void Music::set_position_bytes(int32_t position) {
    audio_layer().set_position(stream, static_cast<uint32_t>(position));
}

void Music::set_volume(float volume) { audio_layer().set_volume(stream, volume); }

// ---- samples --------------------------------------------------------------------------------

void Music::copy_samples(float* destination, uint32_t count) {
    if (!destination) ZV_FATAL("Invalid buffer");
    finish_loading();
    // Byte position of the 16-bit stream halved gives the index into float_samples, which holds
    // one float per 16-bit value.
    uint32_t start = static_cast<uint32_t>(get_position_bytes()) / 2;
    if (float_samples.empty()) read_float_samples();
    uint32_t available = start < sample_count ? sample_count - start : 0;
    // With sample_count 100, start 95 and count 10, five values are copied and the other five
    // zeroed; with start at or past the end, all ten are zero.
    uint32_t copied = std::min(count, available);
    if (copied) memcpy(destination, float_samples.data() + start, copied * sizeof(float));
    std::fill(destination + copied, destination + count, 0.0f);
}

// ---- the score ------------------------------------------------------------------------------

bool Music::reads_description_file(const std::string& path) const {
    // The description names its files relative to its own folder ("music/../midi/x.mid").
    const std::filesystem::path wanted = std::filesystem::path(path).lexically_normal();
    for (const std::string& file : description_files)
        if (std::filesystem::path(file).lexically_normal() == wanted) return true;
    return false;
}

bool Music::reload_description(std::string& error) {
    if (description_file.empty()) return false;
    // A copy, so a refused score leaves the running bpm untouched.
    float fresh_bpm = bpm;
    // Null callbacks: a reload never loads a stream again.
    std::unique_ptr<MidiFile> fresh = read_music_description(description_file.c_str(), fresh_bpm, nullptr, nullptr,
                                                                     &description_files);
    // Tracks are compared by index for both name and whether they have one; with no running score
    // the reload is always refused.
    bool same_tracks = midi && fresh->tracks.size() == midi->tracks.size();
    for (size_t i = 0; same_tracks && i < fresh->tracks.size(); ++i)
        same_tracks = fresh->tracks[i].has_name == midi->tracks[i].has_name && fresh->tracks[i].name == midi->tracks[i].name;
    if (!same_tracks) {
        error = "The score's tracks in " + description_file + " are not those the show started with; restart to take them";
        return false;
    }
    midi = std::move(fresh);
    bpm = fresh_bpm;
    return true;
}

uint32_t Music::get_track_count() const {
    if (!midi) ZV_FATAL("Attempted to get number of tracks without a valid MIDI file loaded!");
    return static_cast<uint32_t>(midi->tracks.size());
}

const char* Music::get_track_name(uint32_t track) const {
    if (!midi) ZV_FATAL("No valid MIDI file loaded!");
    const MidiTrack& t = midi->track(track);
    return t.has_name ? t.name.c_str() : nullptr;
}

uint32_t Music::get_track_note_count(uint32_t track) const {
    if (!midi) ZV_FATAL("Attempted to get number of track notes without a valid MIDI file loaded!");
    return static_cast<uint32_t>(midi->track(track).notes.size());
}

std::vector<bool> Music::get_note_triggers(uint32_t track, float beat_offset) {
    if (!midi) return {};
    return midi->note_triggers(track, static_cast<double>(get_beat()) + beat_offset);
}

std::vector<bool> Music::get_note_triggers(const char* track_name, float beat_offset) {
    if (!midi) ZV_FATAL("Attempted to get note states without a valid MIDI file loaded!");
    for (uint32_t i = 0; i < midi->tracks.size(); ++i)
        if (midi->tracks[i].has_name && midi->tracks[i].name == track_name)
            return get_note_triggers(i, beat_offset);
    ZV_FATAL("Could not find track %s", track_name);
}

void Music::reset_note_triggers(const char* track_name) {
    // Every track with that name is reset; with no score or no match nothing happens.
    if (!midi) return;
    for (uint32_t i = 0; i < midi->tracks.size(); ++i)
        if (midi->tracks[i].has_name && midi->tracks[i].name == track_name) midi->reset_note_triggers(i);
}

std::vector<float> Music::get_note_values(uint32_t track_index, float beat) {
    if (!midi) return {};
    return midi->note_values(track_index, beat, bpm);
}

float Music::get_track_value(uint32_t track, float beat) {
    if (!midi) return 0.0f;
    // Called before the negative-beat shortcut so a bad index is reported for any beat.
    midi->track(track);  // checks the index
    if (beat < 0) return 0.0f;
    float largest = 0.0f;
    // Starting from 0, the result is never negative, and a track with no notes gives 0.
    for (float v : get_note_values(track, beat)) largest = std::max(largest, v);
    return largest;
}

// ---- per frame ------------------------------------------------------------------------------

void Music::update() {
    int32_t row = static_cast<int32_t>(std::floor(get_row()));
    // A nonzero return means the editor link failed; reconnecting is attempted on that same frame.
    if (poll_sync_editor(sync_device, row, &editor_callbacks, this) != 0)
        reconnect_sync_editor(sync_device, SYNC_EDITOR_HOST, SYNC_EDITOR_PORT, tick_count_ms());
    float oldest = beat_history[0];
    // A ten-frame window: the oldest beat drops out and the newest is appended.
    for (int i = 0; i < 9; ++i) beat_history[i] = beat_history[i + 1];
    beat_history[9] = get_beat();
    // Average beats per frame over the last ten frames: an advance of 0.5 beats over them gives
    // 0.05.
    beat_step = (beat_history[9] - oldest) / 10.0f;
}
