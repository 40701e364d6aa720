#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/runtime/Message.h"

#include <cmath>

QNDCoreAnimation* QNDCoreAnimation::Instance()
{
    // Never destroyed: delegates that go away while the process ends still untrack themselves.
    static QNDCoreAnimation* shared = [] {
        auto made = rt::make<QNDCoreAnimation>();
        made->makePermanent();
        return made.get();
    }();
    return shared;
}

void QNDCoreAnimation::trackDelegate(const rt::Id& delegate)
{
    if (!delegate)
        return;
    std::lock_guard guard(m_lock);
    std::erase_if(m_delegates, [](auto& weak) { return !weak.lock(); });
    for (auto& weak : m_delegates) {
        if (weak.lock() == delegate)
            return;
    }
    m_delegates.emplace_back(delegate);
}

void QNDCoreAnimation::unTrackDelegate(const rt::Object* delegate)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_delegates, [&](auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == delegate;
    });
}

bool QNDCoreAnimation::isTracking(const rt::Object* delegate) const
{
    std::lock_guard guard(m_lock);
    for (auto& weak : m_delegates) {
        if (auto held = weak.lock(); held && held.get() == delegate)
            return true;
    }
    return false;
}

void QNDCoreAnimation::tellAnimationDidEnd(const rt::Id& delegate, bool finished, const rt::Id& context)
{
    auto selector = rt::sel("animationDidEnd:finished:context:");
    if (delegate && Instance()->isTracking(delegate.get()) && rt::respondsTo(delegate.get(), selector))
        rt::send(delegate, selector, rt::Id(), finished, context);
}

void QNDCoreAnimation::tellWebViewAnimationDidEnd(const rt::Id& delegate, const rt::Ref<NSString>& frameID,
    const rt::Ref<NSString>& uuid, bool finished, const rt::Id& context)
{
    auto selector = rt::sel("webViewAnimationDidEnd:viewUUID:finished:context:");
    if (delegate && Instance()->isTracking(delegate.get()) && rt::respondsTo(delegate.get(), selector))
        rt::send(delegate, selector, frameID, uuid, finished, context);
}

QNDCoreWebviewGroup::QNDCoreWebviewGroup()
    : m_scrollView { rt::make<UIScrollView>() }
{
    m_scrollView->setPagingEnabled(true);
    addSubview(m_scrollView);
}

rt::Ref<QNDCoreWebviewGroup> QNDCoreWebviewGroup::group(
    rt::Ref<NSString> groupID, const NSDictionary* options, std::vector<rt::Ref<QNDCoreAppFrame>> pages)
{
    auto group = rt::make<QNDCoreWebviewGroup>();
    group->setIdentity(groupID);
    group->setViewUUID(groupID);
    group->setOptions(options);
    group->m_scrollView->setDelegate(rt::Id(group));
    group->m_pages = std::move(pages);
    for (auto& page : group->m_pages) {
        page->removeFromSuperview();
        page->setBelongTo(QNDCoreBelongToGroup);
        page->setHidden(false);
        group->m_scrollView->addSubview(page);
    }
    group->boundsDidChange();
    return group;
}

void QNDCoreWebviewGroup::boundsDidChange()
{
    CGRect area = bounds();
    m_scrollView->setFrame(area);
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setFrame({ { area.size.width * static_cast<double>(i), 0 }, area.size });
    m_scrollView->setContentSize({ area.size.width * static_cast<double>(m_pages.size()), area.size.height });
    m_scrollView->setContentOffset({ area.size.width * static_cast<double>(m_selectIndex), 0 });
}

void QNDCoreWebviewGroup::didMoveToSuperview()
{
    if (superview())
        pageShown(m_selectIndex);
}

void QNDCoreWebviewGroup::pageShown(long index)
{
    if (superview() && index >= 0 && index < static_cast<long>(m_pages.size()))
        m_pages[static_cast<size_t>(index)]->didShow();
}

void QNDCoreWebviewGroup::removePage(const QNDCoreAppFrame* page)
{
    std::erase_if(m_pages, [page](const rt::Ref<QNDCoreAppFrame>& held) { return held.get() == page; });
}

void QNDCoreWebviewGroup::setSelectIndex(long index)
{
    if (index < 0 || index >= static_cast<long>(m_pages.size()))
        return;
    m_scrollView->setContentOffset({ bounds().size.width * static_cast<double>(index), 0 });
    selected(index);
    pageShown(index);
}

void QNDCoreWebviewGroup::scrollViewDidEndDecelerating(UIScrollView*)
{
    double width = bounds().size.width;
    if (width <= 0)
        return;
    auto index = static_cast<long>(std::lround(m_scrollView->contentOffset().x / width));
    if (index >= 0 && index < static_cast<long>(m_pages.size())) {
        selected(index);
        pageShown(index);
    }
}

void QNDCoreWebviewGroup::selected(long index)
{
    if (index == m_selectIndex)
        return;
    m_selectIndex = index;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view(H5CoreWebviewGroupSelectchanged), rt::Id(this),
        NSDictionary::dictionary({ { nsstr("page"), NSNumber::numberWithLongLong(index) } }));
}

namespace {
QNDCoreAnimation* instance()
{
    return QNDCoreAnimation::Instance();
}
} // namespace

RT_IMPLEMENT(QNDCoreAnimation)
{
    cls.classMethod<&instance>("Instance");
    cls.method<&QNDCoreAnimation::unTrackDelegate>("unTrackDelegate:");
}

RT_IMPLEMENT(QNDCoreWebviewGroup)
{
    cls.method<&QNDCoreWebviewGroup::setSelectIndex>("setSelectIndex:");
    cls.method<&QNDCoreWebviewGroup::selectIndex>("selectIndex");
    cls.method<&QNDCoreWebviewGroup::scrollViewDidEndDecelerating>("scrollViewDidEndDecelerating:");
}
