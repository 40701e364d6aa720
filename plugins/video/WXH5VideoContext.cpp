#include "plugins/video/WXH5VideoContext.h"

#include "platform/uikit/UIViewConstraints.h"

#include <algorithm>

namespace {

// The view's place among its superview's subviews; -1 when it has no superview.
long placeInSuperview(const UIView& view)
{
    auto parent = view.superview();
    if (!parent)
        return -1;
    const auto siblings = parent->subviews();
    auto found
        = std::ranges::find_if(siblings, [&view](const rt::Ref<UIView>& s) { return s.get() == &view; });
    return found == siblings.end() ? -1 : long(found - siblings.begin());
}

} // namespace

WXH5VideoContext::WXH5VideoContext()
    : m_tVideoPlayView(rt::make<UIView>())
{
}

WXH5VideoContext::~WXH5VideoContext() = default;

rt::Ref<WXH5VideoContext> WXH5VideoContext::initWithFrame(CGRect)
{
    return rt::make<WXH5VideoContext>();
}

WXH5VideoContextDelegate* WXH5VideoContext::owner() const
{
    auto held = delegate.lock();
    return dynamic_cast<WXH5VideoContextDelegate*>(held.get());
}

void WXH5VideoContext::creatFrame(
    CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles)
{
    m_tVideoPlayView->setFrame(frame);
    if (!m_videoPlayView) {
        m_videoPlayView = WXH5VideoPlayView::init();
        m_videoPlayView->setDelegate(this);
        m_videoPlayView->creatWithFrame(frame, setting, styles);
        m_tVideoPlayView->addSubview(m_videoPlayView);
    }
    m_videoPlayView->setFrame(m_tVideoPlayView->bounds());
}

void WXH5VideoContext::destroy()
{
    // The engine leaves the full screen a player closed in it had taken.
    leaveEngineFullScreen();
    if (m_videoPlayView)
        m_videoPlayView->destroy();
}

void WXH5VideoContext::playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation)
{
    enterFullScreen(interfaceOrientation);
}

void WXH5VideoContext::playerViewEnterFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation)
{
    // The view has just left the container; the container still holds its place in the page.
    m_containerIndex = placeInSuperview(*m_tVideoPlayView);
    if (auto* target = owner())
        target->videoPlayerEnterFullScreen(interfaceOrientation);
}

long WXH5VideoContext::playerViewExitFullScreen(H5VideoPlayView*)
{
    // A player that never went full screen keeps its container where it is.
    long index = m_containerIndex >= 0 ? m_containerIndex : std::max(0L, placeInSuperview(*m_tVideoPlayView));
    m_containerIndex = -1;
    if (m_videoPlayView) {
        if (m_videoPlayView->superview())
            m_videoPlayView->removeFromSuperview();
        m_tVideoPlayView->addSubview(m_videoPlayView);
    }
    if (auto parent = m_tVideoPlayView->superview()) {
        rt::Ref<UIView> container = m_tVideoPlayView;
        container->removeFromSuperview();
        parent->addSubview(container);
    }
    leaveEngineFullScreen();
    if (m_videoPlayView)
        UIViewRemakeConstraints(
            *m_videoPlayView, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    sendFullscreenchangeEvtWithStatus(false, 1);
    return index;
}

void WXH5VideoContext::playerViewExitFullScreenNoDelay(H5VideoPlayView*, long interfaceOrientation)
{
    if (auto* target = owner())
        target->videoPlayerExitFullScreen(interfaceOrientation);
}

void WXH5VideoContext::clickEvent()
{
    asyncSendEvt(nsstr("click"), nullptr);
}

void WXH5VideoContext::sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params)
{
    if (!event)
        return;
    if (auto* target = owner())
        target->sendEvent(event, params);
}

RT_IMPLEMENT(WXH5VideoContext)
{
    cls.classMethod<&WXH5VideoContext::initWithFrame>("initWithFrame:");
    cls.method<&WXH5VideoContext::creatFrame>("creatFrame:withSetting:withStyles:");
    cls.method<&WXH5VideoContext::destroy>("destroy");
    cls.method<&WXH5VideoContext::clickEvent>("clickEvent");
}
