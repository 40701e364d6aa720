// The camera plug-in's options for one capture. The camera reads its own keys only: the base parse
// (and its default save path) is not run, so a capture without a file name has no savePath and the
// plug-in picks the name.
#pragma once

#include "plugins/capture/options/PGBaseOption.h"

#include <cstdint>

class PGCameraOption : public PGBaseOption {
    RT_CLASS(PGCameraOption, PGBaseOption)
public:
    // A capture's crop is scaled to its size and encoded at 80, videos are compressed and photos
    // are kept at their original size unless the page says otherwise.
    PGCameraOption()
    {
        m_quality = 80;
        m_resize = true;
        m_videoCompress = true;
        m_compressMode = 1;
    }

    // A new option with the defaults, then the capture's keys read from `options` (a dictionary;
    // anything else leaves the defaults).
    static rt::Ref<PGCameraOption> optionWithJSON(const rt::Object* options);

    // The picker's video quality with the values of its videoQuality: 0 high, 1 medium, 2 low,
    // 3 640 × 480, 4 1280 × 720, 5 960 × 540; 3 to 5 also set the size of photos.
    int64_t resolution() const { return m_resolution; }
    void setResolution(int64_t resolution) { m_resolution = resolution; }
    // 0 rear camera, 1 front camera.
    int64_t cameraDevice() const { return m_cameraDevice; }
    void setCameraDevice(int64_t device) { m_cameraDevice = device; }
    // 1 photo, 0 video; the plug-in sets it for the call it answers.
    int64_t captureMode() const { return m_captureMode; }
    void setCaptureMode(int64_t mode) { m_captureMode = mode; }
    // Photo file format: 0 PNG, 1 JPEG.
    int64_t encodingType() const { return m_encodingType; }
    void setEncodingType(int64_t type) { m_encodingType = type; }
    // Longest video in seconds; 0 for no limit (also what a negative or non-finite value gives).
    float videoMaximumDuration() const { return m_videoMaximumDuration; }
    void setVideoMaximumDuration(float seconds) { m_videoMaximumDuration = seconds; }

private:
    int64_t m_resolution { 4 };
    int64_t m_cameraDevice { 0 };
    int64_t m_captureMode { 0 };
    int64_t m_encodingType { 1 };
    float m_videoMaximumDuration { 0 };
};
