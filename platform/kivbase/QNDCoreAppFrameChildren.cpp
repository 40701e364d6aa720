// A frame's children: frames, groups and native views hosted in it, and their layout.
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/kivbase/QNDTitleNView.h"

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

} // namespace

void QNDCoreAppFrame::appendNView(const rt::Ref<UIView>& view, rt::Ref<NSString> key)
{
    if (!view || !key || view.get() == this)
        return;
    std::erase_if(
        m_children, [&](const Child& child) { return child.view == view || child.key == key->utf8(); });
    m_children.push_back({ key->utf8(), view });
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
