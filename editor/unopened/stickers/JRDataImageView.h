// An image view fed encoded bytes: it notes whether they hold more than one frame and decodes the
// first frame to its size off the main thread, on the sticker library's concurrent queue. The
// last call wins: a decode for earlier bytes that finishes later (a reused cell's previous
// sticker) is dropped, so the view never shows a picture it was no longer given.
#pragma once

#include "platform/base/NSData.h"
#include "platform/uikit/UIImageView.h"

#include <cstdint>

class JRDataImageView final : public UIImageView {
    RT_CLASS(JRDataImageView, UIImageView)
public:
    JRDataImageView() = default;
    explicit JRDataImageView(CGRect frame)
        : UIImageView(frame)
    {
    }

    // nil clears the image; bytes that are no image leave it as it is.
    void jr_dataForImage(const rt::Ref<NSData>& data);
    bool isGif() const { return m_isGif; }

private:
    bool m_isGif { false };
    // Counts the calls; a decode shows its picture only while it is still the latest.
    uint64_t m_generation { 0 };
};
