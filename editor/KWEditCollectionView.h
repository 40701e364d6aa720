// A collection view set up by callbacks instead of data-source code: the tool row of the edit
// toolbar. `dataSources` holds one array of items per section; a cell's reuse identifier comes from
// `dequeueReusableCellBlock` ("KWEditCollectionViewCell" without one), the dequeued cell and its
// item go to `cellConfigureBlock`, a selection to `didSelectItemAtIndexPathBlock`. The inner view
// has a flow layout whose settings the wrapper reads and writes through; its flow-layout questions
// go to the wrapper's delegate when it answers them, else to those settings.
//
// The wrapper passes the scroll callbacks and collectionView:didEndDisplayingCell:forItemAtIndexPath:
// on to its delegate when the delegate answers them. The toolkit's scroll view never sends
// scrollViewWillEndDragging:withVelocity:targetContentOffset:, so that one is never heard; and as
// there are no nibs, cells are registered by class only. Main thread only.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <string>
#include <vector>

// KWEditCollectionViewScrollDelegate: the six optional scroll callbacks.
rt::Protocol* KWEditCollectionViewScrollDelegate();
// KWEditCollectionViewDelegate: the scroll callbacks and the optional
// collectionView:didEndDisplayingCell:forItemAtIndexPath:.
rt::Protocol* KWEditCollectionViewDelegate();

class KWEditCollectionView final : public UIView {
    RT_CLASS(KWEditCollectionView, UIView)
public:
    using DequeueBlock = std::function<std::string(const rt::Ref<NSIndexPath>&)>;
    using ConfigureBlock = std::function<void(
        const rt::Ref<NSIndexPath>&, const rt::Id&, const rt::Ref<UICollectionViewCell>&)>;
    using SelectBlock = std::function<void(const rt::Ref<NSIndexPath>&, const rt::Id&)>;

    // The reuse identifier used when no dequeue callback is set.
    static constexpr const char* kDefaultCellIdentifier = "KWEditCollectionViewCell";

    KWEditCollectionView();
    explicit KWEditCollectionView(CGRect frame);
    ~KWEditCollectionView() override;
    rt::Ref<KWEditCollectionView> initWithFrame(CGRect frame);

    // Held by the view hierarchy; nothing once taken out of it.
    rt::Ref<UICollectionView> collectionView() const { return m_collectionView.lock(); }

    void callbackCellIdentifier(DequeueBlock identifier, ConfigureBlock configure, SelectBlock select);
    const DequeueBlock& dequeueReusableCellBlock() const { return m_dequeueReusableCellBlock; }
    void setDequeueReusableCellBlock(DequeueBlock block) { m_dequeueReusableCellBlock = std::move(block); }
    const ConfigureBlock& cellConfigureBlock() const { return m_cellConfigureBlock; }
    void setCellConfigureBlock(ConfigureBlock block) { m_cellConfigureBlock = std::move(block); }
    const SelectBlock& didSelectItemAtIndexPathBlock() const { return m_didSelectItemAtIndexPathBlock; }
    void setDidSelectItemAtIndexPathBlock(SelectBlock block)
    {
        m_didSelectItemAtIndexPathBlock = std::move(block);
    }

    // One NSArray of items per section; entries that are not arrays count as empty sections.
    rt::Ref<NSArray> dataSources() const { return m_dataSources; }
    void setDataSources(const rt::Ref<NSArray>& sections) { m_dataSources = sections; }
    // The item at an index path, or nothing outside the data.
    rt::Id itemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const;

    // The inner view's layout, kept here only when it is a flow layout.
    rt::Ref<UICollectionViewFlowLayout> collectionViewLayout() const { return m_collectionViewLayout; }
    void setCollectionViewLayout(const rt::Ref<UICollectionViewLayout>& layout);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    // ---- Forwarded to the inner view (defaults when it is gone)
    bool isPagingEnabled() const;
    void setPagingEnabled(bool enabled);
    bool showsHorizontalScrollIndicator() const;
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const;
    void setShowsVerticalScrollIndicator(bool shows);
    bool isPrefetchingEnabled() const;
    void setPrefetchingEnabled(bool enabled);
    bool bounces() const;
    void setBounces(bool bounces);
    CGPoint contentOffset() const;
    void setContentOffset(CGPoint offset);
    CGSize contentSize() const;
    void setContentSize(CGSize size);
    UIEdgeInsets contentInset() const;
    void setContentInset(UIEdgeInsets insets);

    // ---- Forwarded to the flow layout (zero values without one)
    double minimumLineSpacing() const;
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const;
    void setMinimumInteritemSpacing(double spacing);
    CGSize itemSize() const;
    void setItemSize(CGSize size);
    CGSize estimatedItemSize() const;
    void setEstimatedItemSize(CGSize size);
    long scrollDirection() const;
    void setScrollDirection(long direction);
    CGSize headerReferenceSize() const;
    void setHeaderReferenceSize(CGSize size);
    CGSize footerReferenceSize() const;
    void setFooterReferenceSize(CGSize size);
    UIEdgeInsets sectionInset() const;
    void setSectionInset(UIEdgeInsets insets);

    // ---- Forwarded to the inner view unchanged
    void registerClassForCell(rt::Class* cls, const std::string& identifier);
    void setContentOffsetAnimated(CGPoint offset, bool animated);
    void scrollRectToVisible(CGRect rect, bool animated);
    void scrollToItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath, UICollectionViewScrollPosition position, bool animated);
    rt::Ref<UICollectionViewCell> cellForItemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const;
    void reloadData();
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion);
    void reloadItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths);
    std::vector<rt::Ref<UICollectionViewCell>> visibleCells() const;
    rt::Ref<NSArray> indexPathsForVisibleItems() const;
    rt::Ref<NSIndexPath> indexPathForItemAtPoint(CGPoint point) const;
    // To the inner view's layout.
    void invalidateLayout();

    // ---- The inner view's data source and delegate (registered under the platform's selectors)
    long numberOfSectionsInCollectionView(UICollectionView* view);
    long collectionViewNumberOfItemsInSection(UICollectionView* view, long section);
    rt::Ref<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    void collectionViewDidSelectItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    void collectionViewDidEndDisplayingCell(UICollectionView* view, const rt::Ref<UICollectionViewCell>& cell,
        const rt::Ref<NSIndexPath>& indexPath);
    CGSize collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView* view, UICollectionViewLayout* layout, const rt::Ref<NSIndexPath>& indexPath);
    UIEdgeInsets collectionViewLayoutInsetForSectionAtIndex(
        UICollectionView* view, UICollectionViewLayout* layout, long section);
    double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        UICollectionView* view, UICollectionViewLayout* layout, long section);
    double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        UICollectionView* view, UICollectionViewLayout* layout, long section);
    CGSize collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView* view, UICollectionViewLayout* layout, long section);
    CGSize collectionViewLayoutReferenceSizeForFooterInSection(
        UICollectionView* view, UICollectionViewLayout* layout, long section);

private:
    void customInit();
    rt::Ref<NSArray> sectionArray(long section) const;

    rt::Weak<UICollectionView> m_collectionView;
    DequeueBlock m_dequeueReusableCellBlock;
    ConfigureBlock m_cellConfigureBlock;
    SelectBlock m_didSelectItemAtIndexPathBlock;
    rt::Ref<NSArray> m_dataSources;
    rt::Ref<UICollectionViewFlowLayout> m_collectionViewLayout;
    rt::Weak<rt::Object> m_delegate;
};
