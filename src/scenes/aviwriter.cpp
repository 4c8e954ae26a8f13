// AviWriter: naming, lazy formats, the size-based split and the padded frame rows.
#include "scenes/aviwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"

namespace {

// The video rate is stored as rate over this scale, so a fractional frame rate survives as whole
// numbers.
constexpr int32_t STREAM_SCALE = 10000;

// An uncompressed AVI frame stores each row padded to a multiple of 4 bytes.
int padded_row(int width) { return (width * 3 + 3) & ~3; }

// At most 259 characters of the name, without the extension after its last separator.
std::string base_of(const char* name) {
    std::string base(name, strnlen(name, 259));
    // The scan runs backwards and stops at the first separator, so a dot inside a directory name
    // is never taken as the extension: "out/v1.2/cap" stays whole, while "cap.avi" becomes "cap".
    for (size_t i = base.size(); i-- > 0;) {
        if (base[i] == '/' || base[i] == '\\') break;
        if (base[i] == '.') {
            base.resize(i);
            break;
        }
    }
    return base;
}

std::string numbered(const std::string& base, int index) {
    char name[300];
    // The index takes at least two digits, so 1 gives "base.01.avi" and 100 gives "base.100.avi";
    // the base is at most 259 characters, so the name fits the buffer.
    snprintf(name, sizeof name, "%s.%02d.avi", base.c_str(), index);
    return name;
}

}  // namespace

bool AviWriter::open(const char* name, float fps, int /*codec*/, int new_quality) {
    // close() takes the lock itself, so it must run before the guard below; taking the
    // non-recursive mutex twice would deadlock.
    close();
    std::lock_guard<std::mutex> guard(lock);
    width = height = video_frame_count = audio_sample_pos = 0;
    frames_per_second = fps;
    base_name = base_of(name);
    file_index = 1;
    quality = new_quality;
    is_open = video_format_set = has_audio_stream = false;
    files.clear();
    // Width and height were just reset to 0, so the first file's stream header has a zero frame
    // and buffer size until set_video_format() fills in the format.
    return create_file();
}

std::string AviWriter::file_name() const { return numbered(base_name, file_index); }

std::string AviWriter::first_file_name(const char* name) { return numbered(base_of(name), 1); }

bool AviWriter::create_file() {
    // Each file counts its own bytes from zero against size_limit.
    bytes_written = 0;
    video_stream = audio_stream = -1;
    create_failure.clear();
    ReplacingFile replacing;
    if (!replacing.create(file_name(), create_failure)) {
        close_locked();
        return false;
    }
    // The stream is written under the partial name; only replace_earlier() moves it to the
    // numbered name.
    if (!file.open(replacing.partial_name())) {
        create_failure = replacing.partial_name() + ": " + strerror(errno);
        replacing.remove_partial();
        close_locked();
        return false;
    }
    // The file is recorded before its stream is created, so a file whose stream creation fails
    // still appears in files.
    files.push_back(replacing);
    AviStreamInfo video{};
    memcpy(video.type, "vids", 4);
    memcpy(video.handler, "DIB ", 4);
    video.scale = STREAM_SCALE;
    // Rounds to the nearest unit of the scale: 29.97 fps gives 299700.5, truncated to 299700,
    // which is 29.97 over 10000.
    video.rate = static_cast<uint32_t>(frames_per_second * STREAM_SCALE + 0.5f);
    // One padded frame: width 101 gives rows of 303 bytes padded to 304, and with height 50 this
    // is 15200 bytes.
    video.suggested_buffer_size = static_cast<uint32_t>(padded_row(width) * height);
    video.quality = quality;
    video.frame[2] = static_cast<int16_t>(width);
    video.frame[3] = static_cast<int16_t>(height);
    video.name = "Video";
    video_stream = file.create_stream(video);
    if (video_stream < 0) {
        close_locked();
        return false;
    }
    is_open = true;
    return true;
}

void AviWriter::set_video_size(int new_width, int new_height) {
    std::lock_guard<std::mutex> guard(lock);
    // Once the format is fixed, the size stays frozen, because every later file reuses width and
    // height.
    if (video_format_set) return;
    width = new_width;
    height = new_height;
}

void AviWriter::set_audio_format(const AudioFormat& format) {
    std::lock_guard<std::mutex> guard(lock);
    audio_format = format;
}

// Runs with the caller's lock held and takes none of its own.
bool AviWriter::set_video_format() {
    // A BITMAPINFOHEADER: 40 bytes, 24-bit uncompressed, bottom-up (positive height).
    uint8_t header[40] = {};
    write_u32_le(header, 40);
    write_u32_le(header + 4, static_cast<uint32_t>(width));
    write_u32_le(header + 8, static_cast<uint32_t>(height));
    header[12] = 1;   // planes
    header[14] = 24;  // bits per pixel
    write_u32_le(header + 20, static_cast<uint32_t>(padded_row(width) * height));
    if (!file.set_format(video_stream, header, sizeof header) || !file.set_frame_size(video_stream, width, height)) {
        close_locked();
        return false;
    }
    video_frame_count = 0;
    video_format_set = true;
    return true;
}

// Runs with the caller's lock held; the audio format must already be set, and a block_align of 0
// fails.
bool AviWriter::create_audio_stream() {
    if (!is_open) return false;
    AviStreamInfo audio{};
    memcpy(audio.type, "auds", 4);
    audio.scale = 1;
    audio.rate = audio_format.samples_per_second;
    audio.suggested_buffer_size = audio_format.average_bytes_per_second;
    audio.sample_size = audio_format.block_align;
    audio.name = "Audio";
    audio_stream = file.create_stream(audio);
    // The first 18 bytes of the format record: a WAVEFORMATEX with no extra bytes.
    uint8_t format[18] = {};
    write_u16_le(format, audio_format.format_tag);
    write_u16_le(format + 2, audio_format.channels);
    write_u32_le(format + 4, audio_format.samples_per_second);
    write_u32_le(format + 8, audio_format.average_bytes_per_second);
    write_u16_le(format + 12, audio_format.block_align);
    write_u16_le(format + 14, audio_format.bits_per_sample);
    write_u16_le(format + 16, 0);  // no extra bytes follow
    if (audio_stream < 0 || audio_format.block_align == 0 || !file.set_format(audio_stream, format, sizeof format)) {
        close_locked();
        return false;
    }
    audio_sample_pos = 0;
    // Bytes per sample frame: 2 channels of 16 bits give 4, so 100 sample frames write 400 bytes.
    audio_block_align = audio_format.block_align;
    has_audio_stream = true;
    return true;
}

bool AviWriter::add_video_frame(const uint8_t* pixels) {
    std::lock_guard<std::mutex> guard(lock);
    // The format is fixed on the first frame once a size is known; with a zero width or height,
    // the next line returns false.
    if (is_open && video_frame_count == 0 && !video_format_set && width && height) set_video_format();
    if (!is_open || !video_format_set) return false;
    // The limit is checked before writing, so a file ends with the frame that first takes it past
    // size_limit.
    if (bytes_written > size_limit) {
        // This is kept before closing, because close_locked() clears has_audio_stream.
        const bool had_audio = has_audio_stream;
        close_locked();
        ++file_index;
        if (!create_file() || !set_video_format() || (had_audio && !create_audio_stream())) return false;
    }
    // assign() zeroes the buffer, so the padding bytes after each row stay 0: width 101 gives 303
    // bytes of pixels and one zero byte.
    const int row = width * 3, stride = padded_row(width);
    row_buffer.assign(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        memcpy(&row_buffer[static_cast<size_t>(y) * stride], pixels + static_cast<size_t>(y) * row, static_cast<size_t>(row));
    const size_t written = file.write(video_stream, row_buffer.data(), row_buffer.size(), true);
    // A failed write returns 0; write_failure() gives the system's reason.
    if (!written) return false;
    ++video_frame_count;
    bytes_written += static_cast<int64_t>(written);
    return true;
}

bool AviWriter::add_audio(const int16_t* samples, int sample_frames) {
    std::lock_guard<std::mutex> guard(lock);
    // The stream is created before the count is checked, so a call with 0 frames still creates it
    // and then fails.
    if (!has_audio_stream && !create_audio_stream()) return false;
    if (sample_frames <= 0) return false;
    const size_t written =
        file.write(audio_stream, samples, static_cast<size_t>(sample_frames) * audio_block_align, true);
    if (!written) return false;
    audio_sample_pos += sample_frames;
    bytes_written += static_cast<int64_t>(written);
    return true;
}

void AviWriter::close_locked() {
    // The caller must hold the lock; files and bytes_written are left as they are.
    if (is_open || file.is_open()) file.close();
    is_open = false;
    has_audio_stream = false;
    video_stream = audio_stream = -1;
}

void AviWriter::close() {
    std::lock_guard<std::mutex> guard(lock);
    close_locked();
}

bool AviWriter::replace_earlier(std::string& reason) {
    std::lock_guard<std::mutex> guard(lock);
    for (ReplacingFile& replacing : files)
        if (!replacing.replace(reason)) return false;
    // The list is cleared only when every rename succeeds; after a failure it still holds the
    // entries already replaced.
    files.clear();
    return true;
}
