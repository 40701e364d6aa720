// Helpers of the image source and destination tests: GIFs written byte by byte (so that hostile
// ones can be made exactly), fixtures made with the vips and ffmpeg programs, and option
// dictionaries.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace imageiotest {

// Runs a shell command quietly; true when it succeeded.
inline bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool haveTool(std::string_view tool)
{
    return run("command -v " + std::string(tool));
}

inline rt::Ref<NSData> dataOf(std::vector<uint8_t> bytes)
{
    return rt::make<NSData>(std::move(bytes));
}

// A dictionary of number options: {key, value} pairs.
inline rt::Ref<NSDictionary> numbers(std::initializer_list<std::pair<std::string_view, double>> entries)
{
    auto dictionary = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : entries)
        dictionary->setObject(NSNumber::numberWithDouble(value), key);
    return dictionary;
}

inline rt::Ref<NSDictionary> flags(std::initializer_list<std::pair<std::string_view, bool>> entries)
{
    auto dictionary = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : entries)
        dictionary->setObject(NSNumber::numberWithBool(value), key);
    return dictionary;
}

// One frame of a hand-made GIF: a `width` × `height` rectangle of palette entry 0 at the canvas'
// top-left corner, after a graphic control block with `delay` when one is given.
struct ByteFrame {
    std::optional<uint16_t> delay;
    uint16_t width { 1 };
    uint16_t height { 1 };
};

inline void putWord(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The LZW data of a 1 × 1 frame of entry 0 (code size 2: clear, 0, end).
inline constexpr uint8_t kOnePixelLZW[] = { 0x02, 0x02, 0x44, 0x01, 0x00 };

// A GIF of such frames (their data always one pixel long) on a canvas of the given size (the canvas may be
// larger than any frame).
inline std::vector<uint8_t> byteGIF(uint16_t canvasWidth, uint16_t canvasHeight,
    const std::vector<ByteFrame>& frames, std::optional<uint16_t> loops)
{
    std::vector<uint8_t> out = { 'G', 'I', 'F', '8', '9', 'a' };
    putWord(out, canvasWidth);
    putWord(out, canvasHeight);
    out.insert(out.end(), { 0x80, 0x00, 0x00 }); // a global table of two colours
    out.insert(out.end(), { 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF });
    if (loops) {
        out.insert(out.end(), { 0x21, 0xFF, 0x0B });
        for (char c : std::string_view("NETSCAPE2.0"))
            out.push_back(static_cast<uint8_t>(c));
        out.insert(out.end(), { 0x03, 0x01 });
        putWord(out, *loops);
        out.push_back(0x00);
    }
    for (const ByteFrame& frame : frames) {
        if (frame.delay) {
            out.insert(out.end(), { 0x21, 0xF9, 0x04, 0x00 });
            putWord(out, *frame.delay);
            out.insert(out.end(), { 0x00, 0x00 });
        }
        out.push_back(0x2C);
        putWord(out, 0);
        putWord(out, 0);
        putWord(out, frame.width);
        putWord(out, frame.height);
        out.push_back(0x00);
        out.insert(out.end(), std::begin(kOnePixelLZW), std::end(kOnePixelLZW));
    }
    out.push_back(0x3B);
    return out;
}

// The offsets of the delay words of every graphic control block in a GIF's bytes.
inline std::vector<size_t> gifDelayOffsets(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> offsets;
    for (size_t i = 0; i + 7 < bytes.size(); ++i) {
        if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 0x04 && bytes[i + 7] == 0x00)
            offsets.push_back(i + 4);
    }
    return offsets;
}

// A bitmap of one straight colour.
inline rt::Ref<CGImage> solid(size_t width, size_t height, cg::PixelRGBA colour)
{
    return CGImage::filled(width, height, colour);
}

// A 40 × 20 bitmap in four quadrants: red, green on top; blue, white below.
inline rt::Ref<CGImage> quadrants()
{
    constexpr size_t w = 40, h = 20;
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(y * w + x) * 4];
            bool right = x >= w / 2, bottom = y >= h / 2;
            cg::PixelRGBA c = !bottom
                ? (right ? cg::PixelRGBA { 0, 255, 0, 255 } : cg::PixelRGBA { 255, 0, 0, 255 })
                : (right ? cg::PixelRGBA { 255, 255, 255, 255 } : cg::PixelRGBA { 0, 0, 255, 255 });
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 255;
        }
    }
    return CGImage::create(w, h, std::move(pixels), ImageOpacity::Opaque);
}

inline bool near(cg::PixelRGBA a, cg::PixelRGBA b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// A 64 × 64 picture of noise, which no codec shrinks much: its encoded data runs long.
inline rt::Ref<CGImage> noise()
{
    constexpr size_t side = 64;
    std::vector<uint8_t> pixels(side * side * 4);
    uint32_t state = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(state >> 16);
    }
    return CGImage::create(side, side, std::move(pixels), ImageOpacity::Opaque);
}

struct NamedFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Files whose damage every decoder of this system refuses (no image rather than a partly blank
// one), each beside the intact file it was made from.
struct DamagedFile {
    const char* name;
    std::vector<uint8_t> damaged;
    std::vector<uint8_t> intact;
};
inline std::vector<DamagedFile> damagedFiles()
{
    std::vector<DamagedFile> files;
    auto jpeg = cg::encodeJPEG(*noise(), 0.9);
    auto png = cg::encodePNG(*noise());
    if (!jpeg || !png)
        return files;
    auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(std::min(keep, bytes.size()));
        return bytes;
    };
    files.push_back({ "JPEG cut inside its data", cut(*jpeg, jpeg->size() / 2), *jpeg });
    files.push_back({ "PNG cut inside its data", cut(*png, png->size() / 2), *png });
    std::vector<uint8_t> gif = byteGIF(4, 4, { { 10 } }, std::nullopt);
    files.push_back({ "GIF cut inside its only frame", cut(gif, gif.size() - 4), gif });
    std::vector<uint8_t> brokenLZW = gif;
    // The frame's codes: a code far past the table.
    size_t codes = brokenLZW.size() - 1 - sizeof(kOnePixelLZW);
    brokenLZW[codes + 2] = 0xFF;
    brokenLZW[codes + 3] = 0xFF;
    files.push_back({ "GIF with broken LZW codes", brokenLZW, gif });
    files.push_back({ "GIF of 10,000 frames", byteGIF(2, 2, std::vector<ByteFrame>(10000, ByteFrame { 1 }), 0),
        byteGIF(2, 2, std::vector<ByteFrame>(cg::kMaximumImageFrames, ByteFrame { 1 }), 0) });
    return files;
}

} // namespace imageiotest
