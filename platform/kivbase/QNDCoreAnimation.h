// The shared animation tracker and the window group. The tracker holds (weakly) the delegates
// that animations of the window manager will call back when they end; a delegate it no longer
// tracks (`unTrackDelegate:`) hears nothing more. Delegate messages:
//   animationDidEnd:finished:context:                   (nothing, the finished flag, the context)
//   webViewAnimationDidEnd:viewUUID:finished:context:   (window id, its uuid, flag, context)
// A group is a native view whose pages (frames) sit side by side in a paging scroll view; the page
// shown changes with `setSelectIndex:` or a swipe, and each change is posted as
// H5CoreWebviewGroupSelectchanged with the group as object and {"page": index} as user info.
#pragma once

#include "platform/kivbase/QNDNView.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIScrollView.h"

#include <mutex>
#include <vector>

class QNDCoreAppFrame;

class QNDCoreAnimation final : public rt::Object {
    RT_CLASS(QNDCoreAnimation, rt::Object)
public:
    QNDCoreAnimation() = default;
    static QNDCoreAnimation* Instance();

    void trackDelegate(const rt::Id& delegate);
    void unTrackDelegate(const rt::Object* delegate);
    bool isTracking(const rt::Object* delegate) const;

    // Tells a tracked delegate that answers it.
    static void tellAnimationDidEnd(const rt::Id& delegate, bool finished, const rt::Id& context);
    static void tellWebViewAnimationDidEnd(const rt::Id& delegate, const rt::Ref<NSString>& frameID,
        const rt::Ref<NSString>& uuid, bool finished, const rt::Id& context);

private:
    mutable std::mutex m_lock;
    std::vector<rt::Weak<rt::Object>> m_delegates;
};

class QNDCoreWebviewGroup final : public QNDNView {
    RT_CLASS(QNDCoreWebviewGroup, QNDNView)
public:
    QNDCoreWebviewGroup();
    // A group of the given pages; each becomes a group page (`belongTo` 4).
    static rt::Ref<QNDCoreWebviewGroup> group(
        rt::Ref<NSString> groupID, const NSDictionary* options, std::vector<rt::Ref<QNDCoreAppFrame>> pages);

    const std::vector<rt::Ref<QNDCoreAppFrame>>& pages() const { return m_pages; }
    const rt::Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    long selectIndex() const { return m_selectIndex; }
    // Shows page `index`; an index outside the pages does nothing. A page shown for the first
    // time loads the page it was made with (a group's pages are made without an immediate load).
    void setSelectIndex(long index);
    // A page that closed leaves the group (and so is not kept alive by it).
    void removePage(const QNDCoreAppFrame* page);
    void scrollViewDidEndDecelerating(UIScrollView*);

protected:
    void boundsDidChange() override;
    void didMoveToSuperview() override;

private:
    void selected(long index);
    void pageShown(long index);

    rt::Ref<UIScrollView> m_scrollView;
    std::vector<rt::Ref<QNDCoreAppFrame>> m_pages;
    long m_selectIndex { 0 };
};
