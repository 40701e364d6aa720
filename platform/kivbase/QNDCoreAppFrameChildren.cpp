// A frame's children: frames, groups and native views hosted in it, and their layout.
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/runtime/Message.h"

#include <algorithm>

namespace {

// The styles of whatever a child is; nothing for a plain view.
std::optional<H5WebviewStyle> styleOf(const UIView* view)
{
    if (auto* frame = dynamic_cast<const QNDCoreAppFrame*>(view))
        return frame->style();
    if (auto* nview = dynamic_cast<const QNDNView*>(view))
        return nview->style();
    return std::nullopt;
}

// The id of the frame that hosts `view` as a child, or nothing.
rt::Ref<NSString> hostIDOf(const UIView* view)
{
    if (auto* frame = dynamic_cast<const QNDCoreAppFrame*>(view))
        return frame->parent();
    if (auto* nview = dynamic_cast<const QNDNView*>(view))
        return nview->parent();
    return nullptr;
}

} // namespace

void QNDCoreAppFrame::appendNView(const rt::Ref<UIView>& view, rt::Ref<NSString> key)
{
    // Neither the frame nor a view it lies in can be its child: the two would hold each other.
    if (!view || !key || isDescendantOfView(view.get()))
        return;
    // A view is a child of one frame at a time: one left behind in another frame's list would go
    // with that frame when it closes, and take its hooks there.
    auto previousID = hostIDOf(view.get());
    auto app = appContext();
    if (previousID && (!m_frameID || previousID->utf8() != m_frameID->utf8()) && app && app->appWindow()) {
        if (auto previous = app->appWindow()->getFrameByIDWithOutClosing(previousID->utf8()))
            previous->removedNView(view);
    }
    // A view appended under a key in use takes the place of the one there, which leaves.
    std::vector<rt::Ref<UIView>> replaced;
    for (auto& child : m_children) {
        if (child.view != view && child.key == key->utf8())
            replaced.push_back(child.view);
    }
    for (auto& gone : replaced)
        removedNView(gone);
    std::erase_if(m_children, [&](const Child& child) { return child.view == view; });
    m_children.push_back({ key->utf8(), view, {} });
    if (auto* frame = dynamic_cast<QNDCoreAppFrame*>(view.get())) {
        frame->setParent(m_frameID);
        frame->setBelongTo(QNDCoreBelongToFrame);
        frame->didShow();
    } else if (auto* nview = dynamic_cast<QNDNView*>(view.get())) {
        nview->setParent(m_frameID);
        nview->setBelongTo(QNDCoreBelongToFrame);
    }
    setNViewSuperView(view, true);
    layoutChildren();
}

void QNDCoreAppFrame::unhostNativeViews()
{
    std::vector<rt::Ref<QNDNView>> hosted;
    for (auto& child : m_children) {
        if (auto nview = rt::dynamicCast<QNDNView>(rt::Id(child.view)))
            hosted.push_back(nview);
    }
    for (auto& view : subviews()) {
        auto nview = rt::dynamicCast<QNDNView>(rt::Id(view));
        if (nview && std::find(hosted.begin(), hosted.end(), nview) == hosted.end())
            hosted.push_back(nview);
    }
    std::erase_if(m_children, [](const Child& child) { return dynamic_cast<QNDNView*>(child.view.get()); });
    auto app = appContext();
    for (auto& view : hosted) {
        view->removeFromSuperview();
        view->setParent(nullptr);
        view->setBelongTo(QNDCoreBelongToNone);
        if (app && app->appWindow())
            app->appWindow()->closeNView(view);
    }
}

void QNDCoreAppFrame::removedNView(const rt::Ref<UIView>& view)
{
    auto found
        = std::find_if(m_children.begin(), m_children.end(), [&](const Child& c) { return c.view == view; });
    if (found == m_children.end())
        return;
    m_children.erase(found);
    view->removeFromSuperview();
    if (auto* frame = dynamic_cast<QNDCoreAppFrame*>(view.get())) {
        frame->setParent(nullptr);
        frame->setBelongTo(QNDCoreBelongToNone);
    } else if (auto* nview = dynamic_cast<QNDNView*>(view.get())) {
        nview->setParent(nullptr);
        nview->setBelongTo(QNDCoreBelongToNone);
    }
    layoutChildren();
}

bool QNDCoreAppFrame::removedNViewById(std::string_view key)
{
    for (auto& child : m_children) {
        if (child.key == key) {
            removedNView(rt::Ref<UIView>(child.view));
            return true;
        }
    }
    return false;
}

void QNDCoreAppFrame::setNViewProvider(const rt::Ref<UIView>& child, const rt::Ref<PGPlugin>& provider)
{
    for (auto& hosted : m_children) {
        if (hosted.view == child)
            hosted.provider = rt::Weak<rt::Object>(rt::Id(provider));
    }
}

rt::Ref<PGPlugin> QNDCoreAppFrame::nviewProvider(const rt::Ref<UIView>& child) const
{
    for (auto& hosted : m_children) {
        if (hosted.view == child)
            return rt::dynamicCast<PGPlugin>(hosted.provider.lock());
    }
    return nullptr;
}

std::vector<rt::Ref<PGPlugin>> QNDCoreAppFrame::hookedPlugins() const
{
    std::vector<rt::Ref<PGPlugin>> out;
    out.reserve(m_plugins.size());
    for (auto& [feature, plugin] : m_plugins)
        out.push_back(plugin);
    for (auto& child : m_children) {
        auto provider = rt::dynamicCast<PGPlugin>(child.provider.lock());
        if (provider && std::find(out.begin(), out.end(), provider) == out.end())
            out.push_back(provider);
    }
    return out;
}

void QNDCoreAppFrame::tellPlugins(std::string_view hook)
{
    rt::SEL selector = rt::sel(hook);
    rt::Ref<QNDCoreAppFrame> keep(this); // a plug-in may let go of the last other reference
    // Gathered first: a plug-in that hears the hook may make another plug-in or host another view.
    for (auto& plugin : hookedPlugins()) {
        if (rt::respondsTo(plugin.get(), selector))
            rt::send(plugin, selector, this);
    }
}

std::vector<rt::Ref<UIView>> QNDCoreAppFrame::allSubNViews() const
{
    std::vector<rt::Ref<UIView>> out;
    for (auto& child : m_children)
        out.push_back(child.view);
    return out;
}

std::vector<rt::Ref<QNDCoreAppFrame>> QNDCoreAppFrame::children(bool named) const
{
    std::vector<rt::Ref<QNDCoreAppFrame>> out;
    for (auto& child : m_children) {
        auto frame = rt::dynamicCast<QNDCoreAppFrame>(rt::Id(child.view));
        if (frame && (!named || frame->viewName()))
            out.push_back(frame);
    }
    return out;
}

void QNDCoreAppFrame::setNViewSuperView(const rt::Ref<UIView>& child, bool replace)
{
    if (!child)
        return;
    auto style = styleOf(child.get());
    bool scrolls = style && style->position == H5WebviewPosition::Static;
    auto scroll = webviewScrollView();
    UIView* host = scrolls && scroll ? scroll.get() : this;
    if (child->superview().get() == host && !replace)
        return;
    child->removeFromSuperview();
    host->addSubview(child);
}

CGRect QNDCoreAppFrame::pageRect() const
{
    CGRect page = bounds();
    page.origin = { 0, 0 };
    if (m_titleBar) {
        double bar = m_titleBar->frame().size.height;
        page.origin.y += bar;
        page.size.height -= bar;
    }
    for (auto& child : m_children) {
        auto style = styleOf(child.view.get());
        if (!style || style->position != H5WebviewPosition::Dock || child.view->superview().get() != this)
            continue;
        CGRect docked = child.view->frame();
        switch (style->dock) {
        case H5WebviewDock::Top:
            page.origin.y += docked.size.height;
            page.size.height -= docked.size.height;
            break;
        case H5WebviewDock::Bottom:
            page.size.height -= docked.size.height;
            break;
        case H5WebviewDock::Left:
            page.origin.x += docked.size.width;
            page.size.width -= docked.size.width;
            break;
        case H5WebviewDock::Right:
            page.size.width -= docked.size.width;
            break;
        }
    }
    page.size.width = std::max(0.0, page.size.width);
    page.size.height = std::max(0.0, page.size.height);
    return page;
}

void QNDCoreAppFrame::layoutNView(const rt::Ref<UIView>& child)
{
    if (!child)
        return;
    CGRect container = bounds();
    container.origin = { 0, 0 };
    if (auto* frame = dynamic_cast<QNDCoreAppFrame*>(child.get()))
        frame->layoutInContainer(container);
    else if (auto* nview = dynamic_cast<QNDNView*>(child.get()))
        nview->layoutInContainer(container);
}

void QNDCoreAppFrame::layoutChildren()
{
    CGRect area = bounds();
    area.origin = { 0, 0 };
    if (m_titleBar) {
        double statusBar = isTitleNViewAppendStatusbarHeight() ? QNDTitleNView::statusBarHeight() : 0;
        m_titleBar->setFrame({ {}, { area.size.width, QNDTitleNView::kHeight + statusBar } });
    }
    if (m_mask)
        m_mask->setFrame(area);
    for (auto& child : m_children)
        layoutNView(child.view);
    placeWebview();
}

void QNDCoreAppFrame::layoutApplyOptions()
{
    if (auto host = superview()) {
        CGRect container = host->bounds();
        container.origin = { 0, 0 };
        layoutInContainer(container);
    }
    layoutChildren();
}

void QNDCoreAppFrame::appendFllowNView(const rt::Ref<UIView>& view)
{
    if (!view || view.get() == this)
        return;
    view->removeFromSuperview();
    addSubview(view);
}
