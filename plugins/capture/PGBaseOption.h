// The capture options that the camera and gallery plug-ins share. The photo editor reads the crop
// fields through the picker's asset manager and writes none of them.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class PGBaseOption : public rt::Object {
    RT_CLASS(PGBaseOption, rt::Object)
public:
    PGBaseOption() = default;

    // The page's "crop" object, or nothing when the page gave none.
    const rt::Ref<NSDictionary>& crop() const { return m_crop; }
    void setCrop(rt::Ref<NSDictionary> crop) { m_crop = std::move(crop); }
    // The "width" and "height" of the crop object as integers; 0 when absent.
    int32_t cropWidth() const { return m_cropWidth; }
    void setCropWidth(int32_t width) { m_cropWidth = width; }
    int32_t cropHeight() const { return m_cropHeight; }
    void setCropHeight(int32_t height) { m_cropHeight = height; }
    // Whether the plug-in scales the editor's cropped image to the crop size before encoding it.
    bool resize() const { return m_resize; }
    void setResize(bool resize) { m_resize = resize; }

    // A crop of a fixed output size was asked for: the crop-only editor turns the image itself.
    bool hasFixedCropSize() const { return m_crop && m_cropWidth >= 1 && m_cropHeight >= 1; }

protected:
    rt::Ref<NSDictionary> m_crop;
    int32_t m_cropWidth { 0 };
    int32_t m_cropHeight { 0 };
    bool m_resize { false };
};
