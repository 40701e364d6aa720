// Layouts of a collection view: the abstract layout (attributes per item and supplementary view,
// the content size) and the flow layout, which fills lines across the view (vertical scrolling)
// or columns down it (horizontal scrolling).
//
// The flow layout, per section: the header (headerReferenceSize: its height when vertical, its
// width when horizontal, across the whole view), the section inset, then the items in lines: as
// many items as fit across the line with at least minimumInteritemSpacing between them; the extra
// room of a full line is shared evenly between its gaps (a line of one item keeps it at the
// start); the last line keeps the spacing of the lines above it (or the minimum). Lines are
// minimumLineSpacing apart and as deep as their deepest item, items centred across the line's
// depth. Then the inset's far side and the footer. Item size, insets, spacings and header and
// footer sizes come from the collection view's delegate
// (collectionView:layout:sizeForItemAtIndexPath: and the rest of the flow delegate) when it
// answers, else from the layout's properties.
//
// prepareLayout also indexes each section's lines by their reach along the scrolling, and
// layoutAttributesForElementsInRect answers from that index. The attributes it hands out are the
// layout's own: a frame, centre or size changed on one afterwards is not seen there until
// invalidateLayout has the layout prepared again.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSIndexPath.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <vector>

class UICollectionView;

enum UICollectionElementCategory : unsigned long {
    UICollectionElementCategoryCell = 0,
    UICollectionElementCategorySupplementaryView = 1,
    UICollectionElementCategoryDecorationView = 2,
};

inline constexpr const char* UICollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* UICollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

class UICollectionViewLayoutAttributes final : public rt::Object {
    RT_CLASS(UICollectionViewLayoutAttributes, rt::Object)
public:
    UICollectionViewLayoutAttributes() = default;
    static rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(
        const rt::Ref<NSIndexPath>& indexPath);
    static rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const rt::Ref<NSIndexPath>& indexPath);

    rt::Ref<NSIndexPath> indexPath() const { return m_indexPath; }
    void setIndexPath(rt::Ref<NSIndexPath> path) { m_indexPath = std::move(path); }
    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame) { m_frame = frame; }
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGSize size() const { return m_frame.size; }
    void setSize(CGSize size);
    UICollectionElementCategory representedElementCategory() const { return m_category; }
    // Nothing for cells.
    const std::string& representedElementKind() const { return m_kind; }
    long zIndex() const { return m_zIndex; }
    void setZIndex(long z) { m_zIndex = z; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(CGAffineTransform transform) { m_transform = transform; }

private:
    rt::Ref<NSIndexPath> m_indexPath;
    CGRect m_frame {};
    CGAffineTransform m_transform {};
    std::string m_kind;
    UICollectionElementCategory m_category { UICollectionElementCategoryCell };
    long m_zIndex { 0 };
    double m_alpha { 1 };
    bool m_hidden { false };
};

using UICollectionViewAttributesList = std::vector<rt::Ref<UICollectionViewLayoutAttributes>>;

class UICollectionViewLayout : public rt::Object {
    RT_CLASS(UICollectionViewLayout, rt::Object)
public:
    UICollectionViewLayout() = default;
    rt::Ref<UICollectionView> collectionView() const;
    void setCollectionView(UICollectionView* view);

    // Asked before the attributes whenever the layout was invalidated.
    virtual void prepareLayout() { }
    virtual CGSize collectionViewContentSize() const { return CGSizeZero; }
    virtual UICollectionViewAttributesList layoutAttributesForElementsInRect(CGRect rect) const;
    virtual rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath) const;
    virtual rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const rt::Ref<NSIndexPath>& indexPath) const;
    // Whether a change of the view's bounds (not only its origin) needs a new layout.
    virtual bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const;
    // The next layout pass prepares the layout again.
    virtual void invalidateLayout();
    bool isValid() const { return m_valid; }
    // Prepares the layout when it is invalid.
    void prepareIfNeeded();

private:
    rt::Weak<UICollectionView> m_collectionView;
    bool m_valid { false };
};

enum UICollectionViewScrollDirection : long {
    UICollectionViewScrollDirectionVertical = 0,
    UICollectionViewScrollDirectionHorizontal = 1,
};

class UICollectionViewFlowLayout : public UICollectionViewLayout {
    RT_CLASS(UICollectionViewFlowLayout, UICollectionViewLayout)
public:
    UICollectionViewFlowLayout() = default;

    UICollectionViewScrollDirection scrollDirection() const { return m_direction; }
    void setScrollDirection(long direction);
    CGSize itemSize() const { return m_itemSize; }
    void setItemSize(CGSize size);
    CGSize estimatedItemSize() const { return m_estimatedItemSize; }
    void setEstimatedItemSize(CGSize size) { m_estimatedItemSize = size; }
    double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return m_interitemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    UIEdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(UIEdgeInsets insets);
    CGSize headerReferenceSize() const { return m_headerSize; }
    void setHeaderReferenceSize(CGSize size);
    CGSize footerReferenceSize() const { return m_footerSize; }
    void setFooterReferenceSize(CGSize size);

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return m_contentSize; }
    UICollectionViewAttributesList layoutAttributesForElementsInRect(CGRect rect) const override;
    rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const rt::Ref<NSIndexPath>& indexPath) const override;
    rt::Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const rt::Ref<NSIndexPath>& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const override;

private:
    // A line of items: its first item and one past its last, and the reach of their frames along
    // the scrolling.
    struct Line final {
        double start { 0 };
        double end { 0 };
        size_t first { 0 };
        size_t last { 0 };
    };
    struct Section final {
        std::vector<Line> lines;
        // Whether both ends of the lines only grow, so a rect's lines are found by halving; a
        // negative line spacing or odd item sizes can break it, and then every line is tried.
        bool linesOrdered { true };
        rt::Ref<UICollectionViewLayoutAttributes> header;
        rt::Ref<UICollectionViewLayoutAttributes> footer;
        UICollectionViewAttributesList items;
    };
    std::vector<Section> m_sections;
    CGSize m_contentSize {};
    CGSize m_laidOutSize {};
    bool m_laidOutVertical { true };
    UICollectionViewScrollDirection m_direction { UICollectionViewScrollDirectionVertical };
    CGSize m_itemSize { 50, 50 };
    CGSize m_estimatedItemSize {};
    double m_lineSpacing { 10 };
    double m_interitemSpacing { 10 };
    UIEdgeInsets m_sectionInset {};
    CGSize m_headerSize {};
    CGSize m_footerSize {};
};
