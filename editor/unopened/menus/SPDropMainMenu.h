// The drop-down menu: a dark bubble with a pointed arrow, shown above or below an anchor (a view or
// a point in the key window), holding a vertical, scrollable list of rows (objects of
// SPDropItemProtocol, see SPDropItem.h). A row tap calls the row's tap handler (when it has one),
// leaves that row the only selected one and closes the menu; a tap anywhere outside the list
// closes it too. Each showing lays a clear layer (bigView) over the key window's screen, which
// takes the outside taps; closing takes the menu and that layer away.
//
// Measures: the menu is as wide as its widest row; it is as tall as its first displayMaxNum rows
// (0: every row), each with the list's line spacing of 3, plus the arrow's height and margin — at
// most as many rows as there are. It keeps `margin` (10) from both screen edges, and the arrow's
// tip keeps twice that from the menu's sides. Main thread only.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <vector>

// Where the menu opens: above the anchor with the arrow on its bottom edge, or below it with the
// arrow on its top edge (the default). Other values widen the frame for a side arrow that is not
// drawn.
inline constexpr uint64_t kSPDropMainMenuDirectionAbove = 0;
inline constexpr uint64_t kSPDropMainMenuDirectionBelow = 2;

class SPDropMainMenu final : public UIView {
    RT_CLASS(SPDropMainMenu, UIView)
public:
    SPDropMainMenu();
    explicit SPDropMainMenu(CGRect frame);
    ~SPDropMainMenu() override;
    rt::Ref<SPDropMainMenu> initWithFrame(CGRect frame);

    // Appends a row; nothing for nothing.
    void addItem(const rt::Id& item);
    // A copy of the rows, in order.
    rt::Ref<NSMutableArray> items() const;
    const std::vector<rt::Id>& itemList() const { return m_items; }

    // Stored only: a row tap closes the menu whatever it says.
    bool isAutoDismiss() const { return m_autoDismiss; }
    void setAutoDismiss(bool autoDismiss) { m_autoDismiss = autoDismiss; }
    bool isShowInView() const { return m_isShowInView; }
    void setIsShowInView(bool inView) { m_isShowInView = inView; }
    uint64_t displayMaxNum() const { return m_displayMaxNum; }
    void setDisplayMaxNum(uint64_t count) { m_displayMaxNum = count; }
    uint64_t direction() const { return m_direction; }
    // The all-ones value (−1) is taken as kSPDropMainMenuDirectionBelow.
    void setDirection(uint64_t direction);
    rt::Ref<UIColor> containerViewbackgroundColor() const { return m_containerViewbackgroundColor; }
    // Paints the bubble at once.
    void setContainerViewbackgroundColor(const rt::Ref<UIColor>& color);
    rt::Ref<UIView> containView() const { return m_containView.lock(); }
    rt::Ref<UICollectionView> MyCollectView() const { return m_collectView.lock(); }
    double margin() const { return m_margin; }
    void setMargin(double margin) { m_margin = margin; }
    double arrowHeight() const { return m_arrowHeight; }
    void setArrowHeight(double height) { m_arrowHeight = height; }
    double maxItemWidth() const { return m_maxItemWidth; }
    void setMaxItemWidth(double width) { m_maxItemWidth = width; }
    rt::Ref<UIView> bigView() const { return m_bigView.lock(); }
    // The arrow's tip in the menu's own coordinates.
    CGPoint arrowPoint() const { return m_arrowPoint; }
    void setArrowPoint(CGPoint point) { m_arrowPoint = point; }

    // `point` in the key window's coordinates.
    void showFromPoint(CGPoint point) { showFromPoint(point, true); }
    void showFromPoint(CGPoint point, bool animated);
    void showInView(const rt::Ref<UIView>& view) { showInView(view, true); }
    void showInView(const rt::Ref<UIView>& view, bool animated);
    void dismiss() { dismissWithAnimated(true); }
    // Animated: folds towards the anchor over 0.25 s, then leaves the window.
    void dismissWithAnimated(bool animated);

    // The frame for an anchor rectangle in window coordinates (a point anchor has no size).
    CGRect _calculateMenuViewFrameWithConverFrame(CGRect anchor);
    void _showFromFrame(CGRect anchor, bool animated);
    // maxItemWidth from the rows; every selected row after the first is made unselected.
    void _calculateItemViews();
    // Masks the bubble to its shape, the arrow at arrowPoint.
    void _drawCircleView();

    // ---- The list's data source and delegate, and the outside-tap recognizer's delegate.
    long numberOfSectionsInCollectionView(UICollectionView* view);
    long collectionViewNumberOfItemsInSection(UICollectionView* view, long section);
    rt::Ref<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    CGSize collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView* view, UICollectionViewLayout* layout, const rt::Ref<NSIndexPath>& indexPath);
    void collectionViewDidSelectItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    // Only touches outside the list close the menu.
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer* recognizer, UITouch* touch);

private:
    void _customInit();
    void _createContainView();
    rt::Id itemAt(long index) const;
    // The collapsed frame the menu opens from and closes to.
    CGRect foldedFrame(CGRect frame) const;

    bool m_autoDismiss { true };
    bool m_isShowInView { false };
    uint64_t m_displayMaxNum { 4 };
    uint64_t m_direction { kSPDropMainMenuDirectionBelow };
    rt::Ref<UIColor> m_containerViewbackgroundColor;
    std::vector<rt::Id> m_items;
    rt::Weak<UIView> m_containView;
    rt::Weak<UICollectionView> m_collectView;
    rt::Ref<UICollectionViewFlowLayout> m_layout;
    double m_margin { 10 };
    double m_arrowHeight { 10 };
    double m_maxItemWidth { 0 };
    rt::Weak<UIView> m_bigView;
    CGPoint m_arrowPoint {};
};
