#include "plugins/video/H5VideoContext.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIViewConstraints.h"
#include "plugins/video/H5VideoPlayView.h"

#include <typeinfo>

H5VideoContext::~H5VideoContext() = default;

rt::Ref<H5VideoContext> H5VideoContext::initWithFrame(
    CGRect frame, const rt::Ref<H5VideoPlaySetting>& setting, const rt::Ref<NSDictionary>& styles)
{
    auto context = rt::make<H5VideoContext>();
    context->m_videoPlayView = H5VideoPlayView::initWithFrame(frame, setting, styles);
    context->m_videoPlayView->setDelegate(context.get());
    context->m_hostedView = rt::make<UIView>();
    context->m_hostedView->setBackgroundColor(UIColor::clearColor());
    context->m_isfist = false;
    context->m_hostedFrame = frame;
    return context;
}

void H5VideoContext::fitViewToContainer()
{
    CGRect container = m_hostedView->frame();
    m_hostedFrame = CGRect { { 0, 0 }, container.size };
    m_videoPlayView->setFrame(m_hostedFrame);
}

void H5VideoContext::setHostedView(const rt::Ref<UIView>& parent)
{
    if (!parent)
        return;
    if (m_videoPlayView->superview())
        m_videoPlayView->removeFromSuperview();
    parent->addSubview(m_hostedView);
    m_hostedView->addSubview(m_videoPlayView);
    m_hostedView->setFrame(m_videoPlayView->frame());
    fitViewToContainer();
}

void H5VideoContext::setFrame(CGRect frame)
{
    m_hostedView->setFrame(frame);
    fitViewToContainer();
    m_videoPlayView->updateLayout();
}

void H5VideoContext::setHidden(bool hidden)
{
    m_videoPlayView->jz_setHidden(hidden);
}

void H5VideoContext::destroy()
{
    // The engine leaves the full screen a player closed in it had taken.
    leaveEngineFullScreen();
    m_videoPlayView->destroy();
    m_hostedView->removeFromSuperview();
}

void H5VideoContext::setListener(
    const rt::Ref<NSString>& callbackId, const rt::Ref<NSString>& event, const rt::Ref<NSString>& webviewId)
{
    if (!event)
        return;
    if (!m_listeners)
        m_listeners = NSMutableDictionary::dictionary();
    // A missing page id is kept as an empty text so that the pair keeps its two places.
    m_listeners->setObject(NSArray::array({ callbackId ? rt::Id(callbackId) : rt::Id(nsstr("")),
                               webviewId ? rt::Id(webviewId) : rt::Id(nsstr("")) }),
        rt::Id(event));
}

void H5VideoContext::onLayout_(H5VideoPlayView* view)
{
    auto superview = m_videoPlayView->superview();
    // Only a view that the window plug-in placed straight into a frame is wrapped; one already in
    // the container would otherwise be asked to hold itself.
    if (superview && superview != m_hostedView && !superview->subviews().empty() && !m_isfist) {
        const auto subviews = superview->subviews();
        for (size_t i = 0; i < subviews.size(); ++i) {
            if (typeid(*subviews[i]) != typeid(H5VideoPlayView))
                continue;
            superview->insertSubviewAtIndex(m_hostedView, long(i));
            if (m_hostedView->subviews().empty()) {
                m_videoPlayView->removeFromSuperview();
                m_hostedView->addSubview(m_videoPlayView);
            }
            m_isfist = true;
            break;
        }
    }
    // The view's frame is a placement (by the window plug-in, in the parent's coordinates) unless
    // it is already the container's whole inside: the toolkit's own layout passes run this too,
    // and must not pull the container to the view's inner origin.
    if (view) {
        CGRect placed = view->frame();
        bool inside = m_videoPlayView->superview() == m_hostedView
            && CGRectEqualToRect(placed, CGRect { { 0, 0 }, m_hostedView->frame().size });
        if (!inside)
            m_hostedView->setFrame(placed);
    }
    fitViewToContainer();
    m_videoPlayView->updateLayout();
}

void H5VideoContext::playerViewEnterFullScreen(H5VideoPlayView*, long interfaceOrientation)
{
    enterFullScreen(interfaceOrientation);
}

void H5VideoContext::playerViewExitFullScreen(H5VideoPlayView*)
{
    m_videoPlayView->removeFromSuperview();
    m_hostedView->addSubview(m_videoPlayView);
    leaveEngineFullScreen();
    UIViewRemakeConstraints(*m_videoPlayView, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    auto container = m_hostedView;
    UIView::animateWithDuration(0.3, [container] { container->layoutIfNeeded(); });
    sendFullscreenchangeEvtWithStatus(false, 1);
}

void H5VideoContext::sendEvt(const rt::Ref<NSString>& event, const rt::Ref<NSDictionary>& params)
{
    if (!m_listeners || !event)
        return;
    auto listener = rt::dynamicCast<NSArray>(m_listeners->objectForKey(event.get()));
    if (!listener || listener->count() < 2)
        return;
    auto callbackId = rt::dynamicCast<NSString>(listener->objectAtIndex(0));
    auto pageId = rt::dynamicCast<NSString>(listener->objectAtIndex(1));
    if (!callbackId || callbackId->length() == 0)
        return;
    if (!pageId || pageId->length() == 0)
        pageId = webviewId;
    auto owner = delegate.lock();
    if (auto* target = dynamic_cast<H5VideoContextDelegate*>(owner.get()))
        target->sendEvent(event, callbackId, params, pageId);
}

RT_IMPLEMENT(H5VideoContext)
{
    cls.classMethod<&H5VideoContext::initWithFrame>("initWithFrame:withSetting:withStyles:");
    cls.method<&H5VideoContext::setHostedView>("setHostedView:");
    cls.method<&H5VideoContext::setFrame>("setFrame:");
    cls.method<&H5VideoContext::setHidden>("setHidden:");
    cls.method<&H5VideoContext::destroy>("destroy");
    cls.method<&H5VideoContext::setListener>("setListener:forEvt:forWebviewId:");
}
