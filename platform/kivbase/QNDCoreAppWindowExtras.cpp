// The window manager's groups, script-described animations, drags and native views.
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/kivbase/QNDPluginResult.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>

rt::Ref<QNDCoreWebviewGroup> QNDCoreAppWindow::createWebviewGroup(
    const NSDictionary* options, rt::Ref<NSString> groupID, std::vector<rt::Ref<QNDCoreAppFrame>> pages)
{
    if (!groupID)
        return nullptr;
    std::erase(pages, nullptr);
    for (auto& page : pages) {
        addFrame(page);
        std::lock_guard guard(m_lock);
        std::erase(m_stack, page);
    }
    auto group = QNDCoreWebviewGroup::group(groupID, options, std::move(pages));
    group->setBelongTo(QNDCoreBelongToWindowNView);
    std::lock_guard guard(m_lock);
    std::erase_if(m_groups, [&](auto& old) { return old->identity()->utf8() == groupID->utf8(); });
    m_groups.push_back(group);
    return group;
}

rt::Ref<QNDCoreWebviewGroup> QNDCoreAppWindow::getWebviewGroupByID(std::string_view groupID) const
{
    std::lock_guard guard(m_lock);
    for (auto& group : m_groups) {
        if (group->identity()->utf8() == groupID)
            return group;
    }
    return nullptr;
}

bool QNDCoreAppWindow::appendWebviewGroup(std::string_view groupID, std::string_view frameID)
{
    auto group = getWebviewGroupByID(groupID);
    auto frame = getFrameByIDWithOutClosing(frameID);
    if (!group || !frame)
        return false;
    frame->appendNView(group, group->identity());
    return true;
}

void QNDCoreAppWindow::animationWithWebview(
    const NSDictionary* animation, const NSDictionary* follow, const rt::Id& delegate, const rt::Id& context)
{
    QNDCoreAnimation::Instance()->trackDelegate(delegate);
    double duration = 0.3;
    if (auto* ms
        = animation ? dynamic_cast<const NSNumber*>(animation->objectForKey("duration").get()) : nullptr) {
        if (!ms->isBoolean() && ms->doubleValue() >= 0 && ms->doubleValue() <= 60000)
            duration = ms->doubleValue() / 1000;
    }
    rt::Ref<QNDCoreAppWindow> self(this);
    for (const NSDictionary* descriptor : { animation, follow }) {
        auto frame = descriptor
            ? getFrameByIDWithOutClosing(PGPluginParamHelper::getUTF8ValueInDict(descriptor, "view"))
            : nullptr;
        if (!frame || frame->isClosing())
            continue;
        auto styles = rt::dynamicCast<NSDictionary>(descriptor->objectForKey("styles"));
        CGRect target = frame->frame();
        CGSize area = m_contentView->bounds().size;
        if (styles) {
            double left = PT_Parse_GetMeasurement(styles->objectForKey("toLeft").get(), area.width);
            double top = PT_Parse_GetMeasurement(styles->objectForKey("toTop").get(), area.height);
            if (left != -1 && std::isfinite(left))
                target.origin.x = std::clamp(left, -1e6, 1e6);
            if (top != -1 && std::isfinite(top))
                target.origin.y = std::clamp(top, -1e6, 1e6);
        }
        std::string action = PGPluginParamHelper::getUTF8ValueInDict(descriptor, "action");
        // The delegate is held weakly, as the tracker holds it.
        auto end
            = [self, frame, action, weakDelegate = rt::Weak<rt::Object>(delegate), context](bool finished) {
                  if (action == "hide")
                      self->hideFrame(frame, "none", 0);
                  else if (action == "close")
                      self->closeFrame(frame);
                  QNDCoreAnimation::tellWebViewAnimationDidEnd(
                      weakDelegate.lock(), frame->frameID(), frame->viewUUID(), finished, context);
              };
        if (duration <= 0) {
            frame->setFrame(target);
            end(true);
            continue;
        }
        UIView::animateWithDuration(
            duration, [&] { frame->setFrame(target); }, end);
    }
}

// One drag of one window: the pan's target.
class QNDCoreDragSession final : public rt::Object {
    RT_CLASS(QNDCoreDragSession, rt::Object)
public:
    QNDCoreDragSession() = default;

    rt::Weak<QNDCoreAppWindow> window;
    rt::Weak<QNDCoreAppFrame> frame;
    rt::Ref<NSString> bindID, triggerID, callbackId;
    double sign { -1 }; // -1 drags towards the left, 1 towards the right
    std::string moveMode { "followFinger" };
    std::string action;
    rt::Ref<UIPanGestureRecognizer> pan;
    CGRect start {};
    bool bindWasHidden { false };

    void panned(UIPanGestureRecognizer* recognizer)
    {
        auto manager = window.lock();
        auto dragged = frame.lock();
        if (!manager || !dragged || dragged->isClosing() || dragged->isClosed())
            return;
        auto bound = bindID ? manager->getFrameByID(bindID->utf8()) : nullptr;
        double width = dragged->bounds().size.width;
        double moved = recognizer->translationInView(manager.get()).x * sign;
        moved = std::clamp(moved, 0.0, width);
        if (moveMode == "bounce")
            moved /= 2;
        else if (moveMode == "silent")
            moved = 0;
        switch (recognizer->state()) {
        case UIGestureRecognizerStateBegan:
            start = dragged->frame();
            if (bound) {
                bindWasHidden = bound->isHidden() || !bound->superview();
                if (!bound->superview())
                    manager->showFrame(bound, "none", 0, nullptr, dragged, nullptr, nullptr);
                bound->setHidden(false);
            }
            [[fallthrough]];
        case UIGestureRecognizerStateChanged:
            place(dragged, bound, moved);
            break;
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled: {
            double full = recognizer->translationInView(manager.get()).x * sign;
            bool done = recognizer->state() == UIGestureRecognizerStateEnded && full > width / 3;
            finish(manager, dragged, bound, done);
            break;
        }
        default:
            break;
        }
    }

private:
    void place(const rt::Ref<QNDCoreAppFrame>& dragged, const rt::Ref<QNDCoreAppFrame>& bound, double moved)
    {
        CGRect now = start;
        now.origin.x += sign * moved;
        dragged->setFrame(now);
        if (bound) {
            CGRect other = bound->frame();
            other.origin.x = now.origin.x - sign * now.size.width;
            bound->setFrame(other);
        }
    }

    void finish(const rt::Ref<QNDCoreAppWindow>& manager, const rt::Ref<QNDCoreAppFrame>& dragged,
        const rt::Ref<QNDCoreAppFrame>& bound, bool done)
    {
        rt::Ref<QNDCoreDragSession> self(this);
        double width = start.size.width;
        UIView::animateWithDuration(
            0.2, [&] { place(dragged, bound, done ? width : 0); },
            [self, manager, dragged, bound, done](bool) {
                UIView::performWithoutAnimation([&] {
                    dragged->setFrame(self->start);
                    if (bound) {
                        bound->layoutInContainer(manager->contentView()->bounds());
                        if (!done && self->bindWasHidden)
                            bound->setHidden(true);
                    }
                });
                if (done) {
                    if (bound)
                        self->tell(manager, bound, 2);
                    if (self->action == "hide")
                        self->tell(manager, dragged, 3);
                    else if (self->action == "close")
                        self->tell(manager, dragged, 4);
                }
                self->answer(manager, done);
            });
    }

    // The trigger window's plug-in that takes drag actions, else the window manager itself.
    void tell(const rt::Ref<QNDCoreAppWindow>& manager, const rt::Ref<QNDCoreAppFrame>& view, long action)
    {
        auto trigger = triggerID ? manager->getFrameByIDWithOutClosing(triggerID->utf8()) : nullptr;
        auto selector = rt::sel("drag_view:doAction:");
        if (trigger) {
            for (auto& plugin : trigger->plugins()) {
                if (rt::respondsTo(plugin.get(), selector)) {
                    rt::send(plugin, selector, rt::Id(view), action);
                    return;
                }
            }
        }
        manager->dragView(view, action);
    }

    void answer(const rt::Ref<QNDCoreAppWindow>& manager, bool done)
    {
        auto trigger = triggerID ? manager->getFrameByID(triggerID->utf8()) : nullptr;
        if (!trigger || !callbackId || !callbackId->length())
            return;
        auto result = QNDPluginResult::resultWithStatus(PGCommandStatus::OK,
            NSDictionary::dictionary({ { nsstr("result"), NSNumber::numberWithBool(done) } }));
        result->setKeepCallback(true);
        trigger->deliverAnswer(callbackId->utf8(), result->toJSONString());
    }
};

bool QNDCoreAppWindow::dragWebview(std::string_view frameID, const NSDictionary* options,
    const rt::Ref<NSString>& bindID, const rt::Ref<NSString>& triggerID, const rt::Ref<NSString>& callbackId)
{
    auto frame = getFrameByID(frameID);
    if (!frame)
        return false;
    auto session = rt::make<QNDCoreDragSession>();
    session->window = rt::Ref<QNDCoreAppWindow>(this);
    session->frame = frame;
    session->bindID = bindID;
    session->triggerID = triggerID;
    session->callbackId = callbackId;
    if (PGPluginParamHelper::getUTF8ValueInDict(options, "direction") == "right")
        session->sign = 1;
    if (auto mode = PGPluginParamHelper::getUTF8ValueInDict(options, "moveMode");
        mode == "silent" || mode == "bounce")
        session->moveMode = mode;
    session->action = PGPluginParamHelper::getUTF8ValueInDict(options, "action");
    session->pan = rt::dynamicCast<UIPanGestureRecognizer>(
        rt::Id(rt::make<UIPanGestureRecognizer>()->initWithTarget(rt::Id(session), rt::sel("pan:"))));
    if (auto old = m_drags.find(frameID); old != m_drags.end()) {
        if (auto* previous = dynamic_cast<QNDCoreDragSession*>(old->second.get()))
            frame->removeGestureRecognizer(previous->pan);
        m_drags.erase(old);
    }
    frame->addGestureRecognizer(session->pan);
    m_drags.emplace(std::string(frameID), rt::Id(session));
    return true;
}

void QNDCoreAppWindow::dragView(const rt::Ref<UIView>& view, long action)
{
    auto frame = rt::dynamicCast<QNDCoreAppFrame>(rt::Id(view));
    if (!frame)
        return;
    switch (action) {
    case 2:
        frame->setHidden(false);
        frame->removeFromSuperview();
        showFrame(frame);
        break;
    case 3:
        hideFrame(frame, "none", 0);
        break;
    case 4:
        closeFrame(frame);
        break;
    default:
        break;
    }
}

rt::Ref<QNDNView> QNDCoreAppWindow::getNativeViewById(std::string_view identity) const
{
    std::lock_guard guard(m_lock);
    for (auto& view : m_nviews) {
        if (auto id = view->identity(); id && id->utf8() == identity)
            return view;
    }
    return nullptr;
}

rt::Ref<QNDNView> QNDCoreAppWindow::getNativeViewByJSId(std::string_view uuid) const
{
    std::lock_guard guard(m_lock);
    for (auto& view : m_nviews) {
        if (auto id = view->viewUUID(); id && id->utf8() == uuid)
            return view;
    }
    return nullptr;
}

rt::Ref<QNDNView> QNDCoreAppWindow::createNativeViewById(
    rt::Ref<NSString> identity, rt::Ref<NSString> jsID, const NSDictionary* styles, std::string_view viewType)
{
    rt::Class* cls = viewType.empty() ? nullptr : rt::classFromString(viewType);
    if (!cls || !cls->isSubclassOf(QNDNView::staticClass()))
        cls = QNDNView::staticClass();
    auto view = rt::dynamicCast<QNDNView>(cls->alloc());
    if (!view)
        return nullptr;
    view->initWithOptions(styles);
    view->setIdentity(std::move(identity));
    view->setViewUUID(std::move(jsID));
    view->setBelongTo(QNDCoreBelongToWindowNView);
    std::lock_guard guard(m_lock);
    m_nviews.push_back(view);
    return view;
}

void QNDCoreAppWindow::showNView(const rt::Ref<QNDNView>& view, const rt::Ref<QNDNView>& below)
{
    if (!view)
        return;
    if (view->belongTo() == QNDCoreBelongToWindowNView) {
        if (below && below->superview() == m_contentView)
            m_contentView->insertSubviewBelowSubview(view, below);
        else
            m_contentView->addSubview(view);
        layoutNView(view);
    }
    view->setHidden(false);
}

void QNDCoreAppWindow::hiddenNView(const rt::Ref<QNDNView>& view)
{
    if (view)
        view->setHidden(true);
}

void QNDCoreAppWindow::closeNView(const rt::Ref<QNDNView>& view)
{
    if (!view)
        return;
    view->removeFromSuperview();
    std::lock_guard guard(m_lock);
    std::erase(m_nviews, view);
    std::erase_if(
        m_groups, [&](const rt::Ref<QNDCoreWebviewGroup>& group) { return group.get() == view.get(); });
}

void QNDCoreAppWindow::layoutNView(const rt::Ref<QNDNView>& view)
{
    if (view && view->superview() == m_contentView)
        view->layoutInContainer(m_contentView->bounds());
}

void QNDCoreAppWindow::removeFormUIStrack(const rt::Ref<QNDNView>& view)
{
    if (!view)
        return;
    if (view->superview() == m_contentView)
        view->removeFromSuperview();
    if (view->belongTo() == QNDCoreBelongToWindowNView)
        view->setBelongTo(QNDCoreBelongToNone);
}

namespace {
std::string windowTextOf(NSString* text)
{
    return text ? text->utf8() : std::string();
}
} // namespace

namespace qndwindow {
void appendGroup(QNDCoreAppWindow* self, NSString* groupID, NSString* frameID)
{
    self->appendWebviewGroup(windowTextOf(groupID), windowTextOf(frameID));
}
void drag(QNDCoreAppWindow* self, NSString* frameID, NSDictionary* options, NSString* bindID,
    NSString* triggerID, NSString* callbackId)
{
    self->dragWebview(windowTextOf(frameID), options, rt::Ref<NSString>(bindID), rt::Ref<NSString>(triggerID),
        rt::Ref<NSString>(callbackId));
}
void showNView(QNDCoreAppWindow* self, QNDNView* view)
{
    self->showNView(rt::Ref<QNDNView>(view));
}
} // namespace qndwindow

RT_IMPLEMENT(QNDCoreDragSession)
{
    cls.method<&QNDCoreDragSession::panned>("pan:");
}

rt::Ref<NSArray> QNDCoreAppWindow::getOpendFrameAllInfo(rt::Ref<NSString> frameID) const
{
    auto out = NSMutableArray::array();
    if (!frameID)
        return out;
    for (const auto& frame : allFrames()) {
        auto opener = frame->opener();
        if (frame->isClosing() || !opener || opener->utf8() != frameID->utf8())
            continue;
        auto name = frame->viewName();
        auto extras = rt::dynamicCast<NSDictionary>(frame->userData());
        out->addObject(NSDictionary::dictionary({ { nsstr("uuid"), frame->frameID() },
            { nsstr("id"), name ? rt::Id(name) : rt::Id(NSNull::null()) },
            { nsstr("extras"), extras ? rt::Id(extras) : rt::Id(NSDictionary::dictionary({})) } }));
    }
    return out;
}

void QNDCoreAppWindow::setStatusbarColor(rt::Ref<UIColor> color)
{
    if (!color) {
        if (m_statusBand)
            m_statusBand->removeFromSuperview();
        m_statusBand = nullptr;
        return;
    }
    if (!m_statusBand) {
        m_statusBand = rt::make<UIView>();
        m_statusBand->setUserInteractionEnabled(false);
        addSubview(m_statusBand);
    }
    m_statusBand->setBackgroundColor(color);
    placeStatusBand();
}

rt::Ref<UIColor> QNDCoreAppWindow::statusbarColor() const
{
    return m_statusBand ? m_statusBand->backgroundColor() : nullptr;
}

void QNDCoreAppWindow::placeStatusBand()
{
    if (m_statusBand)
        m_statusBand->setFrame({ {}, { bounds().size.width, QNDTitleNView::statusBarHeight() } });
}
