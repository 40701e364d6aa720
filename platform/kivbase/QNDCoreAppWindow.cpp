#include "platform/kivbase/QNDCoreAppWindow.h"

#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDNView.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Thread.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace {

void post(const char* name, QNDCoreAppFrame* frame)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(std::string_view(name), rt::Id(frame));
}

// How an animation moves a window: where it comes from (show) or goes to (hide, close), as an
// offset in container widths and heights, and whether it fades. Unknown types do not animate.
struct Motion {
    double dx { 0 }, dy { 0 };
    bool fade { false };
    bool animates() const { return dx || dy || fade; }
};

Motion motionOf(std::string_view type)
{
    static constexpr std::pair<std::string_view, Motion> table[] = {
        { "auto", { 1, 0 } },
        { "pop-in", { 1, 0 } },
        { "pop-out", { 1, 0 } },
        { "slide-in-right", { 1, 0 } },
        { "slide-out-right", { 1, 0 } },
        { "slide-in-left", { -1, 0 } },
        { "slide-out-left", { -1, 0 } },
        { "slide-in-bottom", { 0, 1 } },
        { "slide-out-bottom", { 0, 1 } },
        { "slide-in-top", { 0, -1 } },
        { "slide-out-top", { 0, -1 } },
        { "fade-in", { 0, 0, true } },
        { "fade-out", { 0, 0, true } },
    };
    for (auto& [name, motion] : table) {
        if (name == type)
            return motion;
    }
    return {};
}

CGRect offsetBy(CGRect rect, const Motion& motion, CGSize container)
{
    rect.origin.x += motion.dx * container.width;
    rect.origin.y += motion.dy * container.height;
    return rect;
}

} // namespace

QNDCoreAppWindow::QNDCoreAppWindow()
    : m_contentView { rt::make<UIView>() }
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_contentView);
    // Until the engine's container takes it, the window manager is as large as the screen.
    setFrame(UIScreen::mainScreen()->bounds());
}

QNDCoreAppWindow::~QNDCoreAppWindow() = default;

void QNDCoreAppWindow::boundsDidChange()
{
    m_contentView->setFrame(bounds());
    placeStatusBand();
    for (auto& frame : allFrames()) {
        if (frame->superview() == m_contentView)
            frame->layoutInContainer(m_contentView->bounds());
    }
}

void QNDCoreAppWindow::addFrame(rt::Ref<QNDCoreAppFrame> frame)
{
    if (!frame)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end())
        m_frames.push_back(std::move(frame));
}

long QNDCoreAppWindow::stackIndex(const QNDCoreAppFrame* frame) const
{
    for (size_t i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i].get() == frame)
            return static_cast<long>(i);
    }
    return -1;
}

std::vector<rt::Ref<QNDCoreAppFrame>> QNDCoreAppWindow::allFrames() const
{
    std::lock_guard guard(m_lock);
    std::vector<rt::Ref<QNDCoreAppFrame>> out;
    out.reserve(m_frames.size());
    for (auto& frame : m_stack) {
        if (!frame->isClosed())
            out.push_back(frame);
    }
    for (auto& frame : m_frames) {
        if (!frame->isClosed() && stackIndex(frame.get()) < 0)
            out.push_back(frame);
    }
    return out;
}

template <class Match> rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::firstOpenFrame(Match&& matches) const
{
    std::lock_guard guard(m_lock);
    // A frame both registered and stacked is met first in the stack, where allFrames lists it.
    for (const auto* frames : { &m_stack, &m_frames }) {
        for (auto& frame : *frames) {
            if (!frame->isClosed() && matches(*frame))
                return frame;
        }
    }
    return nullptr;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByIDWithOutClosing(std::string_view frameID) const
{
    return firstOpenFrame(
        [&](const QNDCoreAppFrame& frame) { return frame.frameID() && frame.frameID()->utf8() == frameID; });
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByIDWithOutClosing(const NSString& frameID) const
{
    // Compared as the texts are held: a page's window calls look their window up every time.
    return firstOpenFrame(
        [&](const QNDCoreAppFrame& frame) { return frameID.isEqualToString(frame.frameID().get()); });
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByID(std::string_view frameID) const
{
    for (auto& frame : allFrames()) {
        if (!frame->isClosing() && frame->frameID() && frame->frameID()->utf8() == frameID)
            return frame;
    }
    return nullptr;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getFrameByName(std::string_view name) const
{
    for (auto& frame : allFrames()) {
        auto frameName = frame->viewName();
        if (!frame->isClosing() && frameName && frameName->utf8() == name)
            return frame;
    }
    return nullptr;
}

std::vector<rt::Ref<QNDCoreAppFrame>> QNDCoreAppWindow::getDisplayFrames() const
{
    // Whether a frame is hidden is display state: it is read on the main thread.
    return QNDCore::readOnMainThread([this] {
        std::vector<rt::Ref<QNDCoreAppFrame>> stack;
        {
            std::lock_guard guard(m_lock);
            stack = m_stack;
        }
        std::erase_if(
            stack, [](auto& frame) { return frame->isClosing() || frame->isClosed() || frame->isHidden(); });
        return stack;
    });
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::getTopWebview() const
{
    auto shown = getDisplayFrames();
    return shown.empty() ? nullptr : shown.back();
}

std::vector<rt::Ref<QNDCoreAppFrame>> QNDCoreAppWindow::registeredFrames() const
{
    std::lock_guard guard(m_lock);
    std::vector<rt::Ref<QNDCoreAppFrame>> out;
    for (auto& frame : m_frames) {
        if (!frame->isClosed())
            out.push_back(frame);
    }
    return out;
}

rt::Ref<QNDCoreAppFrame> QNDCoreAppWindow::launchFrame() const
{
    std::lock_guard guard(m_lock);
    for (auto& frame : m_frames) {
        if (!frame->isClosed())
            return frame;
    }
    return nullptr;
}

void QNDCoreAppWindow::showFrame(const rt::Ref<QNDCoreAppFrame>& frame)
{
    showFrame(frame, "none", 0, nullptr, nullptr, nullptr, nullptr);
}

void QNDCoreAppWindow::showFrame(const rt::Ref<QNDCoreAppFrame>& frame, std::string_view aniType,
    double duration, const rt::Ref<QNDCoreAppFrame>& assign, const rt::Ref<QNDCoreAppFrame>& behind,
    const rt::Id& delegate, const rt::Id& context)
{
    if (!frame || frame->isClosed())
        return;
    uint64_t serial = beginDisplayRequest(*frame);
    addFrame(frame);
    {
        std::lock_guard guard(m_lock);
        std::erase(m_stack, frame);
        long behindAt = behind && behind != frame ? stackIndex(behind.get()) : -1;
        long assignAt = assign && assign != frame ? stackIndex(assign.get()) : -1;
        if (behindAt >= 0)
            m_stack.insert(m_stack.begin() + behindAt, frame);
        else if (assignAt >= 0)
            m_stack.insert(m_stack.begin() + assignAt + 1, frame);
        else
            m_stack.push_back(frame);
    }
    if (behind && behind != frame && behind->superview() == m_contentView)
        m_contentView->insertSubviewBelowSubview(frame, behind);
    else if (assign && assign != frame && assign->superview() == m_contentView)
        m_contentView->insertSubviewAboveSubview(frame, assign);
    else
        m_contentView->addSubview(frame);
    frame->setBelongTo(QNDCoreBelongToWindow);
    frame->setHidden(false);
    frame->layoutInContainer(m_contentView->bounds());
    frame->didShow();

    rt::Ref<QNDCoreAppFrame> shown = frame;
    QNDCoreAnimation::Instance()->trackDelegate(delegate);
    // The delegate is held weakly, as the tracker holds it: a running animation must not keep a
    // plug-in alive past its window.
    auto finish = [shown, weakDelegate = rt::Weak<rt::Object>(delegate), context](bool finished) {
        post(QNDCoreAppFrameShowNotificationKey, shown.get());
        shown->tellPlugins(PGPluginFrameHookDidShow);
        QNDCoreAnimation::tellAnimationDidEnd(weakDelegate.lock(), finished, context);
    };
    Motion motion = motionOf(aniType);
    if (!motion.animates() || duration <= 0) {
        finish(true);
        return;
    }
    CGRect final = frame->frame();
    double alpha = frame->alpha();
    UIView::performWithoutAnimation([&] {
        frame->setFrame(offsetBy(final, motion, m_contentView->bounds().size));
        if (motion.fade)
            frame->setAlpha(0);
    });
    animateRequest(
        frame, serial, duration,
        [&] {
            frame->setFrame(final);
            frame->setAlpha(alpha);
        },
        final, alpha, std::move(finish));
}

uint64_t QNDCoreAppWindow::beginDisplayRequest(QNDCoreAppFrame& frame)
{
    auto& request = frame.displayRequest();
    if (request.animating) {
        // The superseded request's end will do nothing: the frame goes back to rest at once, and the
        // new request starts from there.
        request.animating = false;
        UIView::performWithoutAnimation([&] {
            frame.setFrame(request.restFrame);
            frame.setAlpha(request.restAlpha);
        });
    }
    // A show or hide asked after a close keeps the frame; a close sets this again.
    frame.setClosing(false);
    return ++request.serial;
}

void QNDCoreAppWindow::animateRequest(const rt::Ref<QNDCoreAppFrame>& frame, uint64_t serial, double duration,
    const std::function<void()>& changes, CGRect restFrame, double restAlpha,
    std::function<void(bool)> finish)
{
    auto& request = frame->displayRequest();
    request.animating = true;
    request.restFrame = restFrame;
    request.restAlpha = restAlpha;
    UIView::animateWithDuration(
        duration, changes, [frame, serial, finish = std::move(finish)](bool finished) {
            auto& latest = frame->displayRequest();
            if (latest.serial != serial)
                return;
            latest.animating = false;
            finish(finished);
        });
}

void QNDCoreAppWindow::hideFrame(
    const rt::Ref<QNDCoreAppFrame>& frame, std::string_view aniType, double duration)
{
    if (!frame || frame->isClosed() || frame->isHidden())
        return;
    uint64_t serial = beginDisplayRequest(*frame);
    Motion motion = motionOf(aniType);
    CGRect final = frame->frame();
    double alpha = frame->alpha();
    rt::Ref<QNDCoreAppFrame> hidden = frame;
    auto finish = [hidden, final, alpha](bool) {
        // Back where it was, out of sight, for the next show.
        UIView::performWithoutAnimation([&] {
            hidden->setHidden(true);
            hidden->setFrame(final);
            hidden->setAlpha(alpha);
        });
        post(QNDCoreAppFrameHideNotificationKey, hidden.get());
        hidden->tellPlugins(PGPluginFrameHookDidHidden);
    };
    if (!motion.animates() || duration <= 0 || !frame->superview()) {
        finish(true);
        return;
    }
    animateRequest(
        frame, serial, duration,
        [&] {
            frame->setFrame(offsetBy(final, motion, m_contentView->bounds().size));
            if (motion.fade)
                frame->setAlpha(0);
        },
        final, alpha, std::move(finish));
}

void QNDCoreAppWindow::forget(const rt::Ref<QNDCoreAppFrame>& frame)
{
    if (frame->frameID()) {
        if (auto drag = m_drags.find(frame->frameID()->utf8()); drag != m_drags.end())
            m_drags.erase(drag);
    }
    std::vector<rt::Ref<QNDCoreWebviewGroup>> groups;
    {
        std::lock_guard guard(m_lock);
        std::erase(m_stack, frame);
        std::erase(m_frames, frame);
        groups = m_groups;
    }
    for (auto& group : groups)
        group->removePage(frame.get());
}

void QNDCoreAppWindow::closeFrame(
    const rt::Ref<QNDCoreAppFrame>& frame, std::string_view aniType, double duration)
{
    if (!frame || frame->isClosed() || frame->isClosing())
        return;
    uint64_t serial = beginDisplayRequest(*frame);
    frame->setClosing(true);
    rt::Ref<QNDCoreAppWindow> self(this);
    rt::Ref<QNDCoreAppFrame> closing = frame;
    auto finish = [self, closing](bool) {
        closing->removeFromSuperview();
        self->forget(closing);
        // Listeners hear of the close while the frame's plug-ins still exist; then they are told.
        post(QNDCoreAppFrameDidCloseNotificationKey, closing.get());
        closing->close();
    };
    Motion motion = motionOf(aniType);
    if (!motion.animates() || duration <= 0 || !frame->superview() || frame->isHidden()) {
        finish(true);
        return;
    }
    CGRect final = frame->frame();
    animateRequest(
        frame, serial, duration,
        [&] {
            frame->setFrame(offsetBy(final, motion, m_contentView->bounds().size));
            if (motion.fade)
                frame->setAlpha(0);
        },
        final, frame->alpha(), std::move(finish));
}

void QNDCoreAppWindow::removeFrameFromParent(const rt::Ref<QNDCoreAppFrame>& frame)
{
    if (!frame)
        return;
    {
        std::lock_guard guard(m_lock);
        std::erase(m_stack, frame);
    }
    frame->removeFromSuperview();
    if (frame->belongTo() == QNDCoreBelongToWindow)
        frame->setBelongTo(QNDCoreBelongToNone);
}

void QNDCoreAppWindow::setFrameVisiable(const rt::Ref<QNDCoreAppFrame>& frame, bool visible)
{
    if (!frame || frame->isClosed())
        return;
    if (frame->isHidden() == !visible && !frame->displayRequest().animating && !frame->isClosing())
        return;
    beginDisplayRequest(*frame);
    if (visible)
        frame->didShow();
    if (frame->isHidden() == !visible)
        return;
    frame->setHidden(!visible);
    post(visible ? QNDCoreAppFrameShowNotificationKey : QNDCoreAppFrameHideNotificationKey, frame.get());
    frame->tellPlugins(visible ? PGPluginFrameHookDidShow : PGPluginFrameHookDidHidden);
}

namespace {
rt::Ref<QNDCoreAppFrame> frameByID(QNDCoreAppWindow* self, NSString* frameID)
{
    return frameID ? self->getFrameByID(frameID->utf8()) : nullptr;
}
rt::Ref<QNDCoreAppFrame> frameByIDWithClosing(QNDCoreAppWindow* self, NSString* frameID)
{
    return frameID ? self->getFrameByIDWithOutClosing(frameID->utf8()) : nullptr;
}
rt::Ref<QNDCoreAppFrame> frameByName(QNDCoreAppWindow* self, NSString* name)
{
    return name ? self->getFrameByName(name->utf8()) : nullptr;
}
} // namespace

// The bindings of the window manager's extras (QNDCoreAppWindowExtras.cpp).
namespace qndwindow {
void appendGroup(QNDCoreAppWindow*, NSString*, NSString*);
void drag(QNDCoreAppWindow*, NSString*, NSDictionary*, NSString*, NSString*, NSString*);
void showNView(QNDCoreAppWindow*, QNDNView*);
} // namespace qndwindow

RT_IMPLEMENT(QNDCoreAppWindow)
{
    cls.method<&QNDCoreAppWindow::contentView>("contentView");
    cls.method<&frameByID>("getFrameByID:");
    cls.method<&frameByIDWithClosing>("getFrameByIDWithOutClosing:");
    cls.method<&frameByName>("getFrameByName:");
    cls.method<&QNDCoreAppWindow::allFrames>("allFrames");
    cls.method<&QNDCoreAppWindow::getDisplayFrames>("getDisplayFrames");
    cls.method<&QNDCoreAppWindow::getTopWebview>("getTopWebview");
    cls.method<rt::overload<void(const rt::Ref<QNDCoreAppFrame>&)>(&QNDCoreAppWindow::showFrame)>(
        "showFrame:");
    cls.method<rt::overload<void(const rt::Ref<QNDCoreAppFrame>&, std::string_view, double,
        const rt::Ref<QNDCoreAppFrame>&, const rt::Ref<QNDCoreAppFrame>&, const rt::Id&, const rt::Id&)>(
        &QNDCoreAppWindow::showFrame)>(
        "showFrame:withAnitype:withDuration:withAssignFrame:withBehindFrame:withDelegate:withContext:");
    cls.method<&QNDCoreAppWindow::hideFrame>("hideFrame:withAnitype:withDuration:");
    cls.method<rt::overload<void(const rt::Ref<QNDCoreAppFrame>&, std::string_view, double)>(
        &QNDCoreAppWindow::closeFrame)>("closeFrame:withAnitype:withDuration:");
    cls.method<&QNDCoreAppWindow::removeFrameFromParent>("removeFrameFromParent:");
    cls.method<&QNDCoreAppWindow::setFrameVisiable>("setFrame:visiable:");
    cls.method<&QNDCoreAppWindow::createWebviewGroup>("createWebviewGroup:withID:withSubWebviews:");
    cls.method<&QNDCoreAppWindow::getWebviewGroupByID>("getWebviewGroupByID:");
    cls.method<&qndwindow::appendGroup>("appendWebviewGroup:toWebview:");
    cls.method<&QNDCoreAppWindow::animationWithWebview>(
        "animationWithWebview:withFollowWebview:withDelegate:withContext:");
    cls.method<&qndwindow::drag>("dragWebview:withOptions:withBindWebview:withJSTriggerWebview:callbackId:");
    cls.method<&QNDCoreAppWindow::getNativeViewById>("getNativeViewById:");
    cls.method<&QNDCoreAppWindow::getNativeViewByJSId>("getNativeViewByJSId:");
    cls.method<&QNDCoreAppWindow::createNativeViewById>("createNativeViewById:withJSId:withStyles:viewType:");
    cls.method<&qndwindow::showNView>("showNView:");
    cls.method<rt::overload<void(const rt::Ref<QNDNView>&, const rt::Ref<QNDNView>&)>(
        &QNDCoreAppWindow::showNView)>("showNView:belowNView:");
    cls.method<&QNDCoreAppWindow::hiddenNView>("hiddenNView:");
    cls.method<&QNDCoreAppWindow::closeNView>("closeNView:");
    cls.method<&QNDCoreAppWindow::layoutNView>("layoutNView:");
    cls.method<&QNDCoreAppWindow::removeFormUIStrack>("removeFormUIStrack:");
    cls.method<&QNDCoreAppWindow::getOpendFrameAllInfo>("getOpendFrameAllInfo:");
    cls.method<&QNDCoreAppWindow::setStatusbarColor>("setStatusbarColor:");
    cls.method<&QNDCoreAppWindow::statusbarColor>("statusbarColor");
}
