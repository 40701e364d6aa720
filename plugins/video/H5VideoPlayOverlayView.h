// The overlay laid over the whole player: a seek preview text (white on a rounded dark label, sized
// on its first text), or a replay button with the clip's duration under a dimmed background. The
// two share the overlay: hiding either hides the whole overlay.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class H5VideoPlayOverlayView : public UIView {
    RT_CLASS(H5VideoPlayOverlayView, UIView)
public:
    H5VideoPlayOverlayView() = default;
    explicit H5VideoPlayOverlayView(CGRect frame);

    void initProgressViewWithText(std::string_view text);
    void updateProgress(std::string_view text);
    void hideProgressView();
    // The replay view, with the formatted duration.
    void initRepeatViewWithText(std::string_view text);
    void hideRepeatView();
    // Target of the replay button: the delegate's onClickRepeatPlay.
    void clickPlayButton();

    bool isRepeatViewShown() const { return m_playButton && !m_playButton->isHidden() && !isHidden(); }
    const rt::Ref<UILabel>& infoLabel() const { return m_infoLabel; }
    const rt::Ref<UIButton>& playButton() const { return m_playButton; }
    // Declared with the others; the overlay never makes one.
    const rt::Ref<UIView>& bgView() const { return m_bgView; }
    const rt::Ref<UILabel>& playDuration() const { return m_playDuration; }

    // Held weakly: the player view.
    rt::Weak<rt::Object> delegate;
    double cornerRadius { 4 };

private:
    rt::Ref<UILabel> m_infoLabel;
    rt::Ref<UIButton> m_playButton;
    rt::Ref<UILabel> m_playDuration;
    rt::Ref<UIView> m_bgView;
};
