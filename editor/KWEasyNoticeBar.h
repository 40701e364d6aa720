// A banner that drops from the top of the key window, stays for a while and rises away again: the
// editors' info and error messages. Only one bar shows at a time; showing one takes down any other
// at once. While a bar is up the application's status-bar style is the config's; taking the bar
// down (however it goes) gives the style it found back.
//
// The bar reaches 50 points past the screen's left, right and top edges so the spring's overshoot
// never shows a gap, and lays itself out again on every safe-area change. Main thread only.
#pragma once

#include "platform/base/NSBundle.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <string_view>

enum KWEasyNoticeBarDisplayType : unsigned long {
    KWEasyNoticeBarDisplayTypeInfo = 0,
    KWEasyNoticeBarDisplayTypeSuccess = 1,
    KWEasyNoticeBarDisplayTypeWarning = 2,
    KWEasyNoticeBarDisplayTypeError = 3,
};

class KWEasyNoticeBarConfig final : public rt::Object {
    RT_CLASS(KWEasyNoticeBarConfig, rt::Object)
public:
    KWEasyNoticeBarConfig();

    const std::string& title() const { return m_title; }
    void setTitle(std::string_view title) { m_title = std::string(title); }
    // Types above 3 show no image.
    unsigned long type() const { return m_type; }
    void setType(unsigned long type) { m_type = type; }
    double margin() const { return m_margin; }
    void setMargin(double margin) { m_margin = margin; }
    rt::Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const rt::Ref<UIColor>& color) { m_textColor = color; }
    // Carried for callers that set it; the bar is always white.
    rt::Ref<UIColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const rt::Ref<UIColor>& color) { m_backgroundColor = color; }
    UIStatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle style) { m_statusBarStyle = style; }

private:
    std::string m_title;
    unsigned long m_type { 0 };
    double m_margin { 20 };
    rt::Ref<UIColor> m_textColor;
    rt::Ref<UIColor> m_backgroundColor;
    UIStatusBarStyle m_statusBarStyle { UIStatusBarStyle::Default };
};

class KWEasyNoticeBar final : public UIView {
    RT_CLASS(KWEasyNoticeBar, UIView)
public:
    // How long showAnimationWithConfig: keeps a bar fully shown, in seconds.
    static constexpr double kDefaultDuration = 2.0;

    KWEasyNoticeBar();
    explicit KWEasyNoticeBar(CGRect frame);
    explicit KWEasyNoticeBar(const rt::Ref<KWEasyNoticeBarConfig>& config);
    ~KWEasyNoticeBar() override;

    // Makes a bar with `config` (nothing: a default one) and shows it for two seconds.
    static rt::Ref<KWEasyNoticeBar> showAnimationWithConfig(const rt::Ref<KWEasyNoticeBarConfig>& config);
    // Takes down every bar that is a direct subview of the key window.
    static void hideAll();
    // The editor's resource bundle, else the bar's own bundle (looked up again next time).
    static rt::Ref<NSBundle> kw_noticeBarBundle();
    // The file of that name (no type added) in the bundle above, or nothing.
    rt::Ref<UIImage> kw_noticeBarImageNamed(std::string_view name) const;
    // The picture of each type ("info@2x.png" ...); empty for types above 3.
    static std::string imageNameForType(unsigned long type);

    // Drops in on the key window (nothing happens without one), stays `duration` seconds (a bad
    // value counts as none), rises away and goes.
    void showWithDuration(double duration);

    rt::Ref<KWEasyNoticeBarConfig> config() const { return m_config; }
    rt::Ref<UILabel> titleLabel() const { return m_titleLabel.lock(); }
    rt::Ref<UIImageView> imageView() const { return m_imageView.lock(); }
    UIStatusBarStyle currentStatusBarStyle() const { return m_currentStatusBarStyle; }

    void safeAreaInsetsDidChange() override;
    // Lays out frame, picture and label for the main screen and the top safe-area inset.
    void updateLayoutSubviews();

protected:
    // Leaving its superview (removeFromSuperview, hideAll) gives the status-bar style back first.
    void willMoveToSuperview(UIView* superview) override;

private:
    void customInit();
    void configureSubviews();

    rt::Ref<KWEasyNoticeBarConfig> m_config;
    rt::Weak<UILabel> m_titleLabel;
    rt::Weak<UIImageView> m_imageView;
    UIStatusBarStyle m_currentStatusBarStyle { UIStatusBarStyle::Default };
    bool m_restoresStatusBar { false };
};
