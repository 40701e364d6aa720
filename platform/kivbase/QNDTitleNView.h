// The native title bar of a window (the `titleNView` style) and the window chrome beside it: the
// mask over a window, the pull-down header of the page. See docs/design.md ("Title bar") for the
// keys and argument forms.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

#include <vector>

class QNDCoreAppFrame;

inline constexpr const char* QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey
    = "QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey";
inline constexpr const char* QNDCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey
    = "QNDCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey";
inline constexpr const char* QNDCoreAppFrameTitleNViewSearchInputClickedNotificationKey
    = "QNDCoreAppFrameTitleNViewSearchInputClickedNotificationKey";
inline constexpr const char* QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey
    = "QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey";

class QNDTitleNView final : public UIView {
    RT_CLASS(QNDTitleNView, UIView)
public:
    QNDTitleNView() = default;
    // A bar for the frame from its `titleNView` dictionary; `statusBarHeight` is added on top.
    static rt::Ref<QNDTitleNView> bar(QNDCoreAppFrame* frame, const NSDictionary* styles);
    // The page's title shows when the styles give no "titleText".
    void setPageTitle(const std::string& title);
    const rt::Ref<NSDictionary>& styles() const { return m_styles; }
    static constexpr double kHeight = 44;
    // What a bar that reaches under the status bar adds: the screen's top safe-area inset, at
    // least 20 points.
    static double statusBarHeight();

    const rt::Ref<UILabel>& titleLabel() const { return m_title; }
    const rt::Ref<UITextField>& searchInput() const { return m_search; }
    size_t buttonCount() const { return m_buttons.size(); }
    const rt::Ref<UIButton>& button(size_t index) const { return m_buttons[index].button; }
    std::string badgeText(size_t index) const;
    bool hasRedDot(size_t index) const;

    // The button operations: P[0] is {"index": number, ...}; a bad index or form does nothing.
    void setButtonBadge(const NSDictionary* args);
    void removeButtonBadge(const NSDictionary* args);
    void showButtonRedDot(const NSDictionary* args);
    void hideButtonRedDot(const NSDictionary* args);
    void setButtonStyle(const NSDictionary* args);

    // Control targets of the search input.
    void searchChanged(rt::Object*);
    void searchConfirmed(rt::Object*);
    void searchBegan(rt::Object*);
    void searchEnded(rt::Object*);

protected:
    void layoutSubviews() override;
    void boundsDidChange() override { setNeedsLayout(); }

private:
    struct Button {
        rt::Ref<UIButton> button;
        rt::Ref<UILabel> badge;
        rt::Ref<UIView> redDot;
        bool left { false };
    };
    Button* buttonAt(const NSDictionary* args);
    void styleButton(Button&, const NSDictionary* style);
    void post(const char* name, rt::Ref<NSDictionary> userInfo);

    rt::Weak<QNDCoreAppFrame> m_frame;
    rt::Ref<NSDictionary> m_styles;
    rt::Ref<UILabel> m_title;
    rt::Ref<UITextField> m_search;
    std::vector<Button> m_buttons;
};
