#include "plugins/video/H5VideoPlayOverlayView.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIViewConstraints.h"

H5VideoPlayOverlayView::H5VideoPlayOverlayView(CGRect frame)
    : UIView(frame)
{
}

void H5VideoPlayOverlayView::initProgressViewWithText(std::string_view text)
{
    if (!m_infoLabel) {
        m_infoLabel = rt::make<UILabel>();
        m_infoLabel->setTextAlignment(NSTextAlignmentCenter);
        m_infoLabel->setTextColor(UIColor::whiteColor());
        m_infoLabel->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
        m_infoLabel->layer()->setCornerRadius(cornerRadius);
        m_infoLabel->setText(text);
        m_infoLabel->sizeToFit();
        addSubview(m_infoLabel);
        // Sized once, on the first text: the later texts of a pan have the same shape.
        CGSize fitted = m_infoLabel->bounds().size;
        UIViewMakeConstraints(*m_infoLabel, [fitted](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.width().equalTo(fitted.width + 20);
            make.height().equalTo(fitted.height + 20);
        });
    }
    setHidden(false);
    m_infoLabel->setHidden(false);
    setBackgroundColor(UIColor::clearColor());
}

void H5VideoPlayOverlayView::updateProgress(std::string_view text)
{
    if (m_infoLabel)
        m_infoLabel->setText(text);
}

void H5VideoPlayOverlayView::hideProgressView()
{
    setHidden(true);
    if (m_infoLabel)
        m_infoLabel->setHidden(true);
}

void H5VideoPlayOverlayView::initRepeatViewWithText(std::string_view text)
{
    if (!m_playButton) {
        m_playButton = UIButton::buttonWithType(UIButtonTypeSystem);
        // The toolkit's buttons draw images untinted; the replay pictures are drawn white.
        auto image = UIImage::imageNamed("JZPGVideo.bundle/play");
        if (!image)
            image = UIImage::imageNamed("player_play");
        m_playButton->setImage(image, UIControlStateNormal);
        m_playButton->addTarget(rt::Id(this), rt::sel("clickPlayButton"), UIControlEventTouchUpInside);
        addSubview(m_playButton);
        UIViewMakeConstraints(*m_playButton, [](ConstraintMaker& make) {
            make.center().equalToSuperview();
            make.width().equalTo(45);
            make.height().equalTo(45);
        });

        m_playDuration = rt::make<UILabel>();
        m_playDuration->setTextAlignment(NSTextAlignmentCenter);
        m_playDuration->setTextColor(UIColor::whiteColor());
        m_playDuration->setBackgroundColor(UIColor::clearColor());
        m_playDuration->setFont(UIFont::systemFontOfSize(12));
        m_playDuration->setText(text);
        m_playDuration->sizeToFit();
        addSubview(m_playDuration);
        UIView* button = m_playButton.get();
        UIViewMakeConstraints(*m_playDuration, [button](ConstraintMaker& make) {
            make.centerX().equalTo(button);
            make.top().equalTo(button, LayoutAttribute::Bottom).offset(-5);
        });
    }
    // The duration label keeps the first text: the clip's duration does not change between replays.
    setHidden(false);
    m_playButton->setHidden(false);
    m_playDuration->setHidden(false);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
}

void H5VideoPlayOverlayView::hideRepeatView()
{
    setHidden(true);
    if (m_playButton) {
        m_playButton->setHidden(true);
        m_playDuration->setHidden(true);
    }
}

void H5VideoPlayOverlayView::clickPlayButton()
{
    auto target = delegate.lock();
    if (target && rt::respondsTo(target, rt::sel("onClickRepeatPlay")))
        rt::send(target, rt::sel("onClickRepeatPlay"));
}

RT_IMPLEMENT(H5VideoPlayOverlayView)
{
    cls.method<&H5VideoPlayOverlayView::clickPlayButton>("clickPlayButton");
    cls.method<&H5VideoPlayOverlayView::hideRepeatView>("hideRepeatView");
    cls.method<&H5VideoPlayOverlayView::hideProgressView>("hideProgressView");
}
