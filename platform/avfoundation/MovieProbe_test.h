// What a written movie holds, as the ffprobe program reads it, and the pictures and pixel buffers
// the writer's tests feed and read back.
#pragma once

#include "platform/coregraphics/CVPixelBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace movietest {

// Quotes a path for the shell.
inline std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        ::pclose(pipe);
    }
    return out;
}

inline bool runOK(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// One stream's fields and the container's, by ffprobe's names ("codec_name", "width", "profile",
// "has_b_frames", "duration", "rotation" from the display matrix; "format.major_brand",
// "format.title", "format.duration").
struct ProbedStream {
    std::map<std::string, std::string> fields;
    std::string operator[](const std::string& key) const
    {
        auto found = fields.find(key);
        return found == fields.end() ? std::string() : found->second;
    }
    int integer(const std::string& key) const { return std::atoi((*this)[key].c_str()); }
    double number(const std::string& key) const { return std::atof((*this)[key].c_str()); }
};

struct ProbedMovie {
    ProbedStream format;
    ProbedStream video;
    ProbedStream audio;
    bool hasVideo { false };
    bool hasAudio { false };
};

inline ProbedMovie probeMovie(const std::string& path)
{
    std::string text
        = run("ffprobe -v error -show_format -show_streams -of flat " + shellQuoted(path) + " 2>/dev/null");
    ProbedMovie movie;
    std::map<int, ProbedStream> streams;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        auto last = key.rfind('.');
        std::string name = key.substr(last + 1);
        if (key.starts_with("format.")) {
            movie.format.fields[name] = value;
        } else if (key.starts_with("streams.stream.")) {
            int index = std::atoi(key.c_str() + 15);
            streams[index].fields[name] = value;
        }
    }
    for (auto& [index, stream] : streams) {
        if (stream["codec_type"] == "video" && !movie.hasVideo) {
            movie.video = stream;
            movie.hasVideo = true;
        } else if (stream["codec_type"] == "audio" && !movie.hasAudio) {
            movie.audio = stream;
            movie.hasAudio = true;
        }
    }
    return movie;
}

// The file's top-level boxes in order ("ftyp", "moov", "mdat", ...).
inline std::vector<std::string> topLevelBoxes(const std::string& bytes)
{
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        auto byte
            = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])); };
        uint64_t size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        std::string type = bytes.substr(at + 4, 4);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i)
                size = (size << 8) | byte(i);
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < 8)
            break;
        boxes.push_back(type);
        at += size;
    }
    return boxes;
}

inline bool moovBeforeMdat(const std::string& bytes)
{
    auto boxes = topLevelBoxes(bytes);
    int moov = -1;
    int mdat = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        if (boxes[i] == "moov" && moov < 0)
            moov = i;
        if (boxes[i] == "mdat" && mdat < 0)
            mdat = i;
    }
    return moov >= 0 && mdat >= 0 && moov < mdat;
}

// The luma plane of the `index`th picture of a movie (as stored, video range); empty when unreadable.
inline std::string lumaOfFrame(const std::string& path, int index, int width, int height)
{
    std::string raw = run("ffmpeg -v error -i " + shellQuoted(path) + " -vf "
        + shellQuoted("select=eq(n\\," + std::to_string(index) + ")")
        + " -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
    size_t luma = static_cast<size_t>(width) * height;
    if (raw.size() < luma)
        return {};
    return raw.substr(0, luma);
}

// The mean luma of the `index`th picture, -1 when unreadable.
inline double meanLumaOfFrame(const std::string& path, int index, int width, int height)
{
    std::string raw = lumaOfFrame(path, index, width, height);
    size_t luma = static_cast<size_t>(width) * height;
    if (raw.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < luma; ++i)
        sum += static_cast<unsigned char>(raw[i]);
    return sum / luma;
}

// A pixel buffer of one grey: `grey` is the full-range level (0–255); the video-range layout gets
// the matching studio level.
inline rt::Ref<CVPixelBuffer> greyBuffer(size_t width, size_t height, OSType format, int grey)
{
    auto buffer = CVPixelBuffer::create(width, height, format);
    if (!buffer)
        return buffer;
    if (format == kCVPixelFormatType_32BGRA) {
        for (size_t y = 0; y < height; ++y) {
            uint8_t* row = buffer->baseAddress() + y * buffer->bytesPerRow();
            for (size_t x = 0; x < width; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<uint8_t>(grey);
                row[4 * x + 3] = 255;
            }
        }
        return buffer;
    }
    int level = buffer->isFullRange() ? grey : 16 + (grey * 219 + 127) / 255;
    for (size_t y = 0; y < buffer->heightOfPlane(0); ++y) {
        uint8_t* row = buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0);
        for (size_t x = 0; x < buffer->widthOfPlane(0); ++x)
            row[x] = static_cast<uint8_t>(level);
    }
    for (size_t y = 0; y < buffer->heightOfPlane(1); ++y) {
        uint8_t* row = buffer->baseAddressOfPlane(1) + y * buffer->bytesPerRowOfPlane(1);
        for (size_t x = 0; x < 2 * buffer->widthOfPlane(1); ++x)
            row[x] = 128;
    }
    return buffer;
}

// The studio (video-range) luma of a full-range grey.
inline double studioLevel(int grey)
{
    return 16 + grey * 219.0 / 255.0;
}

} // namespace movietest
