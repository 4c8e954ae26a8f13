// Capture files without GL: naming, lazy formats, padded rows, audio before video and the
// split into numbered files, checked by reading the RIFF structure back.
#include "scenes/aviwriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "test_support.h"

namespace {

// Reads the little-endian 32-bit value at byte offset `at`, which is how RIFF stores its sizes and
// fields.
uint32_t u32(const std::vector<uint8_t>& d, size_t at) { return read_u32_le(d.data() + at); }

// What a reader finds in a capture file.
struct AviSummary {
    bool valid = false;
    uint32_t total_frames = 0, streams = 0, width = 0, height = 0;
    std::vector<std::string> stream_types;
    std::vector<uint32_t> stream_lengths;
    // Index 0 holds the video stream's chunk sizes and index 1 the audio's, read from the digits
    // of each idx1 entry's chunk id.
    std::vector<uint32_t> chunk_sizes[2];  // per stream, from the index
};

// Reads the whole file, checks the RIFF header, then walks the top-level chunks. From hdrl it
// takes the main header fields and each stream list's type and length, and from idx1 the chunk
// sizes. A bad header returns valid = false; otherwise valid is set after the walk.
AviSummary read_avi(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AviSummary s;
    // The RIFF size field counts everything after its own 8 bytes, so a 1000-byte file must hold
    // 992 there.
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) || memcmp(&d[8], "AVI ", 4) || u32(d, 4) + 8 != d.size())
        return s;
    for (size_t at = 12; at + 8 <= d.size();) {
        const std::string id(reinterpret_cast<const char*>(&d[at]), 4);
        const uint32_t size = u32(d, at + 4);
        if (id == "LIST" && std::string(reinterpret_cast<const char*>(&d[at + 8]), 4) == "hdrl") {
            for (size_t h = at + 12; h < at + 8 + size;) {
                const std::string hid(reinterpret_cast<const char*>(&d[h]), 4);
                if (hid == "avih") {
                    // The avih data starts 8 bytes in. Total frames, streams, width and height sit
                    // at offsets 16, 24, 32 and 36 of the AVI main header.
                    s.total_frames = u32(d, h + 8 + 16);
                    s.streams = u32(d, h + 8 + 24);
                    s.width = u32(d, h + 8 + 32);
                    s.height = u32(d, h + 8 + 36);
                } else if (hid == "LIST") {
                    // Inside a strl LIST, the strh data starts at byte 20, and its stream type
                    // comes first in that data. Its length field is 32 bytes in.
                    s.stream_types.emplace_back(reinterpret_cast<const char*>(&d[h + 20]), 4);
                    s.stream_lengths.push_back(u32(d, h + 20 + 32));
                }
                // Sizes of ordinary chunks round up to an even number of bytes, so a 5-byte chunk
                // steps 8 + 6.
                h += 8 + ((hid == "LIST") ? u32(d, h + 4) : u32(d, h + 4) + u32(d, h + 4) % 2);
            }
        }
        if (id == "idx1") {
            for (size_t e = at + 8; e + 16 <= at + 8 + size; e += 16) {
                // Index chunk ids start with the stream number as two digits, as in "00dc" for
                // stream 0 and "01wb" for stream 1.
                const int stream = (d[e] - '0') * 10 + (d[e + 1] - '0');
                if (stream >= 0 && stream < 2) s.chunk_sizes[stream].push_back(u32(d, e + 12));
                // 0x10 is the AVI key-frame flag.
                EXPECT_EQ(u32(d, e + 4), 0x10u) << "every chunk is a key frame";
            }
        }
        // Top-level chunks are also padded to even sizes.
        at += 8 + size + size % 2;
    }
    s.valid = true;
    return s;
}

// 16-bit stereo PCM at 44.1 kHz, so one sample frame is 4 bytes: 2 channels times 2 bytes.
AudioFormat stereo_format() {
    AudioFormat f{};
    f.format_tag = 1;
    f.channels = 2;
    f.samples_per_second = 44100;
    f.bits_per_sample = 16;
    f.block_align = 4;
    f.average_bytes_per_second = 44100 * 4;
    return f;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class Capture : public ::testing::Test {
protected:
    TempFolder folder{true};
};

TEST_F(Capture, NamesAreNumberedAfterTheBaseName) {
    AviWriter writer;
    ASSERT_TRUE(writer.open("Zorvane.avi", 30, -1, 100));
    EXPECT_EQ(writer.base_name, "Zorvane");
    // Written beside the file it replaces, which appears only when the capture is in.
    const std::string partial = "Zorvane.01.partial-" + std::to_string(getpid()) + ".avi";
    EXPECT_TRUE(exists(partial));
    EXPECT_FALSE(exists("Zorvane.01.avi"));
    writer.close();
    std::string error;
    // replace_earlier renames the finished partial file to its numbered name.
    ASSERT_TRUE(writer.replace_earlier(error)) << error;
    EXPECT_TRUE(exists("Zorvane.01.avi"));
    EXPECT_FALSE(exists(partial));
    ASSERT_EQ(mkdir("out.dir", 0755), 0);
    ASSERT_TRUE(writer.open("out.dir/capture", 30, 0, 100));
    // A dot in the folder name is not taken for an extension.
    EXPECT_EQ(writer.base_name, "out.dir/capture");  // no dot after the last separator
    EXPECT_EQ(writer.file_name(), "out.dir/capture.01.avi");
    ASSERT_TRUE(writer.open("out.dir/take.2.avi", 30, 0, 100));
    // Only the last extension is removed.
    EXPECT_EQ(writer.base_name, "out.dir/take.2");
    const std::string long_name(300, 'x');
    // The 308-character name is cut to 259 in base_name, and opening fails because the folder does
    // not exist.
    EXPECT_FALSE(writer.open(("missing/" + long_name).c_str(), 30, 0, 100));
    EXPECT_EQ(writer.base_name.size(), 259u);
    EXPECT_FALSE(writer.is_open);
}

TEST_F(Capture, FramesAreBottomUpBgrWithRowsPaddedToFourBytes) {
    AviWriter writer;
    ASSERT_TRUE(writer.open("odd.avi", 30, -1, 100));
    const std::vector<uint8_t> before_size(9, 0);
    // Frames are refused until set_video_size has given the writer a format.
    EXPECT_FALSE(writer.add_video_frame(before_size.data()));  // no size, no format
    // Each row of 3 BGR pixels is 9 bytes, padded to 12, so a frame chunk is 12 × 2 = 24 bytes.
    writer.set_video_size(3, 2);                               // 9 bytes a row, 12 in the file
    std::vector<uint8_t> frame(3 * 3 * 2, 7);
    ASSERT_TRUE(writer.add_video_frame(frame.data()));
    // Once the first frame is written, the size is fixed.
    writer.set_video_size(8, 8);  // too late: the format is fixed
    EXPECT_EQ(writer.width, 3);
    ASSERT_TRUE(writer.add_video_frame(frame.data()));
    writer.close();
    std::string error;
    ASSERT_TRUE(writer.replace_earlier(error)) << error;
    AviSummary avi = read_avi("odd.01.avi");
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.total_frames, 2u);
    EXPECT_EQ(avi.width, 3u);
    EXPECT_EQ(avi.height, 2u);
    ASSERT_EQ(avi.stream_types, (std::vector<std::string>{"vids"}));
    EXPECT_EQ(avi.chunk_sizes[0], (std::vector<uint32_t>{24, 24}));
}

TEST_F(Capture, AudioBeforeVideoMakesBothStreams) {
    AviWriter writer;
    ASSERT_TRUE(writer.open("both.avi", 30, -1, 100));
    writer.set_video_size(4, 4);
    writer.set_audio_format(stereo_format());
    // 1470 sample frames of two channels make 1470 × 4 = 5880 bytes a call. Two calls give an
    // audio length of 2940.
    std::vector<int16_t> samples(1470 * 2, 100);
    // Audio arrives before any video frame, and the file still lists the video stream first.
    ASSERT_TRUE(writer.add_audio(samples.data(), 1470));
    EXPECT_FALSE(writer.add_audio(samples.data(), 0));  // nothing to write is a failure
    std::vector<uint8_t> frame(4 * 4 * 3, 1);
    ASSERT_TRUE(writer.add_video_frame(frame.data()));
    ASSERT_TRUE(writer.add_audio(samples.data(), 1470));
    writer.close();
    std::string error;
    ASSERT_TRUE(writer.replace_earlier(error)) << error;
    AviSummary avi = read_avi("both.01.avi");
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.streams, 2u);
    EXPECT_EQ(avi.stream_types, (std::vector<std::string>{"vids", "auds"}));
    EXPECT_EQ(avi.stream_lengths, (std::vector<uint32_t>{1, 2940}));  // frames; sample frames
    EXPECT_EQ(avi.chunk_sizes[1], (std::vector<uint32_t>{5880, 5880}));
}

TEST_F(Capture, PastTheSizeLimitTheNextFrameStartsTheNextFile) {
    AviWriter writer;
    ASSERT_TRUE(writer.open("split.avi", 30, -1, 100));
    writer.size_limit = 1000;  // instead of 0x707FFFFF
    writer.set_video_size(10, 10);
    writer.set_audio_format(stereo_format());
    std::vector<uint8_t> frame(10 * 10 * 3, 9);
    std::vector<int16_t> samples(100 * 2, 5);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(writer.add_video_frame(frame.data()));
        ASSERT_TRUE(writer.add_audio(samples.data(), 100));
    }
    // Each frame with its audio is 328 + 408 bytes: two per file before the limit is passed.
    EXPECT_EQ(writer.file_index, 3);
    // Five frames split 2, 2, 1 across the files, and the counters restart in each file: one frame
    // and 100 sample frames in the third.
    EXPECT_EQ(writer.video_frame_count, 1);
    EXPECT_EQ(writer.audio_sample_pos, 100);
    writer.close();
    std::string error;
    ASSERT_TRUE(writer.replace_earlier(error)) << error;
    for (const char* name : {"split.01.avi", "split.02.avi", "split.03.avi"}) {
        AviSummary avi = read_avi(name);
        ASSERT_TRUE(avi.valid) << name;
        EXPECT_EQ(avi.stream_types.size(), 2u) << name;  // the audio stream is recreated
    }
    EXPECT_EQ(read_avi("split.01.avi").total_frames, 2u);
    EXPECT_EQ(read_avi("split.03.avi").total_frames, 1u);
    // A video-only capture stays video-only in the next file.
    ASSERT_TRUE(writer.open("silent.avi", 30, -1, 100));
    // One 328-byte frame already passes 200 bytes, so the second frame starts silent.02.avi.
    writer.size_limit = 200;
    writer.set_video_size(10, 10);
    ASSERT_TRUE(writer.add_video_frame(frame.data()));
    ASSERT_TRUE(writer.add_video_frame(frame.data()));
    writer.close();
    ASSERT_TRUE(writer.replace_earlier(error)) << error;
    EXPECT_EQ(read_avi("silent.02.avi").stream_types, (std::vector<std::string>{"vids"}));
}

TEST_F(Capture, AudioNeedsAnOpenFile) {
    AviWriter writer;
    writer.set_audio_format(stereo_format());
    std::vector<int16_t> samples(20, 0);
    EXPECT_FALSE(writer.add_audio(samples.data(), 10));
}

// A capture that hits a file size limit (in a child, so the limit stays there): writing stops
// with the system's reason, and the file is cut back to the whole chunks that reached it and
// closed with headers and an index that agree with them.
TEST_F(Capture, AFileSizeLimitLeavesAPlayableFileOfTheChunksThatFit) {
    // 20000 and 20003 let many chunks fit, with the limit falling at different points. 4100 is
    // below the size of the headers, so opening itself is expected to fail.
    for (const rlim_t limit : {rlim_t{20000}, rlim_t{20003}, rlim_t{4100}}) {
        const std::string name = "limited" + std::to_string(limit) + ".avi";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit bound{limit, limit};
            // Each exit code marks one failure for the parent: 100 for setrlimit, 101 for a failed
            // open that should have fit, 102 for the wrong reason, and 103 when the limit was
            // never reached.
            if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(100);
            AviWriter writer;
            // Only the smallest limit may fail at open, and that counts as a pass.
            if (!writer.open(name.c_str(), 30, -1, 100)) _exit(limit < 4200 ? 0 : 101);
            writer.set_video_size(16, 16);
            writer.set_audio_format(stereo_format());
            std::vector<uint8_t> frame(16 * 16 * 3, 7);
            std::vector<int16_t> samples(147 * 2, 3);
            for (int i = 0; i < 1000; ++i) {
                if (!writer.add_video_frame(frame.data()) || !writer.add_audio(samples.data(), 147)) {
                    // The writer must report the system's message for a write past the size limit.
                    const bool reason = writer.write_failure() == "File too large";
                    writer.close();
                    _exit(reason ? 0 : 102);
                }
            }
            _exit(103);  // the limit never hit
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << limit;
        // The child never calls replace_earlier, so the capture stays under its partial name with
        // the child's process id.
        const std::string file = "limited" + std::to_string(limit) + ".01.partial-" + std::to_string(child) + ".avi";
        if (limit < 4200) {
            // Not even the headers fit: nothing half-made is left behind.
            EXPECT_FALSE(exists(file));
            continue;
        }
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // Cutting back to whole chunks keeps the file within the limit.
        EXPECT_LE(static_cast<rlim_t>(st.st_size), limit);
        AviSummary avi = read_avi(file);
        ASSERT_TRUE(avi.valid) << limit;
        EXPECT_GT(avi.total_frames, 10u);
        // The video stream length in the header must match both the frame total and the index
        // entries.
        EXPECT_EQ(avi.stream_lengths[0], avi.total_frames);
        EXPECT_EQ(avi.chunk_sizes[0].size(), avi.total_frames);
        // Each audio chunk holds 147 sample frames, so the audio length is 147 times the number of
        // audio chunks.
        EXPECT_EQ(avi.stream_lengths[1], 147u * avi.chunk_sizes[1].size());
        // Video and audio alternate, so at most the last frame lacks its audio.
        EXPECT_LE(avi.chunk_sizes[0].size() - avi.chunk_sizes[1].size(), 1u);
    }
}

}  // namespace
