// QR codes made at test time with libqrencode, stamped into grey pictures at a chosen place, module
// size and quarter turn, so that tests know exactly where each corner of a symbol lies.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <qrencode.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qrtest {

// A symbol's modules, row by row, true for dark.
struct QRModules {
    size_t side { 0 };
    std::vector<bool> dark;
};

inline QRModules modulesOf(QRcode* code)
{
    if (!code)
        throw std::runtime_error("libqrencode made no symbol");
    QRModules modules { static_cast<size_t>(code->width), {} };
    for (size_t i = 0; i < modules.side * modules.side; ++i)
        modules.dark.push_back(code->data[i] & 1);
    QRcode_free(code);
    return modules;
}

// One 8-bit segment of `bytes`, the smallest version that holds them.
inline QRModules encodeBytes(std::string_view bytes, QRecLevel level = QR_ECLEVEL_M)
{
    return modulesOf(QRcode_encodeData(
        static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0, level));
}

// An 8-bit segment of `bytes` after an ECI header declaring their charset (9: ISO-8859-7, ...).
inline QRModules encodeDeclared(unsigned eci, std::string_view bytes, QRecLevel level = QR_ECLEVEL_M)
{
    QRinput* input = QRinput_new2(0, level);
    if (!input || QRinput_appendECIheader(input, eci) != 0
        || QRinput_append(input, QR_MODE_8, static_cast<int>(bytes.size()),
               reinterpret_cast<const unsigned char*>(bytes.data()))
            != 0) {
        QRinput_free(input);
        throw std::runtime_error("libqrencode took no input");
    }
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    return modulesOf(code);
}

// Segments as libqrencode chooses them (numeric, alphanumeric, Kanji for Shift_JIS pairs, 8-bit).
inline QRModules encodeText(const std::string& text, QRecLevel level = QR_ECLEVEL_M)
{
    return modulesOf(QRcode_encodeString(text.c_str(), 0, level, QR_MODE_KANJI, 1));
}

// A grey picture, white until codes are stamped on it.
struct GreyCanvas {
    size_t width { 0 };
    size_t height { 0 };
    std::vector<uint8_t> pixels;

    GreyCanvas(size_t w, size_t h, uint8_t paper = 255)
        : width(w)
        , height(h)
        , pixels(w * h, paper)
    {
    }
};

// Where a stamped symbol's own corners went, in pixels, y down.
struct StampedCorners {
    CGPoint topLeft;
    CGPoint topRight;
    CGPoint bottomRight;
    CGPoint bottomLeft;
};

// Draws `modules` with their top-left module's corner at (left, top), `moduleSize` pixels a module,
// turned clockwise by `quarterTurns` quarters within the same square. Leaves the quiet zone to the
// caller.
inline StampedCorners stamp(GreyCanvas& canvas, const QRModules& modules, size_t left, size_t top,
    size_t moduleSize, int quarterTurns = 0, uint8_t ink = 0)
{
    const size_t n = modules.side;
    const size_t extent = n * moduleSize;
    if (left + extent > canvas.width || top + extent > canvas.height)
        throw std::runtime_error("the symbol does not fit the canvas");
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    for (size_t my = 0; my < n; ++my) {
        for (size_t mx = 0; mx < n; ++mx) {
            if (!modules.dark[my * n + mx])
                continue;
            size_t px = mx;
            size_t py = my;
            for (int turn = 0; turn < quarterTurns; ++turn) {
                const size_t turnedX = n - 1 - py;
                py = px;
                px = turnedX;
            }
            for (size_t dy = 0; dy < moduleSize; ++dy)
                for (size_t dx = 0; dx < moduleSize; ++dx)
                    canvas.pixels[(top + py * moduleSize + dy) * canvas.width + left + px * moduleSize + dx]
                        = ink;
        }
    }
    const double l = static_cast<double>(left);
    const double t = static_cast<double>(top);
    const double r = l + static_cast<double>(extent);
    const double b = t + static_cast<double>(extent);
    // The square's corners clockwise from top left; a quarter turn moves each symbol corner one on.
    const std::array<CGPoint, 4> square { CGPoint { l, t }, CGPoint { r, t }, CGPoint { r, b },
        CGPoint { l, b } };
    return { square[quarterTurns % 4], square[(1 + quarterTurns) % 4], square[(2 + quarterTurns) % 4],
        square[(3 + quarterTurns) % 4] };
}

// The canvas as an opaque bitmap; or, with `transparentPaper`, its white as transparent and every
// darker level as black ink of that coverage (premultiplied), as a code drawn on nothing would be.
inline rt::Ref<CGImage> bitmapOf(const GreyCanvas& canvas, bool transparentPaper = false)
{
    std::vector<uint8_t> bgra(canvas.width * canvas.height * 4);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const uint8_t level = canvas.pixels[i];
        uint8_t* pixel = bgra.data() + i * 4;
        if (transparentPaper) {
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = static_cast<uint8_t>(255 - level);
        } else {
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
    }
    return CGImage::create(canvas.width, canvas.height, std::move(bgra),
        transparentPaper ? ImageOpacity::Transparent : ImageOpacity::Opaque, true);
}

} // namespace qrtest
