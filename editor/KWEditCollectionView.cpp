#include "editor/KWEditCollectionView.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"

rt::Protocol* KWEditCollectionViewScrollDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWEditCollectionViewScrollDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("scrollViewDidScroll:"), "v@:@", false, true });
        made->addMethod({ rt::sel("scrollViewWillBeginDragging:"), "v@:@", false, true });
        made->addMethod({ rt::sel("scrollViewWillEndDragging:withVelocity:targetContentOffset:"),
            "v@:@{CGPoint=dd}^{CGPoint=dd}", false, true });
        made->addMethod({ rt::sel("scrollViewDidEndDragging:willDecelerate:"), "v@:@B", false, true });
        made->addMethod({ rt::sel("scrollViewWillBeginDecelerating:"), "v@:@", false, true });
        made->addMethod({ rt::sel("scrollViewDidEndDecelerating:"), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

rt::Protocol* KWEditCollectionViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWEditCollectionViewDelegate");
        made->addProtocol(KWEditCollectionViewScrollDelegate());
        made->addMethod(
            { rt::sel("collectionView:didEndDisplayingCell:forItemAtIndexPath:"), "v@:@@@", false, true });
        return made;
    }();
    return protocol;
}

namespace {

// The delegate's answer to a flow-layout question when it has one.
template <class R, class... Args>
bool kwEditCollectionAsk(const rt::Id& delegate, const char* selector, R& answer, Args&&... args)
{
    rt::SEL sel = rt::sel(selector);
    if (!delegate || !rt::respondsTo(delegate, sel))
        return false;
    answer = rt::send<R>(delegate, sel, std::forward<Args>(args)...);
    return true;
}

template <class... Args>
void kwEditCollectionTell(const rt::Id& delegate, const char* selector, Args&&... args)
{
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, std::forward<Args>(args)...);
}

} // namespace

KWEditCollectionView::KWEditCollectionView()
    : KWEditCollectionView(CGRectZero)
{
}

KWEditCollectionView::KWEditCollectionView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

KWEditCollectionView::~KWEditCollectionView()
{
    // The inner view may outlive the wrapper in someone's hands; it must not ask a dead source.
    if (auto view = m_collectionView.lock()) {
        view->setDataSource(nullptr);
        view->setDelegate(nullptr);
    }
}

rt::Ref<KWEditCollectionView> KWEditCollectionView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    if (auto view = m_collectionView.lock())
        view->setFrame(bounds());
    return rt::Ref<KWEditCollectionView>(this);
}

void KWEditCollectionView::customInit()
{
    auto layout = rt::make<UICollectionViewFlowLayout>();
    setCollectionViewLayout(layout);
    auto view = rt::make<UICollectionView>(bounds(), layout);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(UIColor::clearColor());
    view->setDataSource(rt::Id(this));
    view->setDelegate(rt::Id(this));
    view->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    addSubview(view);
    m_collectionView = view;
}

void KWEditCollectionView::callbackCellIdentifier(
    DequeueBlock identifier, ConfigureBlock configure, SelectBlock select)
{
    m_dequeueReusableCellBlock = std::move(identifier);
    m_cellConfigureBlock = std::move(configure);
    m_didSelectItemAtIndexPathBlock = std::move(select);
}

void KWEditCollectionView::setCollectionViewLayout(const rt::Ref<UICollectionViewLayout>& layout)
{
    if (auto view = m_collectionView.lock(); view && layout)
        view->setCollectionViewLayout(layout);
    m_collectionViewLayout = rt::dynamicCast<UICollectionViewFlowLayout>(layout);
}

rt::Ref<NSArray> KWEditCollectionView::sectionArray(long section) const
{
    if (!m_dataSources || section < 0 || size_t(section) >= m_dataSources->count())
        return nullptr;
    return rt::dynamicCast<NSArray>(m_dataSources->objectAtIndex(size_t(section)));
}

rt::Id KWEditCollectionView::itemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const
{
    if (!indexPath)
        return nullptr;
    auto items = sectionArray(indexPath->section());
    long row = indexPath->item();
    if (!items || row < 0)
        return nullptr;
    return items->objectAtIndexOrNil(size_t(row));
}

// ---- Forwarded properties

#define KW_EDIT_COLLECTION_VIEW_FORWARD(Type, getter, setter, fallback)                                      \
    Type KWEditCollectionView::getter() const                                                                \
    {                                                                                                        \
        auto view = m_collectionView.lock();                                                                 \
        return view ? view->getter() : fallback;                                                             \
    }                                                                                                        \
    void KWEditCollectionView::setter(Type value)                                                            \
    {                                                                                                        \
        if (auto view = m_collectionView.lock())                                                             \
            view->setter(value);                                                                             \
    }

KW_EDIT_COLLECTION_VIEW_FORWARD(bool, isPagingEnabled, setPagingEnabled, false)
KW_EDIT_COLLECTION_VIEW_FORWARD(
    bool, showsHorizontalScrollIndicator, setShowsHorizontalScrollIndicator, false)
KW_EDIT_COLLECTION_VIEW_FORWARD(bool, showsVerticalScrollIndicator, setShowsVerticalScrollIndicator, false)
KW_EDIT_COLLECTION_VIEW_FORWARD(bool, isPrefetchingEnabled, setPrefetchingEnabled, false)
KW_EDIT_COLLECTION_VIEW_FORWARD(bool, bounces, setBounces, false)
KW_EDIT_COLLECTION_VIEW_FORWARD(CGPoint, contentOffset, setContentOffset, CGPointZero)
KW_EDIT_COLLECTION_VIEW_FORWARD(CGSize, contentSize, setContentSize, CGSizeZero)
KW_EDIT_COLLECTION_VIEW_FORWARD(UIEdgeInsets, contentInset, setContentInset, UIEdgeInsets {})
#undef KW_EDIT_COLLECTION_VIEW_FORWARD

#define KW_EDIT_COLLECTION_LAYOUT_FORWARD(Type, getter, setter)                                              \
    Type KWEditCollectionView::getter() const                                                                \
    {                                                                                                        \
        return m_collectionViewLayout ? Type(m_collectionViewLayout->getter()) : Type {};                    \
    }                                                                                                        \
    void KWEditCollectionView::setter(Type value)                                                            \
    {                                                                                                        \
        if (m_collectionViewLayout)                                                                          \
            m_collectionViewLayout->setter(value);                                                           \
    }

KW_EDIT_COLLECTION_LAYOUT_FORWARD(double, minimumLineSpacing, setMinimumLineSpacing)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(double, minimumInteritemSpacing, setMinimumInteritemSpacing)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(CGSize, itemSize, setItemSize)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(CGSize, estimatedItemSize, setEstimatedItemSize)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(long, scrollDirection, setScrollDirection)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(CGSize, headerReferenceSize, setHeaderReferenceSize)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(CGSize, footerReferenceSize, setFooterReferenceSize)
KW_EDIT_COLLECTION_LAYOUT_FORWARD(UIEdgeInsets, sectionInset, setSectionInset)
#undef KW_EDIT_COLLECTION_LAYOUT_FORWARD

// ---- Forwarded calls

void KWEditCollectionView::registerClassForCell(rt::Class* cls, const std::string& identifier)
{
    if (auto view = m_collectionView.lock())
        view->registerClassForCell(cls, identifier);
}

void KWEditCollectionView::setContentOffsetAnimated(CGPoint offset, bool animated)
{
    if (auto view = m_collectionView.lock())
        view->setContentOffsetAnimated(offset, animated);
}

void KWEditCollectionView::scrollRectToVisible(CGRect rect, bool animated)
{
    if (auto view = m_collectionView.lock())
        view->scrollRectToVisible(rect, animated);
}

void KWEditCollectionView::scrollToItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath, UICollectionViewScrollPosition position, bool animated)
{
    if (auto view = m_collectionView.lock())
        view->scrollToItemAtIndexPath(indexPath, position, animated);
}

rt::Ref<UICollectionViewCell> KWEditCollectionView::cellForItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath) const
{
    auto view = m_collectionView.lock();
    return view ? view->cellForItemAtIndexPath(indexPath) : nullptr;
}

void KWEditCollectionView::reloadData()
{
    if (auto view = m_collectionView.lock())
        view->reloadData();
}

void KWEditCollectionView::performBatchUpdates(
    const std::function<void()>& updates, std::function<void(bool)> completion)
{
    if (auto view = m_collectionView.lock())
        view->performBatchUpdates(updates, std::move(completion));
}

void KWEditCollectionView::reloadItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths)
{
    if (auto view = m_collectionView.lock())
        view->reloadItemsAtIndexPaths(paths);
}

std::vector<rt::Ref<UICollectionViewCell>> KWEditCollectionView::visibleCells() const
{
    auto view = m_collectionView.lock();
    return view ? view->visibleCells() : std::vector<rt::Ref<UICollectionViewCell>> {};
}

rt::Ref<NSArray> KWEditCollectionView::indexPathsForVisibleItems() const
{
    auto view = m_collectionView.lock();
    return view ? view->indexPathsForVisibleItems() : rt::make<NSArray>();
}

rt::Ref<NSIndexPath> KWEditCollectionView::indexPathForItemAtPoint(CGPoint point) const
{
    auto view = m_collectionView.lock();
    return view ? view->indexPathForItemAtPoint(point) : nullptr;
}

void KWEditCollectionView::invalidateLayout()
{
    if (auto view = m_collectionView.lock(); view && view->collectionViewLayout())
        view->collectionViewLayout()->invalidateLayout();
}

// ---- The inner view's questions

long KWEditCollectionView::numberOfSectionsInCollectionView(UICollectionView*)
{
    return m_dataSources ? long(m_dataSources->count()) : 0;
}

long KWEditCollectionView::collectionViewNumberOfItemsInSection(UICollectionView*, long section)
{
    auto items = sectionArray(section);
    return items ? long(items->count()) : 0;
}

rt::Ref<UICollectionViewCell> KWEditCollectionView::collectionViewCellForItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    std::string identifier
        = m_dequeueReusableCellBlock ? m_dequeueReusableCellBlock(indexPath) : kDefaultCellIdentifier;
    auto cell = view->dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    if (m_cellConfigureBlock)
        m_cellConfigureBlock(indexPath, itemAtIndexPath(indexPath), cell);
    return cell;
}

void KWEditCollectionView::collectionViewDidSelectItemAtIndexPath(
    UICollectionView*, const rt::Ref<NSIndexPath>& indexPath)
{
    if (m_didSelectItemAtIndexPathBlock)
        m_didSelectItemAtIndexPathBlock(indexPath, itemAtIndexPath(indexPath));
}

void KWEditCollectionView::collectionViewDidEndDisplayingCell(
    UICollectionView* view, const rt::Ref<UICollectionViewCell>& cell, const rt::Ref<NSIndexPath>& indexPath)
{
    kwEditCollectionTell(delegate(),
        "collectionView:didEndDisplayingCell:forItemAtIndexPath:", rt::Ref<UICollectionView>(view), cell,
        indexPath);
}

CGSize KWEditCollectionView::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView* view, UICollectionViewLayout* layout, const rt::Ref<NSIndexPath>& indexPath)
{
    CGSize answer = itemSize();
    kwEditCollectionAsk(delegate(), "collectionView:layout:sizeForItemAtIndexPath:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), indexPath);
    return answer;
}

UIEdgeInsets KWEditCollectionView::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView* view, UICollectionViewLayout* layout, long section)
{
    UIEdgeInsets answer = sectionInset();
    kwEditCollectionAsk(delegate(), "collectionView:layout:insetForSectionAtIndex:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), section);
    return answer;
}

double KWEditCollectionView::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView* view, UICollectionViewLayout* layout, long section)
{
    double answer = minimumLineSpacing();
    kwEditCollectionAsk(delegate(), "collectionView:layout:minimumLineSpacingForSectionAtIndex:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), section);
    return answer;
}

double KWEditCollectionView::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    UICollectionView* view, UICollectionViewLayout* layout, long section)
{
    double answer = minimumInteritemSpacing();
    kwEditCollectionAsk(delegate(), "collectionView:layout:minimumInteritemSpacingForSectionAtIndex:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), section);
    return answer;
}

CGSize KWEditCollectionView::collectionViewLayoutReferenceSizeForHeaderInSection(
    UICollectionView* view, UICollectionViewLayout* layout, long section)
{
    CGSize answer = headerReferenceSize();
    kwEditCollectionAsk(delegate(), "collectionView:layout:referenceSizeForHeaderInSection:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), section);
    return answer;
}

CGSize KWEditCollectionView::collectionViewLayoutReferenceSizeForFooterInSection(
    UICollectionView* view, UICollectionViewLayout* layout, long section)
{
    CGSize answer = footerReferenceSize();
    kwEditCollectionAsk(delegate(), "collectionView:layout:referenceSizeForFooterInSection:", answer,
        rt::Ref<UICollectionView>(view), rt::Ref<UICollectionViewLayout>(layout), section);
    return answer;
}

namespace {

// The scroll callbacks, passed on as they come.
void kwEditCollectionScrolled(KWEditCollectionView* self, UIScrollView* scroll, const char* selector)
{
    kwEditCollectionTell(self->delegate(), selector, rt::Ref<UIScrollView>(scroll));
}
void kwEditCollectionDidScroll(KWEditCollectionView* self, UIScrollView* scroll)
{
    kwEditCollectionScrolled(self, scroll, "scrollViewDidScroll:");
}
void kwEditCollectionWillBeginDragging(KWEditCollectionView* self, UIScrollView* scroll)
{
    kwEditCollectionScrolled(self, scroll, "scrollViewWillBeginDragging:");
}
void kwEditCollectionDidEndDragging(KWEditCollectionView* self, UIScrollView* scroll, bool decelerate)
{
    kwEditCollectionTell(self->delegate(),
        "scrollViewDidEndDragging:willDecelerate:", rt::Ref<UIScrollView>(scroll), decelerate);
}
void kwEditCollectionWillBeginDecelerating(KWEditCollectionView* self, UIScrollView* scroll)
{
    kwEditCollectionScrolled(self, scroll, "scrollViewWillBeginDecelerating:");
}
void kwEditCollectionDidEndDecelerating(KWEditCollectionView* self, UIScrollView* scroll)
{
    kwEditCollectionScrolled(self, scroll, "scrollViewDidEndDecelerating:");
}

} // namespace

RT_IMPLEMENT(KWEditCollectionView)
{
    KWEditCollectionViewDelegate();
    cls.method<&KWEditCollectionView::initWithFrame>("initWithFrame:");
    cls.method<&KWEditCollectionView::collectionView>("collectionView");
    cls.method<&KWEditCollectionView::dataSources>("dataSources");
    cls.method<&KWEditCollectionView::setDataSources>("setDataSources:");
    cls.property<&KWEditCollectionView::delegate, &KWEditCollectionView::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.method<&KWEditCollectionView::collectionViewLayout>("collectionViewLayout");
    cls.method<&KWEditCollectionView::setCollectionViewLayout>("setCollectionViewLayout:");
    cls.method<&KWEditCollectionView::reloadData>("reloadData");
    cls.method<&KWEditCollectionView::invalidateLayout>("invalidateLayout");
    cls.method<&KWEditCollectionView::numberOfSectionsInCollectionView>("numberOfSectionsInCollectionView:");
    cls.method<&KWEditCollectionView::collectionViewNumberOfItemsInSection>(
        "collectionView:numberOfItemsInSection:");
    cls.method<&KWEditCollectionView::collectionViewCellForItemAtIndexPath>(
        "collectionView:cellForItemAtIndexPath:");
    cls.method<&KWEditCollectionView::collectionViewDidSelectItemAtIndexPath>(
        "collectionView:didSelectItemAtIndexPath:");
    cls.method<&KWEditCollectionView::collectionViewDidEndDisplayingCell>(
        "collectionView:didEndDisplayingCell:forItemAtIndexPath:");
    cls.method<&KWEditCollectionView::collectionViewLayoutSizeForItemAtIndexPath>(
        "collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&KWEditCollectionView::collectionViewLayoutInsetForSectionAtIndex>(
        "collectionView:layout:insetForSectionAtIndex:");
    cls.method<&KWEditCollectionView::collectionViewLayoutMinimumLineSpacingForSectionAtIndex>(
        "collectionView:layout:minimumLineSpacingForSectionAtIndex:");
    cls.method<&KWEditCollectionView::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex>(
        "collectionView:layout:minimumInteritemSpacingForSectionAtIndex:");
    cls.method<&KWEditCollectionView::collectionViewLayoutReferenceSizeForHeaderInSection>(
        "collectionView:layout:referenceSizeForHeaderInSection:");
    cls.method<&KWEditCollectionView::collectionViewLayoutReferenceSizeForFooterInSection>(
        "collectionView:layout:referenceSizeForFooterInSection:");
    rt::addFunction<&kwEditCollectionDidScroll>(cls.cls(), "scrollViewDidScroll:");
    rt::addFunction<&kwEditCollectionWillBeginDragging>(cls.cls(), "scrollViewWillBeginDragging:");
    rt::addFunction<&kwEditCollectionDidEndDragging>(cls.cls(), "scrollViewDidEndDragging:willDecelerate:");
    rt::addFunction<&kwEditCollectionWillBeginDecelerating>(cls.cls(), "scrollViewWillBeginDecelerating:");
    rt::addFunction<&kwEditCollectionDidEndDecelerating>(cls.cls(), "scrollViewDidEndDecelerating:");
}
