#include "editor/unopened/stickers/JRStickerDisplayView.h"

#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/JRTitleCollectionViewCell.h"

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

rt::Ref<NSArray> stickersFromSources(const rt::Id& sources)
{
    std::vector<rt::Id> stickers;
    if (auto list = rt::dynamicCast<NSArray>(sources)) {
        stickers.reserve(list->count());
        for (const auto& source : *list)
            stickers.push_back(JRStickerContent::stickerContentWithContent(source));
    }
    return rt::make<NSArray>(std::move(stickers));
}

rt::Ref<NSArray> stickersFromDictionaries(const rt::Id& dictionaries)
{
    std::vector<rt::Id> stickers;
    if (auto list = rt::dynamicCast<NSArray>(dictionaries)) {
        stickers.reserve(list->count());
        for (const auto& dictionary : *list)
            stickers.push_back(rt::make<JRStickerContent>()->initWithDictionary(
                rt::dynamicCast<NSDictionary>(dictionary).get()));
    }
    return rt::make<NSArray>(std::move(stickers));
}

} // namespace

JRStickerDisplayView::JRStickerDisplayView()
    : JRStickerDisplayView(CGRectZero)
{
}

JRStickerDisplayView::JRStickerDisplayView(CGRect frame)
    : UIView(frame)
{
    setBackgroundColor(UIColor::blackColor());
}

JRStickerDisplayView::~JRStickerDisplayView()
{
    // The collections hold us weakly; a page cell or a pending scroll must not find us half gone.
    for (const auto& list : { m_collectionView.lock(), m_titleCollectionView.lock() }) {
        if (!list)
            continue;
        list->setDelegate(nullptr);
        list->setDataSource(nullptr);
    }
}

rt::Ref<JRStickerDisplayView> JRStickerDisplayView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<JRStickerDisplayView>(this);
}

void JRStickerDisplayView::setTitles(const rt::Ref<NSArray>& titles, const rt::Ref<NSArray>& contents)
{
    m_titles.clear();
    if (titles) {
        for (const auto& title : *titles)
            m_titles.push_back(rt::make<JRCollectionViewTitleModel>(rt::dynamicCast<NSString>(title)));
    }
    m_selectTitleMoel = m_titles.empty() ? nullptr : m_titles.front();
    m_contents.clear();
    if (contents) {
        for (const auto& page : *contents)
            m_contents.push_back(stickersFromSources(page));
    }
    if (!m_titles.empty())
        _initSubViews();
}

void JRStickerDisplayView::setCacheData(const rt::Id& cache)
{
    auto values = rt::dynamicCast<NSDictionary>(cache);
    if (!values)
        return;
    m_titles.clear();
    if (auto titles = rt::dynamicCast<NSArray>(values->objectForKey(kJRLocalTitleKey))) {
        for (const auto& title : *titles)
            m_titles.push_back(rt::make<JRCollectionViewTitleModel>()->initWithDictionary(title));
    }
    m_selectTitleMoel = m_titles.empty() ? nullptr : m_titles.front();
    m_contents.clear();
    if (auto pages = rt::dynamicCast<NSArray>(values->objectForKey(kJRLocalContentKey))) {
        for (const auto& page : *pages)
            m_contents.push_back(stickersFromDictionaries(page));
    }
    if (!m_titles.empty())
        _initSubViews();
}

rt::Ref<NSDictionary> JRStickerDisplayView::cacheData()
{
    std::vector<rt::Id> pages;
    for (const auto& page : m_contents) {
        std::vector<rt::Id> stickers;
        for (const auto& each : *page) {
            if (auto sticker = rt::dynamicCast<JRStickerContent>(each))
                stickers.push_back(sticker->dictionary());
        }
        pages.push_back(rt::make<NSArray>(std::move(stickers)));
    }
    std::vector<rt::Id> titles;
    for (const auto& title : m_titles)
        titles.push_back(title->dictionary());
    auto cache = NSMutableDictionary::dictionary();
    cache->setObject(rt::make<NSArray>(std::move(titles)), kJRLocalTitleKey);
    cache->setObject(rt::make<NSArray>(std::move(pages)), kJRLocalContentKey);
    return cache;
}

void JRStickerDisplayView::didSelectData(
    const rt::Ref<NSData>& data, const rt::Ref<UIImage>& image, long index)
{
    rt::Ref<JRStickerDisplayView> self(this);
    const size_t page = selectedIndex();
    m_selectIndexPath = NSIndexPath::indexPathForItem(index, page == SIZE_MAX ? 0 : long(page));
    if (m_didSelectBlock) {
        // The block may replace itself; the one called lives until it returns.
        auto block = m_didSelectBlock;
        block(data, image);
    }
    m_selectIndexPath = nullptr;
}

rt::Ref<UIColor> JRStickerDisplayView::selectTitleColor() const
{
    return JRConfigTool::shareInstance()->selectTitleColor();
}
void JRStickerDisplayView::setSelectTitleColor(const rt::Ref<UIColor>& color)
{
    JRConfigTool::shareInstance()->setSelectTitleColor(color);
}
rt::Ref<UIColor> JRStickerDisplayView::normalTitleColor() const
{
    return JRConfigTool::shareInstance()->normalTitleColor();
}
void JRStickerDisplayView::setNormalTitleColor(const rt::Ref<UIColor>& color)
{
    JRConfigTool::shareInstance()->setNormalTitleColor(color);
}
CGSize JRStickerDisplayView::itemSize() const
{
    return JRConfigTool::shareInstance()->itemSize();
}
void JRStickerDisplayView::setItemSize(CGSize size)
{
    JRConfigTool::shareInstance()->setItemSize(size);
}
double JRStickerDisplayView::itemMargin() const
{
    return JRConfigTool::shareInstance()->itemMargin();
}
void JRStickerDisplayView::setItemMargin(double margin)
{
    JRConfigTool::shareInstance()->setItemMargin(margin);
}
rt::Ref<UIImage> JRStickerDisplayView::normalImage() const
{
    return JRConfigTool::shareInstance()->normalImage();
}
void JRStickerDisplayView::setNormalImage(const rt::Ref<UIImage>& image)
{
    JRConfigTool::shareInstance()->setNormalImage(image);
}
rt::Ref<UIImage> JRStickerDisplayView::failureImage() const
{
    return JRConfigTool::shareInstance()->failureImage();
}
void JRStickerDisplayView::setFailureImage(const rt::Ref<UIImage>& image)
{
    JRConfigTool::shareInstance()->setFailureImage(image);
}

void JRStickerDisplayView::_initSubViews()
{
    const double width = bounds().size.width;
    const double titleHeight = m_titles.empty() ? 0 : m_titles.front()->size().height;

    auto titleLayout = rt::make<UICollectionViewFlowLayout>();
    titleLayout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    titleLayout->setMinimumInteritemSpacing(15);
    titleLayout->setSectionInset({ 15, 15, 15, 15 });
    auto titleBar = rt::make<UICollectionView>(CGRect { { 0, 0 }, { width, titleHeight + 30 } }, titleLayout);
    titleBar->setShowsHorizontalScrollIndicator(false);
    titleBar->setShowsVerticalScrollIndicator(false);
    titleBar->setBackgroundColor(UIColor::clearColor());
    titleBar->setDataSource(rt::Id(this));
    titleBar->setDelegate(rt::Id(this));
    addSubview(titleBar);
    m_titleCollectionView = titleBar;
    titleBar->registerClassForCell(
        JRTitleCollectionViewCell::staticClass(), JRTitleCollectionViewCell::identifier());

    auto line = rt::make<UIView>(CGRect { { 0, 0 }, { titleBar->frame().size.width, 0.3 } });
    line->setBackgroundColor(UIColor::colorWithWhite(1.0, 0.8));
    addSubview(line);
    m_lineView = line;

    m_pageLayout = rt::make<UICollectionViewFlowLayout>();
    m_pageLayout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    m_pageLayout->setMinimumLineSpacing(0);
    m_pageLayout->setMinimumInteritemSpacing(0);
    auto pages = rt::make<UICollectionView>(CGRectZero, m_pageLayout);
    pages->setDataSource(rt::Id(this));
    pages->setDelegate(rt::Id(this));
    pages->setPagingEnabled(true);
    pages->setShowsHorizontalScrollIndicator(false);
    pages->setShowsVerticalScrollIndicator(false);
    pages->setBackgroundColor(UIColor::clearColor());
    pages->setPrefetchingEnabled(false);
    addSubview(pages);
    m_collectionView = pages;
    pages->registerClassForCell(JRCollectionViewCell::staticClass(), JRCollectionViewCell::identifier());
}

void JRStickerDisplayView::layoutSubviews()
{
    UIView::layoutSubviews();
    _customLayoutSubviews();
}

void JRStickerDisplayView::_customLayoutSubviews()
{
    m_stopAnimation = true;
    const size_t current = selectedIndex();
    auto titleBar = m_titleCollectionView.lock();
    auto line = m_lineView.lock();
    auto pages = m_collectionView.lock();
    if (!titleBar || !line || !pages || !m_pageLayout)
        return;
    const double width = bounds().size.width;

    CGRect titleFrame = titleBar->frame();
    titleFrame.size.width = width;
    titleBar->setFrame(titleFrame);
    titleBar->collectionViewLayout()->invalidateLayout();

    CGRect lineFrame = line->frame();
    lineFrame.origin.y = CGRectGetMaxY(titleFrame);
    lineFrame.size.width = titleFrame.size.width;
    line->setFrame(lineFrame);

    CGRect pageFrame = pages->frame();
    if (CGRectEqualToRect(pageFrame, CGRectZero))
        pageFrame.origin = { 0, CGRectGetMaxY(lineFrame) };
    // A view shorter than its title bar has no room for pages; a negative height is none.
    pageFrame.size = { width, std::max(0.0, bounds().size.height - CGRectGetMaxY(lineFrame)) };
    m_pageLayout->setItemSize(pageFrame.size);
    pages->setFrame(pageFrame);
    pages->setCollectionViewLayout(m_pageLayout);

    pages->setContentSize({ pageFrame.size.width * double(m_titles.size()), 0 });
    m_pageLayout->invalidateLayout();
    if (!m_titles.empty())
        pages->setContentOffset({ pageFrame.size.width * double(current == SIZE_MAX ? 0 : current), 0 });
}

void JRStickerDisplayView::_changeTitle(const rt::Ref<JRCollectionViewTitleModel>& model)
{
    if (!model || model == m_selectTitleMoel)
        return;
    m_stopAnimation = true;
    const size_t previous = selectedIndex();
    m_selectTitleMoel = model;
    const size_t next = selectedIndex();
    auto titleBar = m_titleCollectionView.lock();
    if (!titleBar)
        return;
    std::vector<rt::Ref<NSIndexPath>> paths;
    for (size_t index : { previous, next }) {
        if (index != SIZE_MAX)
            paths.push_back(NSIndexPath::indexPathForItem(long(index), 0));
    }
    titleBar->reloadItemsAtIndexPaths(paths);
}

void JRStickerDisplayView::_changeTitleAnimotionProgress(double progress)
{
    const size_t current = selectedIndex();
    if (current == SIZE_MAX || !(progress == progress))
        return;
    const long neighbour = progress < 0 ? long(current) - 1 : long(current) + 1;
    if (neighbour < 0 || size_t(neighbour) >= m_titles.size())
        return;
    auto titleBar = m_titleCollectionView.lock();
    if (!titleBar)
        return;
    auto from = rt::dynamicCast<JRTitleCollectionViewCell>(
        titleBar->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(long(current), 0)));
    auto to = rt::dynamicCast<JRTitleCollectionViewCell>(
        titleBar->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(neighbour, 0)));
    if (from)
        from->showAnimationOfProgress(progress, false);
    if (to)
        to->showAnimationOfProgress(progress, true);
}

long JRStickerDisplayView::collectionViewNumberOfItemsInSection(UICollectionView*, long)
{
    return long(m_titles.size());
}

rt::Ref<UICollectionViewCell> JRStickerDisplayView::collectionViewCellForItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    const long row = indexPath ? indexPath->item() : -1;
    if (view == m_collectionView.lock().get()) {
        auto cell
            = view->dequeueReusableCellWithReuseIdentifier(JRCollectionViewCell::identifier(), indexPath);
        auto page = rt::dynamicCast<JRCollectionViewCell>(cell);
        if (page) {
            page->setDelegate(rt::Id(this));
            page->setBackgroundColor(UIColor::clearColor());
            page->setCellData(
                row >= 0 && size_t(row) < m_contents.size() ? rt::Id(m_contents[size_t(row)]) : nullptr);
        }
        return cell;
    }
    auto cell
        = view->dequeueReusableCellWithReuseIdentifier(JRTitleCollectionViewCell::identifier(), indexPath);
    if (auto title = rt::dynamicCast<JRTitleCollectionViewCell>(cell)) {
        auto model = row >= 0 && size_t(row) < m_titles.size() ? m_titles[size_t(row)] : nullptr;
        title->setCellData(model);
        title->setBackgroundColor(UIColor::clearColor());
        title->showAnimationOfProgress(1.0, false);
        if (model && model == m_selectTitleMoel)
            title->showAnimationOfProgress(1.0, true);
    }
    return cell;
}

CGSize JRStickerDisplayView::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView* view, UICollectionViewLayout*, const rt::Ref<NSIndexPath>& indexPath)
{
    if (view == m_collectionView.lock().get())
        return m_pageLayout ? m_pageLayout->itemSize() : CGSizeZero;
    const long row = indexPath ? indexPath->item() : -1;
    if (row < 0 || size_t(row) >= m_titles.size())
        return CGSizeZero;
    CGSize size = m_titles[size_t(row)]->size();
    return { size.width + 20, size.height };
}

void JRStickerDisplayView::collectionViewDidSelectItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    if (!indexPath || view != m_titleCollectionView.lock().get())
        return;
    rt::Ref<JRStickerDisplayView> self(this);
    const long row = indexPath->item();
    if (row < 0 || size_t(row) >= m_titles.size())
        return;
    _changeTitle(m_titles[size_t(row)]);
    if (auto pages = m_collectionView.lock())
        pages->scrollToItemAtIndexPath(indexPath, UICollectionViewScrollPositionNone, false);
}

void JRStickerDisplayView::scrollViewDidScroll(UIScrollView* view)
{
    auto pages = m_collectionView.lock();
    if (m_stopAnimation || !pages || view != pages.get())
        return;
    const size_t current = selectedIndex();
    if (current == SIZE_MAX)
        return;
    const double width = pages->bounds().size.width;
    const double offset = pages->contentOffset().x;
    if (!(width > 0))
        return;
    auto entry = NSIndexPath::indexPathForItem(long(current), 0);
    _changeTitleAnimotionProgress(offset / width - double(current));
    m_selectTitleMoel = m_titles[pageIndexForOffset(offset, width)];

    auto titleBar = m_titleCollectionView.lock();
    if (!titleBar)
        return;
    CGRect cellFrame = CGRectZero;
    if (auto cell = titleBar->cellForItemAtIndexPath(entry))
        cellFrame = cell->convertRectToView(cell->bounds(), this);
    if (!CGRectContainsRect(cellFrame, titleBar->frame()))
        titleBar->scrollToItemAtIndexPath(entry, UICollectionViewScrollPositionNone, false);
}

size_t JRStickerDisplayView::pageIndexForOffset(double offsetX, double pageWidth) const
{
    if (m_titles.empty())
        return 0;
    const double page = offsetX / pageWidth;
    // Past either end (a bounce, or a stale offset after the titles changed) the nearest title.
    if (!(page > 0))
        return 0;
    const double last = double(m_titles.size() - 1);
    return page >= last ? m_titles.size() - 1 : size_t(page);
}

void JRStickerDisplayView::userScrollEvent(UIScrollView* view)
{
    if (view == m_collectionView.lock().get())
        m_stopAnimation = false;
}

void JRStickerDisplayView::scrollViewWillBeginDragging(UIScrollView* view)
{
    userScrollEvent(view);
}

void JRStickerDisplayView::scrollViewDidEndDraggingWillDecelerate(UIScrollView* view, bool)
{
    userScrollEvent(view);
}

void JRStickerDisplayView::scrollViewDidEndDecelerating(UIScrollView* view)
{
    userScrollEvent(view);
}

void JRStickerDisplayView::scrollViewDidEndScrollingAnimation(UIScrollView* view)
{
    userScrollEvent(view);
}

size_t JRStickerDisplayView::selectedIndex() const
{
    for (size_t index = 0; index < m_titles.size(); ++index) {
        if (m_titles[index] == m_selectTitleMoel)
            return index;
    }
    return SIZE_MAX;
}

RT_IMPLEMENT(JRStickerDisplayView)
{
    cls.method<&JRStickerDisplayView::initWithFrame>("initWithFrame:");
    cls.method<&JRStickerDisplayView::setTitles>("setTitles:contents:");
    cls.property<&JRStickerDisplayView::cacheData, &JRStickerDisplayView::setCacheData>(
        "cacheData", rt::Ownership::Strong);
    cls.method<&JRStickerDisplayView::didSelectData>("didSelectData:thumbnailImage:index:");
    cls.property<&JRStickerDisplayView::stopAnimation, &JRStickerDisplayView::setStopAnimation>(
        "stopAnimation");
    cls.property<&JRStickerDisplayView::selectIndexPath>("selectIndexPath", rt::Ownership::Strong);
    cls.property<&JRStickerDisplayView::selectTitleMoel, &JRStickerDisplayView::setSelectTitleMoel>(
        "selectTitleMoel", rt::Ownership::Strong);
    cls.property<&JRStickerDisplayView::collectionView>("collectionView", rt::Ownership::Weak);
    cls.property<&JRStickerDisplayView::titleCollectionView>("titleCollectionView", rt::Ownership::Weak);
    cls.property<&JRStickerDisplayView::lineView>("lineView", rt::Ownership::Weak);
    cls.property<&JRStickerDisplayView::selectTitleColor, &JRStickerDisplayView::setSelectTitleColor>(
        "selectTitleColor", rt::Ownership::Strong);
    cls.property<&JRStickerDisplayView::normalTitleColor, &JRStickerDisplayView::setNormalTitleColor>(
        "normalTitleColor", rt::Ownership::Strong);
    cls.property<&JRStickerDisplayView::itemSize, &JRStickerDisplayView::setItemSize>("itemSize");
    cls.property<&JRStickerDisplayView::itemMargin, &JRStickerDisplayView::setItemMargin>("itemMargin");
    cls.property<&JRStickerDisplayView::normalImage, &JRStickerDisplayView::setNormalImage>(
        "normalImage", rt::Ownership::Strong);
    cls.property<&JRStickerDisplayView::failureImage, &JRStickerDisplayView::setFailureImage>(
        "failureImage", rt::Ownership::Strong);
    cls.method<&JRStickerDisplayView::_initSubViews>("_initSubViews");
    cls.method<&JRStickerDisplayView::_customLayoutSubviews>("_customLayoutSubviews");
    cls.method<&JRStickerDisplayView::_changeTitle>("_changeTitle:");
    cls.method<&JRStickerDisplayView::_changeTitleAnimotionProgress>("_changeTitleAnimotionProgress:");
    cls.method<&JRStickerDisplayView::collectionViewNumberOfItemsInSection>(
        "collectionView:numberOfItemsInSection:");
    cls.method<&JRStickerDisplayView::collectionViewCellForItemAtIndexPath>(
        "collectionView:cellForItemAtIndexPath:");
    cls.method<&JRStickerDisplayView::collectionViewLayoutSizeForItemAtIndexPath>(
        "collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&JRStickerDisplayView::collectionViewDidSelectItemAtIndexPath>(
        "collectionView:didSelectItemAtIndexPath:");
    cls.method<&JRStickerDisplayView::scrollViewDidScroll>("scrollViewDidScroll:");
    cls.method<&JRStickerDisplayView::scrollViewWillBeginDragging>("scrollViewWillBeginDragging:");
    cls.method<&JRStickerDisplayView::scrollViewDidEndDraggingWillDecelerate>(
        "scrollViewDidEndDragging:willDecelerate:");
    cls.method<&JRStickerDisplayView::scrollViewDidEndDecelerating>("scrollViewDidEndDecelerating:");
    cls.method<&JRStickerDisplayView::scrollViewDidEndScrollingAnimation>(
        "scrollViewDidEndScrollingAnimation:");
}
