/*
 * Tests Music against FakeAudio, which each fixture test installs as the audio layer in SetUp and
 * removes in TearDown. A Music built inside such a test reads its play position, state and seeks
 * through fake, so a test can set fake.position or fake.state directly and then check the clock,
 * the transport calls, the captured samples or the fatal reports of loading. One fixture test
 * swaps in a second fake and must put fake back before it ends. The last test uses no fixture: it
 * drives the SDL dummy driver and reads the soundtrack and a sync track from an archive written by
 * write_test_archive.
 */
#include "util/music/music.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "util/music/fake_audio.h"
#include "util/data/data.h"

namespace {

// ZORVANE_TEST_DATA is a macro naming the test data folder; the same stereo file backs every
// fixture test and the upper-case copy.
const std::string stereo_mp3 = std::string(ZORVANE_TEST_DATA) + "/audio/stereo.mp3";

class MusicTest : public ::testing::Test {
protected:
    // The layer is set before any Music is built, because the constructor already talks to it (the
    // loading tests fail inside the constructor on fake's channels and flags).
    void SetUp() override {
        set_audio_layer(&fake);
        // The archive test leaves the data file layer in read mode; resetting here keeps that
        // state out of the fixture tests, which read plain files.
        reset_datafile();
    }
    // fake is a member and is destroyed after TearDown, so the layer pointer is cleared first and
    // nothing reaches a dead object.
    void TearDown() override { set_audio_layer(nullptr); }
    FakeAudio fake;
};

TEST_F(MusicTest, ClockAt145Bpm) {
    Music music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    // 176400 bytes is one second of 16-bit stereo at 44100 Hz: 44100 × 2 channels × 2 bytes.
    fake.position = 176400;  // one second
    EXPECT_FLOAT_EQ(music.get_seconds(), 1.0f);
    // Rows run at 8 a beat: 145 / 60 beats a second × 8 = 19.333 rows after one second.
    EXPECT_NEAR(music.get_row(), 19.333, 0.001);
    // 145 / 60 = 2.4167 beats in one second.
    EXPECT_NEAR(music.get_beat(), 145.0 / 60.0, 1e-5);
    EXPECT_EQ(music.get_position_bytes(), 176400);
}

TEST_F(MusicTest, SeeksAndTransport) {
    Music music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    music.seek_row(29);  // 29 rows = 0.6 s at 145 BPM
    // The expected offset is built with fake's own seconds_to_bytes from 29 rows divided by 19.333
    // rows a second, plus 8, so the test follows fake's conversion rather than a fixed number.
    EXPECT_EQ(fake.seeks.back(), fake.seconds_to_bytes(0, 29 / (145.0 / 60.0 * 8)) + 8);
    music.set_time(-2.0f);
    // A time before the start is held at byte 0, not passed on as a negative offset.
    EXPECT_EQ(fake.seeks.back(), 0u);
    music.set_time(0.5f);
    // 0.5 s × 176400 bytes a second = 88200.
    EXPECT_EQ(fake.seeks.back(), 88200u);
    music.start();
    EXPECT_TRUE(music.is_alive());
    music.toggle_pause();
    EXPECT_EQ(fake.state, AUDIO_PAUSED);
    EXPECT_TRUE(music.is_alive());  // paused still counts as alive
    music.resume();
    EXPECT_TRUE(music.is_stream_playing());
    fake.state = AUDIO_STOPPED;  // the track ran out
    EXPECT_FALSE(music.is_alive());
}

TEST_F(MusicTest, StartFailsWhenTheStreamDoesNotPlay) {
    Music music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    // play returns false, which start takes as the stream not starting.
    struct NoPlay : FakeAudio {
        bool play(AudioStream) override { return false; }
    };
    NoPlay silent;
    // The music built with fake is now driven by silent.
    set_audio_layer(&silent);
    // fatal_message_of catches the fatal report and returns its text instead of ending the
    // process.
    EXPECT_EQ(fatal_message_of([&] { music.start(); }), "Failed to start the music!");
    // silent is declared after music and so is destroyed first; fake goes back in now so that
    // music's destructor, which frees its stream through the layer, does not reach a dead object.
    set_audio_layer(&fake);
}

TEST_F(MusicTest, SamplesForVisualisationAndCapture) {
    Music music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::Yes, TrackSource::Files);
    // CaptureAudio::Yes keeps the decoded values: 2 × 44100 is one second of stereo, counted value
    // by value, not frame by frame.
    ASSERT_EQ(music.sample_count, 2u * 44100);
    ASSERT_EQ(music.pcm_samples.size(), music.sample_count);
    // 4 bytes a frame (2 channels × 2 bytes) and 44100 frames a second give 176400 bytes a second.
    EXPECT_EQ(music.audio_format.block_align, 4);
    EXPECT_EQ(music.audio_format.average_bytes_per_second, 176400u);
    // Each value is two bytes, so this byte position points at value sample_count − 3.
    fake.position = (music.sample_count - 3) * 2;  // three values before the end
    std::vector<float> out(8, 99.0f);
    // Values 0 to 2 are the last three of the track; the five after them lie past the end and are
    // written as zero over the 99 fill.
    music.copy_samples(out.data(), 8);
    EXPECT_EQ(out[2], music.float_samples[music.sample_count - 1]);
    // The floats are made from the decode on first use and match the capture's samples.
    ASSERT_EQ(music.float_samples.size(), music.sample_count);
    // Stepping by 997 checks values spread over the whole track; each float is the 16-bit value
    // divided by 32768.
    for (uint32_t i = 0; i < music.sample_count; i += 997) EXPECT_EQ(music.float_samples[i], music.pcm_samples[i] / 32768.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[7], 0.0f);
    // A null buffer is refused with a fatal report before anything is written.
    EXPECT_EQ(fatal_message_of([&] { music.copy_samples(nullptr, 4); }), "Invalid buffer");
    Music without(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    EXPECT_TRUE(without.pcm_samples.empty());
    EXPECT_TRUE(without.float_samples.empty());  // nothing asked for a waveform
}

TEST_F(MusicTest, EditorCommandsActOnTheMusicWhoseDeviceReceivedThem) {
    Music first(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    Music second(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    // The first music's device talks to an editor at the other end of a socket pair.
    int ends[2];
    // socketpair gives two connected ends: ends[0] becomes the device's socket and ends[1] plays
    // the editor that writes to it.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    first.sync_device->editor_mode = true;
    first.sync_device->socket = ends[0];
    // Editor mode and a link marked up make update read commands from the socket without any
    // connect step.
    first.sync_device->link = SYNC_LINK_UP;
    // A two-byte pause command with the flag set.
    const uint8_t pause_on[2] = {MSG_PAUSE_STATE, 1};
    ASSERT_EQ(write(ends[1], pause_on, 2), 2);
    // update on first reads the command; second is never updated and never sees it.
    first.update();
    // The stream is stopped: only a paused music is still alive.
    EXPECT_TRUE(first.is_alive());
    // second was never started and has no editor, so it is neither playing nor paused.
    EXPECT_FALSE(second.is_alive());
    first.sync_device->editor_mode = false;  // nothing to save at the end
    close(ends[0]);
    close(ends[1]);
}

TEST_F(MusicTest, UpdateKeepsTheAverageBeatStep) {
    Music music(stereo_mp3.c_str(), 120.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    music.start();
    for (int frame = 1; frame <= 12; ++frame) {
        // Each frame moves the position on by 1/60 s, 2940 bytes.
        fake.position = frame * 176400ull / 60;  // 60 frames a second
        music.update();
    }
    // 120 BPM is 2 beats a second, so each 1/60 s frame moves 2/60 = 0.0333 beats.
    EXPECT_NEAR(music.average_beat_step(), 2.0 / 60.0, 1e-4);  // 2 beats a second
}

TEST_F(MusicTest, DestructionFreesTheLayerAndForgetsItself) {
    {
        Music music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
        EXPECT_EQ(music.sync_device->socket, -1);  // release mode: no network at all
    }
    // fake counts frees; the one Music in the inner scope frees its stream once on destruction.
    EXPECT_EQ(fake.frees, 1);
}

TEST_F(MusicTest, FatalReportsOfLoading) {
    // The file ending alone decides the format; .wav is refused before any file is read.
    EXPECT_EXIT(Music("song.wav", 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files), ::testing::ExitedWithCode(1),
                "Music format \\.wav not supported");
    EXPECT_EXIT(Music("missing.mp3", 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files), ::testing::ExitedWithCode(1),
                "Failed to read music data from missing\\.mp3");
    // EXPECT_EXIT runs each case in a child that inherits fake's fields as set here, so the fake
    // decodes the file as mono.
    fake.channels = 1;
    EXPECT_EXIT(Music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files), ::testing::ExitedWithCode(1),
                literal_regex("Failed assert info.chans == 2\n info.chans is 1\n 2 is 2\n" + stereo_mp3 +
                              " has 1 channels; the soundtrack must be stereo\n"));
    // Channels go back to two so that the next case fails only because decoding fails, seen as
    // zero channels.
    fake.channels = 2;
    fake.decodes = false;
    EXPECT_EXIT(Music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files), ::testing::ExitedWithCode(1),
                literal_regex("Failed assert info.chans == 2\n info.chans is 0\n 2 is 2\n" + stereo_mp3 +
                              " could not be decoded: it is not an MP3 or Ogg Vorbis stream\n"));
    // Finished later, the same checks come when the music is first needed, not before.
    EXPECT_EXIT(
        {
            Music later(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files, SoundtrackDecoding::InBackground);
            fprintf(stderr, "constructed\n");
            later.finish_loading();
        },
        ::testing::ExitedWithCode(1), "constructed\n(.|\n)*could not be decoded");
    // With decoding restored, the only fault left is the 8-bit sample flag, which the assertion
    // refuses.
    fake.decodes = true;
    fake.flags = AUDIO_SAMPLE_8BITS;
    EXPECT_EXIT(Music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files), ::testing::ExitedWithCode(1),
                literal_regex("Failed assert ( info.flags & BASS_SAMPLE_8BITS ) == false\n"
                              " ( info.flags & BASS_SAMPLE_8BITS ) is 1\n false is false"));
}

TEST_F(MusicTest, UpperCaseEndingIsAccepted) {
    std::string upper = "/tmp/zorvane-music-test.MP3";
    // The copy differs from the data file only in its upper-case .MP3 ending.
    ASSERT_EQ(system(("cp " + stereo_mp3 + " " + upper).c_str()), 0);
    Music music(upper.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
    EXPECT_EQ(music.sample_count, 2u * 44100);
    // The copy is removed only after the checks; a failed ASSERT above would leave it in /tmp.
    unlink(upper.c_str());
}

TEST_F(MusicTest, EditorModeWithoutAnEditorIsFatal) {
    // TrackSource::Editor needs a sync editor to connect to; with none listening the constructor
    // ends the process.
    EXPECT_EXIT(Music(stereo_mp3.c_str(), 145.0f, 0.0f, CaptureAudio::No, TrackSource::Editor), ::testing::ExitedWithCode(1),
                "Sync tracker failed to connect to host");
}

}  // namespace

namespace {

// Returns an empty string when the file cannot be opened, and otherwise the whole file read in
// 4096-byte pieces.
std::string file_bytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::string s;
    char buffer[4096];
    size_t got;
    while (f && (got = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, got);
    if (f) fclose(f);
    return s;
}

// The real audio layer (SDL's dummy driver), the soundtrack and a track file from an archive.
TEST(MusicFromArchive, PlaysAndReadsItsTracksFromTheArchive) {
    // Set before any Music is built; overwrite is 1, so a driver already set in the environment is
    // replaced.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char folder[] = "/tmp/zorvane-music-archive-XXXXXX";
    // mkdtemp replaces the XXXXXX in folder in place, so folder then names the new directory.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string archive = std::string(folder) + "/data.zqf";
    // The string holds zero bytes, so it is built with an explicit length of 13; built from the
    // literal alone it would stop at the first zero.
    std::string track("\x01\0\0\0\0\0\0\0\0\0\x20\x40\0", 13);  // one key: 2.5
    // The archive holds the soundtrack and one sync track file, and the test reads the value fade
    // from that track.
    write_test_archive(archive, {{"data/common/music/song.ogg",
                                  file_bytes(std::string(ZORVANE_TEST_DATA) + "/audio/stereo.ogg")},
                                 {"data/sync_tracker/_fade.track", track}});
    reset_datafile();
    // Read mode and the archive are set up before Music is built, so the constructor finds
    // data/common/music/song.ogg inside the archive.
    set_datafile_mode(DATAFILE_MODE_READ);
    read_datafile(archive.c_str());
    {
        Music music("data/common/music/song.ogg", 145.0f, 0.0f, CaptureAudio::No, TrackSource::Files);
        music.add_sync_value("fade", 0.0f, true);
        // add_sync_value registers fade, and its value, 2.5, comes from the archive's track file.
        EXPECT_EQ(music.get_sync_value("fade"), 2.5f);
        music.set_volume(1.0f);
        music.start();
        // 200 ms lets the dummy device play on, so the clock is past zero.
        usleep(200000);
        EXPECT_GT(music.get_seconds(), 0.0f);
        EXPECT_TRUE(music.is_alive());
        music.update();
    }
    // The data file layer is reset before the folder holding the archive is removed.
    reset_datafile();
    ASSERT_EQ(system((std::string("rm -rf ") + folder).c_str()), 0);
}

}  // namespace
