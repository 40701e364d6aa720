#include "plugins/video/H5VideoPlayOverlayView.h"

#include "platform/runtime/Message.h"

void H5VideoPlayOverlayView::initProgressViewWithText(std::string_view text)
{
    if (!m_infoLabel) {
        m_infoLabel = rt::make<UILabel>();
        addSubview(m_infoLabel);
    }
    setHidden(false);
    m_infoLabel->setHidden(false);
    m_infoLabel->setText(text);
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
        m_playButton = UIButton::buttonWithType(1);
        m_playButton->addTarget(rt::Id(this), rt::sel("clickPlayButton"), UIControlEventTouchUpInside);
        addSubview(m_playButton);
        m_playDuration = rt::make<UILabel>();
        addSubview(m_playDuration);
    }
    setHidden(false);
    m_playButton->setHidden(false);
    m_playDuration->setHidden(false);
    m_playDuration->setText(text);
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
}
