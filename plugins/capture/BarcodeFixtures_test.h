// What the barcode plug-in's tests share: QR pictures made in the test and a back camera that
// shows one, whose frames the test pushes.
#pragma once

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>
#include <qrencode.h>

#include <string>
#include <vector>

// A QR symbol of `text` as a picture: 8 pixels a module, a quiet zone of 4 modules.
inline rt::Ref<CGImage> barcodeQRPicture(const std::string& text)
{
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code)
        return nullptr;
    const int scale = 8, quiet = 4;
    int side = (code->width + 2 * quiet) * scale;
    std::vector<uint8_t> pixels(size_t(side) * side * 4, 255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    size_t at
                        = (size_t((y + quiet) * scale + dy) * side + size_t((x + quiet) * scale + dx)) * 4;
                    pixels[at] = pixels[at + 1] = pixels[at + 2] = 0;
                }
            }
        }
    }
    QRcode_free(code);
    return CGImage::create(side, side, std::move(pixels), ImageOpacity::Opaque);
}

// A back camera showing `picture` (written as a PNG at `path`), its frames pushed by the test;
// both cameras go again at the end.
class BarcodeCameraScope final {
public:
    BarcodeCameraScope(const rt::Ref<CGImage>& picture, const std::string& path)
    {
        auto png = cg::writePNG(*picture, path);
        EXPECT_TRUE(png.ok());
        EXPECT_TRUE(av::CameraSource::configure(av::CameraPosition::Back, path).ok());
        av::CameraSource::setPacing(av::CameraPacing::Push);
        AVCaptureDevice::resetForTests();
        AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    }
    ~BarcodeCameraScope()
    {
        av::CameraSource::resetForTests();
        AVCaptureDevice::resetForTests();
    }
    BarcodeCameraScope(const BarcodeCameraScope&) = delete;
    BarcodeCameraScope& operator=(const BarcodeCameraScope&) = delete;

    static std::shared_ptr<av::CameraSource> back()
    {
        return av::CameraSource::camera(av::CameraPosition::Back);
    }
    // Pushes one frame once a running session takes the camera's frames (the session starts on a
    // queue of its own); false when none did in time. The loop may ask its condition more than
    // once a turn, so the push happens only until one was taken: a second push could find the
    // session already stopped by the first frame's result.
    static bool pushWhenTaken()
    {
        bool pushed = false;
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] {
            if (!pushed)
                pushed = back()->pushFrame();
            return pushed;
        });
        return pushed;
    }
};
