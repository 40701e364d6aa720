// The collection view: a scroll view whose items (and the sections' supplementary views) are
// placed by a layout object (see UICollectionViewLayout.h). The data source answers the counts
// (numberOfSectionsInCollectionView:, collectionView:numberOfItemsInSection:), the cells
// (collectionView:cellForItemAtIndexPath:) and supplementary views
// (collectionView:viewForSupplementaryElementOfKind:atIndexPath:), dequeued from classes
// registered per identifier: dequeuing an identifier nobody registered raises
// NSInternalInconsistencyException, as the platform does. Only the elements whose layout
// rectangles meet the bounds have views; those that scroll out wait in their identifier's queue
// (collectionView:didEndDisplayingCell:forItemAtIndexPath:) and are prepared for reuse when
// handed out again (collectionView:willDisplayCell:forItemAtIndexPath:).
//
// Updates (items and sections inserted, deleted, reloaded, alone or in performBatchUpdates) are
// checked against the data source's new counts like the table view's; the layout is invalidated
// and cells of items that stay keep their views. A tap on an item selects it
// (collectionView:shouldSelectItemAtIndexPath:, collectionView:didSelectItemAtIndexPath:).
#pragma once

#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIReuseQueue.h"
#include "platform/uikit/UIScrollView.h"

#include <functional>
#include <map>
#include <utility>

class NSArray;

class UICollectionReusableView : public UIView {
    RT_CLASS(UICollectionReusableView, UIView)
public:
    UICollectionReusableView() = default;
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }
    virtual void prepareForReuse() { }
    // Takes the frame (and alpha, hidden, transform) the layout gave.
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributes& attributes);

private:
    std::string m_reuseIdentifier;
};

class UICollectionViewCell : public UICollectionReusableView {
    RT_CLASS(UICollectionViewCell, UICollectionReusableView)
public:
    UICollectionViewCell();
    rt::Ref<UIView> contentView() const { return m_contentView; }
    rt::Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const rt::Ref<UIView>& view);
    rt::Ref<UIView> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(const rt::Ref<UIView>& view);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    void showSelection();
    rt::Ref<UIView> m_contentView;
    rt::Ref<UIView> m_backgroundView;
    rt::Ref<UIView> m_selectedBackgroundView;
    bool m_selected { false };
    bool m_highlighted { false };
};

using UICollectionViewScrollPosition = unsigned long;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionNone = 0;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionTop = 1 << 0;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionCenteredVertically = 1 << 1;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionBottom = 1 << 2;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionLeft = 1 << 3;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionCenteredHorizontally = 1 << 4;
inline constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionRight = 1 << 5;

class UICollectionView : public UIScrollView {
    RT_CLASS(UICollectionView, UIScrollView)
public:
    UICollectionView();
    UICollectionView(CGRect frame, rt::Ref<UICollectionViewLayout> layout);
    ~UICollectionView() override;
    rt::Ref<UICollectionView> initWithFrameLayout(
        CGRect frame, const rt::Ref<UICollectionViewLayout>& layout);

    rt::Ref<UICollectionViewLayout> collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(const rt::Ref<UICollectionViewLayout>& layout);
    void setCollectionViewLayoutAnimated(const rt::Ref<UICollectionViewLayout>& layout, bool animated);
    rt::Id dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const rt::Id& dataSource);
    rt::Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const rt::Ref<UIView>& view);
    bool isPrefetchingEnabled() const { return m_prefetchingEnabled; }
    void setPrefetchingEnabled(bool enabled) { m_prefetchingEnabled = enabled; }

    void registerClassForCell(rt::Class* cls, const std::string& identifier);
    void registerClassForSupplementaryView(
        rt::Class* cls, const std::string& kind, const std::string& identifier);
    // Raise NSInternalInconsistencyException for identifiers without a registered class.
    rt::Ref<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(
        const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath);
    rt::Ref<UICollectionReusableView> dequeueReusableSupplementaryViewOfKind(
        const std::string& kind, const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath);

    void reloadData();
    long numberOfSections();
    long numberOfItemsInSection(long section);

    // Only visible items have cells.
    rt::Ref<UICollectionViewCell> cellForItemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const;
    rt::Ref<NSIndexPath> indexPathForCell(const UICollectionViewCell* cell) const;
    std::vector<rt::Ref<UICollectionViewCell>> visibleCells() const;
    rt::Ref<NSArray> indexPathsForVisibleItems() const;
    rt::Ref<UICollectionReusableView> supplementaryViewForElementKind(
        const std::string& kind, const rt::Ref<NSIndexPath>& indexPath) const;
    // A point of the content (the view's bounds coordinates); nothing between items.
    rt::Ref<NSIndexPath> indexPathForItemAtPoint(CGPoint point);
    rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath);
    void scrollToItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath, UICollectionViewScrollPosition position, bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool value) { m_allowsSelection = value; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool value) { m_allowsMultipleSelection = value; }
    void selectItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath, bool animated, UICollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, bool animated);
    rt::Ref<NSArray> indexPathsForSelectedItems() const;

    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion);
    void insertItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths);
    void deleteItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths);
    void reloadItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths);
    void insertSections(const std::vector<long>& sections);
    void deleteSections(const std::vector<long>& sections);
    void reloadSections(const std::vector<long>& sections);

    size_t reusableCellCount(const std::string& identifier) const { return m_cellQueue.waiting(identifier); }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;

protected:
    void layoutSubviews() override;
    void boundsDidChange() override;

private:
    using Key = std::pair<long, long>;
    using SupplementaryKey = std::pair<std::string, Key>;
    void commonInit(rt::Ref<UICollectionViewLayout> layout);
    void loadCounts();
    void recycleCell(Key key, const rt::Ref<UICollectionViewCell>& cell);
    void recycleSupplementary(const SupplementaryKey& key, const rt::Ref<UICollectionReusableView>& view);
    void applyUpdates();
    void setCellSelected(Key key, bool selected);
    void selectByUser(Key key);

    rt::Ref<UICollectionViewLayout> m_layout;
    rt::Weak<rt::Object> m_dataSource;
    UIReuseQueue m_cellQueue;
    UIReuseQueue m_supplementaryQueue;
    std::vector<long> m_counts;
    std::vector<std::pair<Key, rt::Ref<UICollectionViewCell>>> m_visible;
    std::map<SupplementaryKey, rt::Ref<UICollectionReusableView>> m_supplementary;
    std::vector<Key> m_selected;
    Key m_highlighted { -1, -1 };
    UIListUpdate m_pending;
    rt::Ref<UIView> m_backgroundView;
    int m_updateDepth { 0 };
    bool m_loaded { false };
    bool m_laying { false };
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_prefetchingEnabled { true };
};
