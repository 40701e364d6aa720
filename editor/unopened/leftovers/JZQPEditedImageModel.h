// A record of an edited picture and its place among the picked items. No behaviour.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class JZQPEditedImageModel final : public rt::Object {
    RT_CLASS(JZQPEditedImageModel, rt::Object)
public:
    JZQPEditedImageModel() = default;

    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(rt::Ref<UIImage> image) { m_image = std::move(image); }

private:
    int32_t m_index { 0 };
    rt::Ref<UIImage> m_image;
};
