// An image view fed encoded bytes: it notes whether they hold more than one frame and decodes the
// first frame to its size off the main thread, on the sticker library's concurrent queue. The
// last call wins: a decode for earlier bytes that finishes later (a reused cell's previous
// sticker) is dropped, so the view never shows a picture it was no longer given.
#pragma once

#include "platform/base/NSData.h"
#include "platform/uikit/UIImageView.h"

#include <cstdint>
#include <functional>

class JRDataImageView final : public UIImageView {
    RT_CLASS(JRDataImageView, UIImageView)
public:
    JRDataImageView() = default;
    explicit JRDataImageView(CGRect frame)
        : UIImageView(frame)
    {
    }

    // nil clears the image; bytes that are no image leave it as it is.
    void jr_dataForImage(const rt::Ref<NSData>& data) { jr_dataForImage(data, nullptr); }
    // The same; `failed`, when given, runs on the main thread when the bytes give no picture: at
    // once when they hold no frame, else when their decode ends, also when the view was given
    // other bytes meanwhile (their picture is dropped then; the bytes failed all the same). A
    // picture's signature tells nothing about the rest of a file from a server.
    void jr_dataForImage(const rt::Ref<NSData>& data, std::function<void()> failed);
    bool isGif() const { return m_isGif; }

    // Blocks until every decode begun so far has handed its outcome to the main queue; tests then
    // run the main loop to see it shown.
    static void waitForDecodes();

private:
    bool m_isGif { false };
    // Counts the calls; a decode shows its picture only while it is still the latest.
    uint64_t m_generation { 0 };
};
