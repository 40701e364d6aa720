// The engine's toast: a short message in a dark box over the application for a moment, plain or
// rich text (read by H5RichTextReader), with an optional icon above it.
//
// Layout: mode 0 (block) spans the host's width less 20 points a side, the text aligned left (0),
// right (1) or centred (2, the default); mode 1 (inline) hugs its content and is placed at the
// left, right or centre. Vertical alignment: 1 bottom (the default), 2 centre, 3 top, inside the
// screen's safe area. `show:` adds nothing by itself (the caller adds the toast to its host) and
// hides it after `duration` seconds on the clock (2 by default); `hide:` takes it away.
//
// Every toast shown is also written to the developer log and recorded, so tests can see what would
// have been shown. The class method show:withVerticalAlignment: (0 top, 1 centre, 2 bottom) shows a
// plain toast on the key window, or only records it when there is none.
#pragma once

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <vector>

class H5KUIToast final : public UIView {
    RT_CLASS(H5KUIToast, UIView)
public:
    static constexpr double kDefaultDuration = 2;
    static constexpr double kLongDuration = 3.5;

    struct Shown {
        std::string text;
        // 0 top, 1 centre, 2 bottom.
        long verticalAlignment;
        long type { 0 };
        long layoutMode { 0 };
        long alignment { 2 };
        double duration { kDefaultDuration };
    };

    H5KUIToast() = default;
    ~H5KUIToast() override;
    // initWithView:type: — 1 rich text, otherwise plain; the host gives the toast its size.
    rt::Ref<H5KUIToast> initWithView(UIView* host, long type);

    long type() const { return m_type; }
    long layoutMode() const { return m_layoutMode; }
    void setLayoutMode(long mode) { m_layoutMode = mode == 1 ? 1 : 0; }
    long textAlignment() const { return m_alignment; }
    void setTextAlignment(long alignment) { m_alignment = alignment >= 0 && alignment <= 2 ? alignment : 2; }
    long verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(long alignment)
    {
        m_verticalAlignment = alignment >= 1 && alignment <= 3 ? alignment : 1;
    }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds > 0 ? seconds : kDefaultDuration; }
    rt::Ref<NSURL> baseURL() const { return m_baseURL; }
    void setBaseURL(rt::Ref<NSURL> url) { m_baseURL = std::move(url); }
    rt::Ref<NSDictionary> richTextStyle() const { return m_richTextStyle; }
    void setRichTextStyle(rt::Ref<NSDictionary> style) { m_richTextStyle = std::move(style); }
    rt::Ref<NSString> jsContextWebviewId() const { return m_webviewId; }
    void setJsContextWebviewId(rt::Ref<NSString> id) { m_webviewId = std::move(id); }
    rt::Ref<NSString> message() const { return m_message; }
    // Plain text, or the markup of a rich toast.
    void setMessage(rt::Ref<NSString> message);
    rt::Ref<UIImage> image() const { return m_image; }
    void setImage(rt::Ref<UIImage> image);
    // Zero in a dimension: the image's own.
    CGSize imageSize() const { return m_imageSize; }
    void setImageSize(CGSize size);
    // The box's colour (black at 0.75 by default).
    void setToastBackgroundColor(const rt::Ref<UIColor>& color);
    rt::Ref<UILabel> textLabel() const { return m_label; }
    rt::Ref<UIView> box() const { return m_box; }

    void show(bool animated);
    void hide(bool animated);
    bool isShowing() const { return m_showing; }

    // The engine's plain toast: see above.
    static void show(const rt::Ref<NSString>& text, long verticalAlignment);
    // The latest toasts shown, oldest first.
    static std::vector<Shown> shownToasts();
    static void clearShownToasts();

    std::string accessibilityLabel() const override;

protected:
    void layoutSubviews() override;

private:
    void build();
    void applyMessage();

    long m_type { 0 };
    long m_layoutMode { 0 };
    long m_alignment { 2 };
    long m_verticalAlignment { 1 };
    double m_duration { kDefaultDuration };
    rt::Ref<NSURL> m_baseURL;
    rt::Ref<NSDictionary> m_richTextStyle;
    rt::Ref<NSString> m_webviewId;
    rt::Ref<NSString> m_message;
    rt::Ref<UIImage> m_image;
    CGSize m_imageSize {};
    rt::Ref<UIView> m_box;
    rt::Ref<UILabel> m_label;
    rt::Ref<UIImageView> m_icon;
    bool m_showing { false };
    dsp::PerformToken m_autoHide;
};
