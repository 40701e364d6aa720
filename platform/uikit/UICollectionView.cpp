#include "platform/uikit/UICollectionView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>

using namespace uilist;

namespace {

struct Selectors final {
    rt::SEL sections = rt::sel("numberOfSectionsInCollectionView:");
    rt::SEL items = rt::sel("collectionView:numberOfItemsInSection:");
    rt::SEL cell = rt::sel("collectionView:cellForItemAtIndexPath:");
    rt::SEL supplementary = rt::sel("collectionView:viewForSupplementaryElementOfKind:atIndexPath:");
    rt::SEL willDisplay = rt::sel("collectionView:willDisplayCell:forItemAtIndexPath:");
    rt::SEL didEndDisplaying = rt::sel("collectionView:didEndDisplayingCell:forItemAtIndexPath:");
    rt::SEL shouldHighlight = rt::sel("collectionView:shouldHighlightItemAtIndexPath:");
    rt::SEL shouldSelect = rt::sel("collectionView:shouldSelectItemAtIndexPath:");
    rt::SEL didSelect = rt::sel("collectionView:didSelectItemAtIndexPath:");
    rt::SEL shouldDeselect = rt::sel("collectionView:shouldDeselectItemAtIndexPath:");
    rt::SEL didDeselect = rt::sel("collectionView:didDeselectItemAtIndexPath:");
};

const Selectors& sels()
{
    static const Selectors selectors;
    return selectors;
}

} // namespace

// MARK: Reusable views and cells

void UICollectionReusableView::applyLayoutAttributes(const UICollectionViewLayoutAttributes& attributes)
{
    setTransform(CGAffineTransformIdentity);
    setFrame(attributes.frame());
    setTransform(attributes.transform());
    setAlpha(attributes.alpha());
    setHidden(attributes.isHidden());
}

UICollectionViewCell::UICollectionViewCell()
{
    m_contentView = rt::make<UIView>();
    m_contentView->setOpaque(false);
    addSubview(m_contentView);
}

void UICollectionViewCell::setBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = view;
    showSelection();
}

void UICollectionViewCell::showSelection()
{
    if (!m_selectedBackgroundView)
        return;
    if (m_selected || m_highlighted) {
        if (!m_selectedBackgroundView->superview())
            insertSubviewBelowSubview(m_selectedBackgroundView, m_contentView);
        setNeedsLayout();
    } else {
        m_selectedBackgroundView->removeFromSuperview();
    }
}

void UICollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    showSelection();
}

void UICollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    showSelection();
}

void UICollectionViewCell::prepareForReuse()
{
    m_highlighted = false;
    setSelected(false);
}

void UICollectionViewCell::layoutSubviews()
{
    m_contentView->setFrame(bounds());
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(bounds());
}

// MARK: The collection view

UICollectionView::UICollectionView()
{
    commonInit(rt::make<UICollectionViewFlowLayout>());
}

UICollectionView::UICollectionView(CGRect frame, rt::Ref<UICollectionViewLayout> layout)
    : UIScrollView(frame)
{
    commonInit(std::move(layout));
}

UICollectionView::~UICollectionView() = default;

void UICollectionView::commonInit(rt::Ref<UICollectionViewLayout> layout)
{
    setBackgroundColor(UIColor::blackColor());
    setCollectionViewLayout(layout ? layout : rt::make<UICollectionViewFlowLayout>());
}

rt::Ref<UICollectionView> UICollectionView::initWithFrameLayout(
    CGRect frame, const rt::Ref<UICollectionViewLayout>& layout)
{
    if (!layout)
        throw rt::Exception(rt::kInvalidArgumentException,
            "UICollectionView must be initialized with a non-nil layout parameter");
    setFrame(frame);
    setCollectionViewLayout(layout);
    return rt::Ref<UICollectionView>(this);
}

void UICollectionView::setCollectionViewLayout(const rt::Ref<UICollectionViewLayout>& layout)
{
    if (!layout)
        return;
    if (m_layout)
        m_layout->setCollectionView(nullptr);
    m_layout = layout;
    m_layout->setCollectionView(this);
    setNeedsLayout();
}

void UICollectionView::setCollectionViewLayoutAnimated(const rt::Ref<UICollectionViewLayout>& layout, bool)
{
    setCollectionViewLayout(layout);
}

void UICollectionView::setDataSource(const rt::Id& dataSource)
{
    m_dataSource = dataSource;
    m_loaded = false;
    m_layout->invalidateLayout();
}

void UICollectionView::setBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

void UICollectionView::registerClassForCell(rt::Class* cls, const std::string& identifier)
{
    m_cellQueue.registerClass(identifier, cls);
}

void UICollectionView::registerClassForSupplementaryView(
    rt::Class* cls, const std::string& kind, const std::string& identifier)
{
    m_supplementaryQueue.registerClass(kind + "/" + identifier, cls);
}

namespace {
template <class V>
rt::Ref<V> dequeueFrom(UIReuseQueue& queue, const std::string& key, const std::string& identifier)
{
    if (auto waiting = rt::dynamicCast<V>(queue.take(key))) {
        waiting->prepareForReuse();
        return waiting;
    }
    static const rt::SEL init = rt::sel("initWithFrame:");
    auto made = rt::dynamicCast<V>(
        queue.make(key, [](const rt::Id& object) { return rt::send<rt::Id>(object, init, CGRectZero); }));
    if (made)
        made->setReuseIdentifier(identifier);
    return made;
}
} // namespace

rt::Ref<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath)
{
    if (!m_cellQueue.registeredClass(identifier))
        UIReuseQueueRaiseUnregistered("UICollectionElementKindCell", identifier);
    auto cell = dequeueFrom<UICollectionViewCell>(m_cellQueue, identifier, identifier);
    if (!cell)
        throw rt::Exception(rt::kInternalInconsistencyException,
            "the class registered for identifier " + identifier + " does not make a UICollectionViewCell");
    if (auto attributes = layoutAttributesForItemAtIndexPath(indexPath))
        cell->applyLayoutAttributes(*attributes);
    return cell;
}

rt::Ref<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath)
{
    std::string key = kind + "/" + identifier;
    if (!m_supplementaryQueue.registeredClass(key))
        UIReuseQueueRaiseUnregistered(kind.c_str(), identifier);
    auto view = dequeueFrom<UICollectionReusableView>(m_supplementaryQueue, key, identifier);
    if (!view)
        throw rt::Exception(rt::kInternalInconsistencyException,
            "the class registered for identifier " + identifier
                + " does not make a UICollectionReusableView");
    m_layout->prepareIfNeeded();
    if (auto attributes = m_layout->layoutAttributesForSupplementaryViewOfKind(kind, indexPath))
        view->applyLayoutAttributes(*attributes);
    return view;
}

void UICollectionView::loadCounts()
{
    m_loaded = true;
    m_counts.clear();
    rt::Id source = m_dataSource.lock();
    if (!source)
        return;
    rt::Ref<UICollectionView> self(this);
    const auto& s = sels();
    long sections = answers(source, s.sections) ? rt::send<long>(source, s.sections, self) : 1;
    for (long section = 0; section < sections; ++section)
        m_counts.push_back(std::max(0L, rt::send<long>(source, s.items, self, section)));
}

long UICollectionView::numberOfSections()
{
    if (!m_loaded)
        loadCounts();
    return long(m_counts.size());
}

long UICollectionView::numberOfItemsInSection(long section)
{
    if (!m_loaded)
        loadCounts();
    if (section < 0 || size_t(section) >= m_counts.size())
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UICollectionView numberOfItemsInSection:]: section " + std::to_string(section)
                + " out of bounds for the number of sections " + std::to_string(m_counts.size()));
    return m_counts[size_t(section)];
}

void UICollectionView::recycleCell(Key key, const rt::Ref<UICollectionViewCell>& cell)
{
    cell->removeFromSuperview();
    rt::Id delegate = this->delegate();
    if (key.first >= 0 && answers(delegate, sels().didEndDisplaying))
        rt::send<void>(delegate, sels().didEndDisplaying, rt::Ref<UICollectionView>(this), cell, pathOf(key));
    if (!cell->reuseIdentifier().empty())
        m_cellQueue.enqueue(cell->reuseIdentifier(), cell);
}

void UICollectionView::recycleSupplementary(
    const SupplementaryKey& key, const rt::Ref<UICollectionReusableView>& view)
{
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty())
        m_supplementaryQueue.enqueue(key.first + "/" + view->reuseIdentifier(), view);
}

void UICollectionView::boundsDidChange()
{
    UIScrollView::boundsDidChange();
    if (m_layout && m_layout->isValid() && m_layout->shouldInvalidateLayoutForBoundsChange(bounds()))
        m_layout->invalidateLayout();
}

void UICollectionView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    if (m_laying)
        return;
    // A data source that raises must not leave the view unable to lay out again.
    struct Guard final {
        bool& flag;
        ~Guard() { flag = false; }
    } guard { m_laying = true };
    if (!m_loaded) {
        for (auto& [key, cell] : m_visible)
            recycleCell({ -1, -1 }, cell);
        m_visible.clear();
        for (auto& [key, view] : m_supplementary)
            recycleSupplementary(key, view);
        m_supplementary.clear();
        loadCounts();
        m_layout->invalidateLayout();
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    m_layout->prepareIfNeeded();
    setContentSize(m_layout->collectionViewContentSize());
    auto attributes = m_layout->layoutAttributesForElementsInRect(bounds());
    std::vector<std::pair<Key, rt::Ref<UICollectionViewLayoutAttributes>>> items;
    std::map<SupplementaryKey, rt::Ref<UICollectionViewLayoutAttributes>> supplementary;
    for (const auto& each : attributes) {
        Key key = keyOf(each->indexPath().get());
        if (each->representedElementCategory() == UICollectionElementCategoryCell) {
            if (key.first >= 0 && size_t(key.first) < m_counts.size() && key.second >= 0
                && key.second < m_counts[size_t(key.first)])
                items.push_back({ key, each });
        } else if (each->representedElementCategory() == UICollectionElementCategorySupplementaryView) {
            supplementary[{ each->representedElementKind(), key }] = each;
        }
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Views that left go to their queues before new ones are asked for, so those can reuse them.
    std::vector<std::pair<Key, rt::Ref<UICollectionViewCell>>> kept;
    for (auto& entry : m_visible) {
        bool stays = std::binary_search(items.begin(), items.end(),
            std::pair { entry.first, rt::Ref<UICollectionViewLayoutAttributes>() },
            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (stays)
            kept.push_back(std::move(entry));
        else
            recycleCell(entry.first, entry.second);
    }
    std::map<SupplementaryKey, rt::Ref<UICollectionReusableView>> keptSupplementary;
    for (auto& [key, view] : m_supplementary) {
        if (supplementary.count(key))
            keptSupplementary[key] = view;
        else
            recycleSupplementary(key, view);
    }
    m_visible.clear();
    const auto& s = sels();
    rt::Id source = m_dataSource.lock();
    rt::Id delegate = this->delegate();
    rt::Ref<UICollectionView> self(this);
    size_t k = 0;
    long base = m_backgroundView ? 1 : 0;
    for (auto& [key, attrs] : items) {
        while (k < kept.size() && kept[k].first < key)
            ++k;
        if (k < kept.size() && kept[k].first == key) {
            kept[k].second->applyLayoutAttributes(*attrs);
            m_visible.push_back(std::move(kept[k]));
            ++k;
            continue;
        }
        auto path = pathOf(key);
        auto cell = rt::send<rt::Ref<UICollectionViewCell>>(source, s.cell, self, path);
        if (!cell)
            throw rt::Exception(rt::kInternalInconsistencyException,
                "the view returned from -collectionView:cellForItemAtIndexPath: (" + path->describe()
                    + ") was not retrieved by calling -dequeueReusableCellWithReuseIdentifier:forIndexPath: "
                      "or is nil");
        cell->applyLayoutAttributes(*attrs);
        cell->setSelected(std::find(m_selected.begin(), m_selected.end(), key) != m_selected.end());
        if (answers(delegate, s.willDisplay))
            rt::send<void>(delegate, s.willDisplay, self, cell, path);
        insertSubviewAtIndex(cell, base);
        m_visible.push_back({ key, cell });
    }
    for (auto& [key, attrs] : supplementary) {
        rt::Ref<UICollectionReusableView> view;
        if (auto found = keptSupplementary.find(key); found != keptSupplementary.end()) {
            view = found->second;
        } else if (answers(source, s.supplementary)) {
            view = rt::send<rt::Ref<UICollectionReusableView>>(
                source, s.supplementary, self, nsstr(key.first), pathOf(key.second));
        }
        if (!view)
            continue;
        view->applyLayoutAttributes(*attrs);
        if (view->superview().get() != this)
            addSubview(view);
        keptSupplementary[key] = view;
    }
    std::erase_if(keptSupplementary, [&](const auto& entry) { return !supplementary.count(entry.first); });
    m_supplementary = std::move(keptSupplementary);
}

void UICollectionView::reloadData()
{
    for (auto& [key, cell] : m_visible)
        recycleCell(key, cell);
    m_visible.clear();
    for (auto& [key, view] : m_supplementary)
        recycleSupplementary(key, view);
    m_supplementary.clear();
    m_selected.clear();
    m_pending = {};
    loadCounts();
    m_layout->invalidateLayout();
    setNeedsLayout();
    layoutIfNeeded();
}

rt::Ref<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath) const
{
    return viewAt(m_visible, keyOf(indexPath));
}

rt::Ref<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell* cell) const
{
    return pathOfView(m_visible, cell);
}

std::vector<rt::Ref<UICollectionViewCell>> UICollectionView::visibleCells() const
{
    return views(m_visible);
}

rt::Ref<NSArray> UICollectionView::indexPathsForVisibleItems() const
{
    return paths(m_visible);
}

rt::Ref<UICollectionReusableView> UICollectionView::supplementaryViewForElementKind(
    const std::string& kind, const rt::Ref<NSIndexPath>& indexPath) const
{
    auto found = m_supplementary.find({ kind, keyOf(indexPath.get()) });
    return found == m_supplementary.end() ? nullptr : found->second;
}

rt::Ref<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint point)
{
    if (!m_loaded)
        loadCounts();
    m_layout->prepareIfNeeded();
    for (const auto& each : m_layout->layoutAttributesForElementsInRect(CGRectMake(point.x, point.y, 1, 1))) {
        if (each->representedElementCategory() == UICollectionElementCategoryCell && !each->isHidden()
            && CGRectContainsPoint(each->frame(), point))
            return each->indexPath();
    }
    return nullptr;
}

rt::Ref<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath)
{
    if (!m_loaded)
        loadCounts();
    m_layout->prepareIfNeeded();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

void UICollectionView::scrollToItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath, UICollectionViewScrollPosition position, bool animated)
{
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes)
        throw rt::Exception(rt::kInvalidArgumentException,
            "attempt to scroll to invalid index path: "
                + (indexPath ? indexPath->describe() : std::string("nil")));
    setContentSize(m_layout->collectionViewContentSize());
    CGRect item = attributes->frame();
    CGSize size = bounds().size;
    UIEdgeInsets insets = adjustedContentInset();
    CGPoint offset = contentOffset();
    if (position == UICollectionViewScrollPositionNone) {
        scrollRectToVisible(item, animated);
        return;
    }
    if (position & UICollectionViewScrollPositionTop)
        offset.y = item.origin.y - insets.top;
    else if (position & UICollectionViewScrollPositionCenteredVertically)
        offset.y = CGRectGetMidY(item) - size.height / 2;
    else if (position & UICollectionViewScrollPositionBottom)
        offset.y = CGRectGetMaxY(item) - size.height + insets.bottom;
    if (position & UICollectionViewScrollPositionLeft)
        offset.x = item.origin.x - insets.left;
    else if (position & UICollectionViewScrollPositionCenteredHorizontally)
        offset.x = CGRectGetMidX(item) - size.width / 2;
    else if (position & UICollectionViewScrollPositionRight)
        offset.x = CGRectGetMaxX(item) - size.width + insets.right;
    CGPoint least = minimumContentOffset();
    CGPoint most = maximumContentOffset();
    offset = { std::clamp(offset.x, least.x, most.x), std::clamp(offset.y, least.y, most.y) };
    setContentOffsetAnimated(offset, animated);
    layoutIfNeeded();
}

// MARK: Selection

void UICollectionView::setCellSelected(Key key, bool selected)
{
    for (auto& [k, cell] : m_visible) {
        if (k == key)
            cell->setSelected(selected);
    }
}

void UICollectionView::selectItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath, bool animated, UICollectionViewScrollPosition position)
{
    Key key = keyOf(indexPath.get());
    if (!m_allowsMultipleSelection || !indexPath) {
        for (Key old : m_selected)
            setCellSelected(old, false);
        m_selected.clear();
    }
    if (!indexPath)
        return;
    if (std::find(m_selected.begin(), m_selected.end(), key) == m_selected.end())
        m_selected.push_back(key);
    setCellSelected(key, true);
    if (position != UICollectionViewScrollPositionNone)
        scrollToItemAtIndexPath(indexPath, position, animated);
}

void UICollectionView::deselectItemAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, bool)
{
    Key key = keyOf(indexPath.get());
    std::erase(m_selected, key);
    setCellSelected(key, false);
}

rt::Ref<NSArray> UICollectionView::indexPathsForSelectedItems() const
{
    std::vector<rt::Ref<NSIndexPath>> paths;
    for (Key key : m_selected)
        paths.push_back(pathOf(key));
    return arrayOf(paths);
}

void UICollectionView::selectByUser(Key key)
{
    const auto& s = sels();
    rt::Id delegate = this->delegate();
    rt::Ref<UICollectionView> self(this);
    auto path = pathOf(key);
    bool selected = std::find(m_selected.begin(), m_selected.end(), key) != m_selected.end();
    if (selected && m_allowsMultipleSelection) {
        if (answers(delegate, s.shouldDeselect) && !rt::send<bool>(delegate, s.shouldDeselect, self, path))
            return;
        deselectItemAtIndexPath(path, false);
        if (answers(delegate, s.didDeselect))
            rt::send<void>(delegate, s.didDeselect, self, path);
        return;
    }
    if (answers(delegate, s.shouldSelect) && !rt::send<bool>(delegate, s.shouldSelect, self, path))
        return;
    if (!m_allowsMultipleSelection) {
        for (Key old : std::vector<Key>(m_selected)) {
            if (old == key)
                continue;
            deselectItemAtIndexPath(pathOf(old), false);
            if (answers(delegate, s.didDeselect))
                rt::send<void>(delegate, s.didDeselect, self, pathOf(old));
        }
    }
    selectItemAtIndexPath(path, false, UICollectionViewScrollPositionNone);
    if (answers(delegate, s.didSelect))
        rt::send<void>(delegate, s.didSelect, self, path);
}

void UICollectionView::touchesBegan(const UITouchList& touches, UIEvent*)
{
    m_highlighted = { -1, -1 };
    if (touches.empty() || !m_allowsSelection)
        return;
    Key key = keyOf(indexPathForItemAtPoint(touches.front()->locationInView(this)).get());
    if (key.first < 0)
        return;
    rt::Id delegate = this->delegate();
    if (answers(delegate, sels().shouldHighlight)
        && !rt::send<bool>(delegate, sels().shouldHighlight, rt::Ref<UICollectionView>(this), pathOf(key)))
        return;
    m_highlighted = key;
    if (auto cell = cellForItemAtIndexPath(pathOf(key)))
        cell->setHighlighted(true);
}

void UICollectionView::touchesEnded(const UITouchList& touches, UIEvent*)
{
    Key key = m_highlighted;
    m_highlighted = { -1, -1 };
    if (key.first < 0)
        return;
    if (auto cell = cellForItemAtIndexPath(pathOf(key)))
        cell->setHighlighted(false);
    if (!touches.empty()
        && keyOf(indexPathForItemAtPoint(touches.front()->locationInView(this)).get()) != key)
        return;
    selectByUser(key);
}

void UICollectionView::touchesCancelled(const UITouchList&, UIEvent*)
{
    if (m_highlighted.first >= 0) {
        if (auto cell = cellForItemAtIndexPath(pathOf(m_highlighted)))
            cell->setHighlighted(false);
    }
    m_highlighted = { -1, -1 };
}

// MARK: Updates

void UICollectionView::performBatchUpdates(
    const std::function<void()>& updates, std::function<void(bool)> completion)
{
    if (!m_loaded)
        loadCounts();
    ++m_updateDepth;
    if (updates)
        updates();
    if (--m_updateDepth == 0)
        applyUpdates();
    if (completion)
        dsp::performAfter({}, [completion = std::move(completion)] { completion(true); });
}

void UICollectionView::insertItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths)
{
    for (const auto& path : paths)
        m_pending.inserts.push_back(keyOf(path.get()));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::deleteItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths)
{
    for (const auto& path : paths)
        m_pending.deletes.push_back(keyOf(path.get()));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths)
{
    for (const auto& path : paths)
        m_pending.reloads.push_back(keyOf(path.get()));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::insertSections(const std::vector<long>& sections)
{
    m_pending.insertedSections.insert(m_pending.insertedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::deleteSections(const std::vector<long>& sections)
{
    m_pending.deletedSections.insert(m_pending.deletedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::reloadSections(const std::vector<long>& sections)
{
    m_pending.reloadedSections.insert(m_pending.reloadedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UICollectionView::applyUpdates()
{
    UIListUpdate update = std::move(m_pending);
    m_pending = {};
    if (!m_loaded || update.empty()) {
        if (!m_loaded)
            loadCounts();
        m_layout->invalidateLayout();
        layoutIfNeeded();
        return;
    }
    std::vector<long> before = m_counts;
    loadCounts();
    update.resolve(before, m_counts, "item", "collection view");
    follow(update, m_visible, m_selected,
        [this](Key key, const rt::Ref<UICollectionViewCell>& cell) { recycleCell(key, cell); });
    for (auto& [key, view] : m_supplementary)
        recycleSupplementary(key, view);
    m_supplementary.clear();
    m_layout->invalidateLayout();
    layoutIfNeeded();
}

// MARK: Bindings

namespace {
rt::Ref<UICollectionView> initWithFrameLayout(
    UICollectionView* self, CGRect frame, rt::Ref<UICollectionViewLayout> layout)
{
    return self->initWithFrameLayout(frame, layout);
}
void registerSupplementary(
    UICollectionView* self, rt::Class* cls, const std::string& kind, const std::string& identifier)
{
    self->registerClassForSupplementaryView(cls, kind, identifier);
}
void batch(UICollectionView* self, const rt::Ref<rt::Block>& updates, const rt::Ref<rt::Block>& completion)
{
    self->performBatchUpdates(
        [updates] {
            if (updates)
                updates->call<void>();
        },
        [completion](bool finished) {
            if (completion)
                completion->call<void>(finished);
        });
}
} // namespace

RT_IMPLEMENT(UICollectionReusableView)
{
    cls.method<&UICollectionReusableView::reuseIdentifier>("reuseIdentifier");
    cls.method<&UICollectionReusableView::prepareForReuse>("prepareForReuse");
}

RT_IMPLEMENT(UICollectionViewCell)
{
    cls.method<&UICollectionViewCell::contentView>("contentView");
    cls.property<&UICollectionViewCell::backgroundView, &UICollectionViewCell::setBackgroundView>(
        "backgroundView");
    cls.property<&UICollectionViewCell::selectedBackgroundView,
        &UICollectionViewCell::setSelectedBackgroundView>("selectedBackgroundView");
    cls.property<&UICollectionViewCell::isSelected, &UICollectionViewCell::setSelected>(
        "selected", rt::Ownership::Assign, "isSelected");
    cls.property<&UICollectionViewCell::isHighlighted, &UICollectionViewCell::setHighlighted>(
        "highlighted", rt::Ownership::Assign, "isHighlighted");
}

RT_IMPLEMENT(UICollectionView)
{
    cls.method<&initWithFrameLayout>("initWithFrame:collectionViewLayout:");
    cls.property<&UICollectionView::collectionViewLayout, &UICollectionView::setCollectionViewLayout>(
        "collectionViewLayout");
    cls.method<&UICollectionView::setCollectionViewLayoutAnimated>("setCollectionViewLayout:animated:");
    cls.property<&UICollectionView::dataSource, &UICollectionView::setDataSource>(
        "dataSource", rt::Ownership::Weak);
    cls.property<&UICollectionView::backgroundView, &UICollectionView::setBackgroundView>("backgroundView");
    cls.property<&UICollectionView::isPrefetchingEnabled, &UICollectionView::setPrefetchingEnabled>(
        "prefetchingEnabled", rt::Ownership::Assign, "isPrefetchingEnabled");
    cls.method<&UICollectionView::registerClassForCell>("registerClass:forCellWithReuseIdentifier:");
    cls.method<&registerSupplementary>("registerClass:forSupplementaryViewOfKind:withReuseIdentifier:");
    cls.method<&UICollectionView::dequeueReusableCellWithReuseIdentifier>(
        "dequeueReusableCellWithReuseIdentifier:forIndexPath:");
    cls.method<&UICollectionView::dequeueReusableSupplementaryViewOfKind>(
        "dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:");
    cls.method<&UICollectionView::reloadData>("reloadData");
    cls.method<&UICollectionView::numberOfSections>("numberOfSections");
    cls.method<&UICollectionView::numberOfItemsInSection>("numberOfItemsInSection:");
    cls.method<&UICollectionView::cellForItemAtIndexPath>("cellForItemAtIndexPath:");
    cls.method<&UICollectionView::indexPathForCell>("indexPathForCell:");
    cls.method<&UICollectionView::visibleCells>("visibleCells");
    cls.method<&UICollectionView::indexPathsForVisibleItems>("indexPathsForVisibleItems");
    cls.method<&UICollectionView::indexPathForItemAtPoint>("indexPathForItemAtPoint:");
    cls.method<&UICollectionView::layoutAttributesForItemAtIndexPath>("layoutAttributesForItemAtIndexPath:");
    cls.method<&UICollectionView::scrollToItemAtIndexPath>(
        "scrollToItemAtIndexPath:atScrollPosition:animated:");
    cls.property<&UICollectionView::allowsSelection, &UICollectionView::setAllowsSelection>(
        "allowsSelection");
    cls.property<&UICollectionView::allowsMultipleSelection, &UICollectionView::setAllowsMultipleSelection>(
        "allowsMultipleSelection");
    cls.method<&UICollectionView::selectItemAtIndexPath>("selectItemAtIndexPath:animated:scrollPosition:");
    cls.method<&UICollectionView::deselectItemAtIndexPath>("deselectItemAtIndexPath:animated:");
    cls.method<&UICollectionView::indexPathsForSelectedItems>("indexPathsForSelectedItems");
    cls.method<&batch>("performBatchUpdates:completion:");
    cls.method<&UICollectionView::insertItemsAtIndexPaths>("insertItemsAtIndexPaths:");
    cls.method<&UICollectionView::deleteItemsAtIndexPaths>("deleteItemsAtIndexPaths:");
    cls.method<&UICollectionView::reloadItemsAtIndexPaths>("reloadItemsAtIndexPaths:");
}
