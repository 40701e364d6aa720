#include "editor/unopened/menus/SPDropMainMenu.h"

#include "editor/unopened/menus/SPBaseCollectionViewCell.h"
#include "editor/unopened/menus/SPDropItem.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSPDropMainMenuAnimationSeconds = 0.25;
constexpr double kSPDropMainMenuLineSpacing = 3;
constexpr double kSPDropMainMenuCornerRadius = 5;

// Rows are any objects of the row protocol: each question is sent only when it is answered.
rt::Ref<UIView> spDropMenuRowView(const rt::Id& item)
{
    if (auto row = rt::dynamicCast<SPDropItem>(item))
        return row->displayView();
    static const rt::SEL displayView = rt::sel("displayView");
    if (!item || !rt::respondsTo(item, displayView))
        return nullptr;
    return rt::dynamicCast<UIView>(rt::send<rt::Id>(item, displayView));
}

bool spDropMenuRowSelected(const rt::Id& item)
{
    if (auto row = rt::dynamicCast<SPDropItem>(item))
        return row->isSelected();
    static const rt::SEL isSelected = rt::sel("isSelected");
    return item && rt::respondsTo(item, isSelected) && rt::send<bool>(item, isSelected);
}

void spDropMenuSetRowSelected(const rt::Id& item, bool selected)
{
    if (auto row = rt::dynamicCast<SPDropItem>(item)) {
        row->setSelected(selected);
        return;
    }
    static const rt::SEL setSelected = rt::sel("setSelected:");
    if (item && rt::respondsTo(item, setSelected))
        rt::send<void>(item, setSelected, selected);
}

rt::Ref<rt::Block> spDropMenuTapHandler(const rt::Id& item)
{
    if (auto row = rt::dynamicCast<SPDropItem>(item))
        return row->tapHandler();
    static const rt::SEL tapHandler = rt::sel("tapHandler");
    if (!item || !rt::respondsTo(item, tapHandler))
        return nullptr;
    return rt::send<rt::Ref<rt::Block>>(item, tapHandler);
}

// A row view's size as the list lays it out: nothing for a missing view or an unusable side.
CGSize spDropMenuRowSize(const rt::Id& item)
{
    auto view = spDropMenuRowView(item);
    if (!view)
        return {};
    CGSize size = view->frame().size;
    auto side = [](double value) { return std::isfinite(value) && value > 0 ? value : 0; };
    return { side(size.width), side(size.height) };
}

} // namespace

SPDropMainMenu::SPDropMainMenu()
    : SPDropMainMenu(CGRectZero)
{
}

SPDropMainMenu::SPDropMainMenu(CGRect frame)
    : UIView(frame)
{
    _customInit();
}

SPDropMainMenu::~SPDropMainMenu()
{
    // The list may outlive the menu in a pending animation's hands: it must not ask a dead source.
    if (auto list = m_collectView.lock()) {
        list->setDataSource(nullptr);
        list->setDelegate(nullptr);
    }
}

rt::Ref<SPDropMainMenu> SPDropMainMenu::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<SPDropMainMenu>(this);
}

void SPDropMainMenu::_customInit()
{
    m_autoDismiss = true;
    m_isShowInView = false;
    m_displayMaxNum = 4;
    m_direction = kSPDropMainMenuDirectionBelow;
    m_containerViewbackgroundColor = UIColor::blackColor();
    m_margin = 10;
    m_arrowHeight = 10;
    m_maxItemWidth = 0;
    setBackgroundColor(UIColor::clearColor());
    _createContainView();
}

void SPDropMainMenu::_createContainView()
{
    auto bubble = rt::make<UIView>(CGRectZero);
    addSubview(bubble);
    m_containView = bubble;

    m_layout = rt::make<UICollectionViewFlowLayout>();
    m_layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
    m_layout->setMinimumLineSpacing(kSPDropMainMenuLineSpacing);
    auto list = rt::make<UICollectionView>(CGRectZero, m_layout);
    list->setDelegate(rt::Id(this));
    list->setDataSource(rt::Id(this));
    list->setBackgroundColor(UIColor::clearColor());
    bubble->addSubview(list);
    list->registerClassForCell(
        SPBaseCollectionViewCell::staticClass(), SPBaseCollectionViewCell::identifier());
    m_collectView = list;
}

void SPDropMainMenu::addItem(const rt::Id& item)
{
    if (item)
        m_items.push_back(item);
}

rt::Ref<NSMutableArray> SPDropMainMenu::items() const
{
    auto copy = NSMutableArray::array();
    for (const auto& item : m_items)
        copy->addObject(item);
    return copy;
}

rt::Id SPDropMainMenu::itemAt(long index) const
{
    if (index < 0 || size_t(index) >= m_items.size())
        return nullptr;
    return m_items[size_t(index)];
}

void SPDropMainMenu::setDirection(uint64_t direction)
{
    m_direction
        = direction == std::numeric_limits<uint64_t>::max() ? kSPDropMainMenuDirectionBelow : direction;
}

void SPDropMainMenu::setContainerViewbackgroundColor(const rt::Ref<UIColor>& color)
{
    m_containerViewbackgroundColor = color;
    if (auto bubble = m_containView.lock())
        bubble->setBackgroundColor(color);
}

void SPDropMainMenu::showFromPoint(CGPoint point, bool animated)
{
    m_isShowInView = false;
    _showFromFrame(CGRect { point, CGSizeZero }, animated);
}

void SPDropMainMenu::showInView(const rt::Ref<UIView>& view, bool animated)
{
    m_isShowInView = true;
    CGRect anchor {};
    if (view) {
        auto window = UIApplication::sharedApplication()->keyWindow();
        auto superview = view->superview();
        anchor = superview ? superview->convertRectToView(view->frame(), window.get()) : view->frame();
    }
    _showFromFrame(anchor, animated);
}

CGRect SPDropMainMenu::_calculateMenuViewFrameWithConverFrame(CGRect anchor)
{
    double width = m_maxItemWidth;
    if (m_displayMaxNum == 0)
        m_displayMaxNum = m_items.size();
    // A menu made for more rows than it has is as tall as the rows there are.
    size_t shown = std::min<uint64_t>(m_displayMaxNum, m_items.size());
    double spacing = m_layout ? m_layout->minimumLineSpacing() : kSPDropMainMenuLineSpacing;
    double height = 0;
    for (size_t index = 0; index < shown; ++index)
        height += spDropMenuRowSize(m_items[index]).height + spacing;
    bool vertical
        = m_direction == kSPDropMainMenuDirectionAbove || m_direction == kSPDropMainMenuDirectionBelow;
    if (vertical)
        height += m_arrowHeight + m_margin;
    else
        width += m_margin + m_arrowHeight;

    double x, y;
    if (m_isShowInView) {
        x = CGRectGetMidX(anchor) - width / 2;
        y = m_direction == kSPDropMainMenuDirectionAbove ? CGRectGetMinY(anchor) - height
                                                         : CGRectGetMaxY(anchor);
    } else {
        x = anchor.origin.x - width / 2;
        y = m_direction == kSPDropMainMenuDirectionAbove ? anchor.origin.y - height : anchor.origin.y;
    }
    if (x < m_margin)
        x = m_margin;
    double screenWidth = UIScreen::mainScreen()->bounds().size.width;
    if (x + width > screenWidth - m_margin)
        x = screenWidth - m_margin - width;
    return CGRectMake(x, y, width, height);
}

void SPDropMainMenu::_calculateItemViews()
{
    m_maxItemWidth = 0;
    bool sawSelected = false;
    for (const auto& item : m_items) {
        m_maxItemWidth = std::max(m_maxItemWidth, spDropMenuRowSize(item).width);
        if (!spDropMenuRowSelected(item))
            continue;
        if (sawSelected)
            spDropMenuSetRowSelected(item, false);
        sawSelected = true;
    }
}

CGRect SPDropMainMenu::foldedFrame(CGRect frame) const
{
    if (m_direction == kSPDropMainMenuDirectionAbove)
        return CGRectMake(frame.origin.x, frame.origin.y + frame.size.height, frame.size.width, 0);
    return CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, 0);
}

void SPDropMainMenu::_showFromFrame(CGRect anchor, bool animated)
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    // Without a window there is nowhere to show the menu.
    if (!window)
        return;
    _calculateItemViews();

    // Shown again while it shows: the earlier cover goes, or it would swallow every later touch.
    if (auto earlier = m_bigView.lock())
        earlier->removeFromSuperview();
    auto cover = rt::make<UIView>(UIScreen::mainScreen()->bounds());
    cover->setBackgroundColor(UIColor::clearColor());
    window->addSubview(cover);
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->addTarget(rt::Id(this), rt::sel("dismiss"));
    tap->setDelegate(rt::Id(this));
    cover->addGestureRecognizer(tap);
    m_bigView = cover;

    setClipsToBounds(true);
    cover->addSubview(rt::Ref<UIView>(this));
    CGRect frame = _calculateMenuViewFrameWithConverFrame(anchor);
    setFrame(frame);

    CGPoint tip = anchor.origin;
    if (m_isShowInView) {
        tip = { CGRectGetMidX(anchor),
            m_direction == kSPDropMainMenuDirectionAbove ? CGRectGetMinY(anchor) : CGRectGetMaxY(anchor) };
    }
    CGPoint arrow = convertPointFromView(tip, window.get());
    if (arrow.x < 2 * m_margin)
        arrow.x = 2 * m_margin;
    else if (arrow.x > frame.size.width - 2 * m_margin)
        arrow.x = frame.size.width - 2 * m_margin;
    m_arrowPoint = arrow;

    auto bubble = m_containView.lock();
    auto list = m_collectView.lock();
    if (bubble && list) {
        if (m_direction == kSPDropMainMenuDirectionAbove) {
            bubble->setFrame(CGRectMake(0, m_margin, frame.size.width, frame.size.height - m_margin));
            list->setFrame(CGRectMake(0, 0, frame.size.width, bubble->frame().size.height - m_margin));
        } else if (m_direction == kSPDropMainMenuDirectionBelow) {
            bubble->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height - m_margin));
            list->setFrame(CGRectMake(0, m_margin, frame.size.width, bubble->frame().size.height - m_margin));
        }
    }
    _drawCircleView();
    if (bubble)
        bubble->setBackgroundColor(m_containerViewbackgroundColor);

    if (animated) {
        bool vertical
            = m_direction == kSPDropMainMenuDirectionAbove || m_direction == kSPDropMainMenuDirectionBelow;
        setFrame(vertical ? foldedFrame(frame) : frame);
        rt::Weak<SPDropMainMenu> weak(this);
        UIView::animateWithDuration(kSPDropMainMenuAnimationSeconds, [weak, frame] {
            if (auto self = weak.lock())
                self->setFrame(frame);
        });
    }

    if (list) {
        list->reloadData();
        for (size_t index = 0; index < m_items.size(); ++index) {
            if (spDropMenuRowSelected(m_items[index]))
                list->scrollToItemAtIndexPath(
                    NSIndexPath::indexPathForItem(long(index), 0), UICollectionViewScrollPositionTop, false);
        }
    }
}

void SPDropMainMenu::_drawCircleView()
{
    auto bubble = m_containView.lock();
    if (!bubble)
        return;
    double width = bubble->frame().size.width;
    double height = bubble->frame().size.height;
    double m = m_margin;
    double r = kSPDropMainMenuCornerRadius;
    CGPoint tip = convertPointToView(m_arrowPoint, bubble.get());

    CGPath path;
    path.moveToPoint(tip);
    if (m_direction == kSPDropMainMenuDirectionBelow) {
        path.addLineToPoint({ tip.x - m, m });
        path.addLineToPoint({ r, m });
        path.addQuadCurveToPoint({ 0, m }, { 0, m + r });
        path.addLineToPoint({ 0, height - r });
        path.addQuadCurveToPoint({ 0, height }, { r, height });
        path.addLineToPoint({ width - r, height });
        path.addQuadCurveToPoint({ width, height }, { width, height - r });
        path.addLineToPoint({ width, m + r });
        path.addQuadCurveToPoint({ width, m }, { width - r, m });
        path.addLineToPoint({ tip.x + m, m });
    } else {
        path.addLineToPoint({ tip.x + m, height - m });
        path.addLineToPoint({ width - r, height - m });
        path.addQuadCurveToPoint({ width, height - m }, { width, height - m - r });
        path.addLineToPoint({ width, r });
        path.addQuadCurveToPoint({ width, 0 }, { width - r, 0 });
        path.addLineToPoint({ r, 0 });
        path.addQuadCurveToPoint({ 0, 0 }, { 0, r });
        path.addLineToPoint({ 0, height - m - r });
        path.addQuadCurveToPoint({ 0, height - m }, { r, height - m });
        path.addLineToPoint({ tip.x - m, height - m });
    }
    path.closeSubpath();

    auto mask = CAShapeLayer::layer();
    mask->setFrame(bubble->layer()->bounds());
    mask->setPath(std::move(path));
    bubble->layer()->setMask(mask);
}

void SPDropMainMenu::dismissWithAnimated(bool animated)
{
    rt::Ref<SPDropMainMenu> self(this);
    auto cover = m_bigView.lock();
    auto remove = [self, cover] {
        // Shown again before the fold ended: the menu sits on a new cover and stays there.
        if (self->m_bigView.lock() != cover)
            return;
        self->removeFromSuperview();
        if (cover)
            cover->removeFromSuperview();
    };
    if (!animated) {
        remove();
        return;
    }
    CGRect folded = foldedFrame(frame());
    UIView::animateWithDuration(
        kSPDropMainMenuAnimationSeconds, [self, folded] { self->setFrame(folded); },
        [remove](bool) { remove(); });
}

long SPDropMainMenu::numberOfSectionsInCollectionView(UICollectionView*)
{
    return 1;
}

long SPDropMainMenu::collectionViewNumberOfItemsInSection(UICollectionView*, long)
{
    return long(m_items.size());
}

rt::Ref<UICollectionViewCell> SPDropMainMenu::collectionViewCellForItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    auto cell
        = view->dequeueReusableCellWithReuseIdentifier(SPBaseCollectionViewCell::identifier(), indexPath);
    auto content = cell->contentView();
    for (const auto& subview : std::vector<rt::Ref<UIView>>(content->subviews()))
        subview->removeFromSuperview();
    if (auto row = spDropMenuRowView(itemAt(indexPath ? indexPath->item() : -1)))
        content->addSubview(row);
    return cell;
}

CGSize SPDropMainMenu::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView*, UICollectionViewLayout*, const rt::Ref<NSIndexPath>& indexPath)
{
    return spDropMenuRowSize(itemAt(indexPath ? indexPath->item() : -1));
}

void SPDropMainMenu::collectionViewDidSelectItemAtIndexPath(
    UICollectionView*, const rt::Ref<NSIndexPath>& indexPath)
{
    // The handler may close the menu, drop it from SPDropMenu or clear its own slot: the menu,
    // the row and the handler are held until the tap is done.
    rt::Ref<SPDropMainMenu> self(this);
    rt::Id item = itemAt(indexPath ? indexPath->item() : -1);
    if (!item)
        return;
    for (const auto& each : std::vector<rt::Id>(m_items))
        spDropMenuSetRowSelected(each, false);
    if (auto handler = spDropMenuTapHandler(item))
        handler->call(item);
    spDropMenuSetRowSelected(item, true);
    dismiss();
}

bool SPDropMainMenu::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch* touch)
{
    auto cover = m_bigView.lock();
    auto list = m_collectView.lock();
    if (!touch || !cover || !list)
        return true;
    CGRect listFrame = list->superview() ? list->superview()->convertRectToView(list->frame(), cover.get())
                                         : list->frame();
    return !CGRectContainsPoint(listFrame, touch->locationInView(cover.get()));
}

RT_IMPLEMENT(SPDropMainMenu)
{
    cls.method<&SPDropMainMenu::initWithFrame>("initWithFrame:");
    cls.method<&SPDropMainMenu::addItem>("addItem:");
    cls.method<&SPDropMainMenu::items>("items");
    cls.property<&SPDropMainMenu::isAutoDismiss, &SPDropMainMenu::setAutoDismiss>(
        "autoDismiss", rt::Ownership::Assign, "isAutoDismiss");
    cls.property<&SPDropMainMenu::isShowInView, &SPDropMainMenu::setIsShowInView>("isShowInView");
    cls.property<&SPDropMainMenu::displayMaxNum, &SPDropMainMenu::setDisplayMaxNum>("displayMaxNum");
    cls.property<&SPDropMainMenu::direction, &SPDropMainMenu::setDirection>("direction");
    cls.property<&SPDropMainMenu::containerViewbackgroundColor,
        &SPDropMainMenu::setContainerViewbackgroundColor>(
        "containerViewbackgroundColor", rt::Ownership::Strong);
    cls.property<&SPDropMainMenu::containView>("containView", rt::Ownership::Weak);
    cls.property<&SPDropMainMenu::MyCollectView>("MyCollectView", rt::Ownership::Weak);
    cls.property<&SPDropMainMenu::margin, &SPDropMainMenu::setMargin>("margin");
    cls.property<&SPDropMainMenu::arrowHeight, &SPDropMainMenu::setArrowHeight>("arrowHeight");
    cls.property<&SPDropMainMenu::maxItemWidth, &SPDropMainMenu::setMaxItemWidth>("maxItemWidth");
    cls.property<&SPDropMainMenu::bigView>("bigView", rt::Ownership::Weak);
    cls.property<&SPDropMainMenu::arrowPoint, &SPDropMainMenu::setArrowPoint>("arrowPoint");
    cls.method<rt::overload<void(CGPoint)>(&SPDropMainMenu::showFromPoint)>("showFromPoint:");
    cls.method<rt::overload<void(CGPoint, bool)>(&SPDropMainMenu::showFromPoint)>("showFromPoint:animated:");
    cls.method<rt::overload<void(const rt::Ref<UIView>&)>(&SPDropMainMenu::showInView)>("showInView:");
    cls.method<rt::overload<void(const rt::Ref<UIView>&, bool)>(&SPDropMainMenu::showInView)>(
        "showInView:animated:");
    cls.method<&SPDropMainMenu::dismiss>("dismiss");
    cls.method<&SPDropMainMenu::dismissWithAnimated>("dismissWithAnimated:");
    cls.method<&SPDropMainMenu::_calculateMenuViewFrameWithConverFrame>(
        "_calculateMenuViewFrameWithConverFrame:");
    cls.method<&SPDropMainMenu::_showFromFrame>("_showFromFrame:animated:");
    cls.method<&SPDropMainMenu::_calculateItemViews>("_calculateItemViews");
    cls.method<&SPDropMainMenu::_drawCircleView>("_drawCircleView");
    cls.method<&SPDropMainMenu::numberOfSectionsInCollectionView>("numberOfSectionsInCollectionView:");
    cls.method<&SPDropMainMenu::collectionViewNumberOfItemsInSection>(
        "collectionView:numberOfItemsInSection:");
    cls.method<&SPDropMainMenu::collectionViewCellForItemAtIndexPath>(
        "collectionView:cellForItemAtIndexPath:");
    cls.method<&SPDropMainMenu::collectionViewLayoutSizeForItemAtIndexPath>(
        "collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&SPDropMainMenu::collectionViewDidSelectItemAtIndexPath>(
        "collectionView:didSelectItemAtIndexPath:");
    cls.method<&SPDropMainMenu::gestureRecognizerShouldReceiveTouch>("gestureRecognizer:shouldReceiveTouch:");
}
