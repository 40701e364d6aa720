#include "platform/kivbase/PGNativeImageSliderView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSliderMaxZoom = 3;
constexpr double kSliderFade = 0.3;
} // namespace

PGNativeImageSliderView::PGNativeImageSliderView()
    : m_pager { rt::make<UIScrollView>() }
    , m_dots { rt::make<UIPageControl>() }
    , m_number { rt::make<UILabel>() }
{
    m_pager->setPagingEnabled(true);
    m_pager->setShowsHorizontalScrollIndicator(false);
    m_pager->setAccessibilityIdentifier("PGNativeImageSliderPager");
    addSubview(m_pager);
    m_dots->setHidesForSinglePage(true);
    addSubview(m_dots);
    m_number->setTextColor(UIColor::whiteColor());
    m_number->setFont(UIFont::systemFontOfSize(15));
    m_number->setTextAlignment(NSTextAlignmentCenter);
    addSubview(m_number);
    setClipsToBounds(true);
}

rt::Ref<PGNativeImageSliderView> PGNativeImageSliderView::initWithOptions(const NSDictionary* options)
{
    QNDNView::initWithOptions(options);
    auto self = rt::Ref<PGNativeImageSliderView>(this);
    m_pager->setDelegate(self);
    auto press = rt::make<UILongPressGestureRecognizer>();
    press->initWithTarget(self, rt::sel("_longPressed:"));
    m_pager->addGestureRecognizer(press);
    if (!options)
        return self;
    if (auto loop = rt::dynamicCast<NSNumber>(options->objectForKey("loop")))
        m_loop = loop->boolValue();
    if (auto indicator = rt::dynamicCast<NSNumber>(options->objectForKey("indicator"))) {
        long value = indicator->longValue();
        m_indicator = value >= 0 && value <= 2 ? value : 1;
    }
    auto base = rt::dynamicCast<NSString>(options->objectForKey("baseURL"));
    rt::Ref<NSURL> baseURL = base && !base->utf8().empty() ? NSURL::URLWithString(base->utf8()) : nullptr;
    setContentImages(rt::dynamicCast<NSArray>(options->objectForKey("images")), baseURL, false);
    if (auto current = rt::dynamicCast<NSNumber>(options->objectForKey("current"))) {
        double value = current->doubleValue();
        long index = std::isfinite(value) ? static_cast<long>(std::clamp(value, -1e9, 1e9)) : 0;
        m_current = m_items.empty() ? 0 : std::clamp(index, 0L, imageCount() - 1);
    }
    updateIndicator();
    return self;
}

rt::Ref<QNDCoreAppContext> PGNativeImageSliderView::appContext() const
{
    if (auto plugin = rt::dynamicCast<PGPlugin>(m_context.lock()))
        return plugin->appContext();
    return rt::dynamicCast<QNDCoreAppContext>(m_context.lock());
}

void PGNativeImageSliderView::setZoomable(bool zoomable)
{
    m_zoomable = zoomable;
    for (auto& item : m_items) {
        item.page->setMaximumZoomScale(zoomable ? kSliderMaxZoom : 1);
        if (!zoomable)
            item.page->setZoomScale(1);
    }
}

void PGNativeImageSliderView::setContentImages(
    const rt::Ref<NSArray>& images, const rt::Ref<NSURL>& baseURL, bool append)
{
    if (!append) {
        for (auto& item : m_items)
            item.page->removeFromSuperview();
        m_items.clear();
        m_current = 0;
    }
    auto app = appContext();
    if (images) {
        for (const auto& element : *images) {
            auto entry = rt::dynamicCast<NSDictionary>(element);
            auto src = entry ? rt::dynamicCast<NSString>(entry->objectForKey("src")) : nullptr;
            Item item;
            item.src = src ? src->utf8() : std::string();
            if ((!item.src.empty() && item.src.find("://") == std::string::npos)
                || item.src.starts_with("file://")) {
                // The picture shown is the file a link there leads to: it must lie in the places too.
                auto path = PTPathUtil::h5Path2SysPath(item.src, baseURL.get(), app.get());
                if (path && PTPathUtil::allowsReadPath(*path, app.get()))
                    item.path = *path;
            }
            makePage(item);
            m_items.push_back(std::move(item));
        }
    }
    updateIndicator();
    setNeedsLayout();
}

void PGNativeImageSliderView::makePage(Item& item)
{
    item.page = rt::make<UIScrollView>();
    item.page->setDelegate(rt::Ref<PGNativeImageSliderView>(this));
    item.page->setMinimumZoomScale(1);
    item.page->setMaximumZoomScale(m_zoomable ? kSliderMaxZoom : 1);
    item.page->setShowsHorizontalScrollIndicator(false);
    item.image = rt::make<UIImageView>();
    item.image->setContentMode(UIViewContentModeScaleAspectFit);
    if (!item.path.empty())
        item.image->setImage(UIImage::imageWithContentsOfFile(item.path));
    item.image->setAccessibilityLabel(item.src);
    item.page->addSubview(item.image);
    m_pager->addSubview(item.page);
}

void PGNativeImageSliderView::layoutSubviews()
{
    QNDNView::layoutSubviews();
    CGRect b = bounds();
    m_pager->setFrame(b);
    double width = b.size.width;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        item.page->setFrame({ { width * static_cast<double>(i), 0 }, b.size });
        if (item.page->zoomScale() == 1) {
            item.image->setFrame({ {}, b.size });
            item.page->setContentSize(b.size);
        }
    }
    m_pager->setContentSize({ width * static_cast<double>(m_items.size()), b.size.height });
    m_pager->setContentOffset({ width * static_cast<double>(m_current), 0 });
    double bottom = b.size.height - 40;
    m_dots->setFrame({ { 0, bottom }, { b.size.width, 20 } });
    m_number->setFrame({ { 0, bottom }, { b.size.width, 20 } });
}

void PGNativeImageSliderView::setCurrentImageIndex(long index)
{
    long count = imageCount();
    if (count == 0)
        return;
    if (m_loop)
        index = ((index % count) + count) % count;
    else
        index = std::clamp(index, 0L, count - 1);
    m_current = index;
    m_pager->setContentOffset({ m_pager->bounds().size.width * static_cast<double>(index), 0 });
    updateIndicator();
}

std::string PGNativeImageSliderView::sourceAt(long index) const
{
    return index >= 0 && index < imageCount() ? m_items[static_cast<size_t>(index)].src : std::string();
}

std::string PGNativeImageSliderView::pathAt(long index) const
{
    return index >= 0 && index < imageCount() ? m_items[static_cast<size_t>(index)].path : std::string();
}

rt::Ref<UIScrollView> PGNativeImageSliderView::pageAt(long index) const
{
    return index >= 0 && index < imageCount() ? m_items[static_cast<size_t>(index)].page : nullptr;
}

void PGNativeImageSliderView::updateIndicator()
{
    long count = imageCount();
    m_dots->setNumberOfPages(count);
    m_dots->setCurrentPage(m_current);
    m_dots->setHidden(m_indicator != 1);
    m_number->setHidden(m_indicator != 2 || count == 0);
    m_number->setText(count ? std::to_string(m_current + 1) + "/" + std::to_string(count) : std::string());
}

std::string PGNativeImageSliderView::indicatorText() const
{
    if (m_indicator == 2)
        return m_number->text();
    if (m_indicator == 1 && imageCount() > 0)
        return std::to_string(m_dots->currentPage() + 1) + " of " + std::to_string(imageCount());
    return {};
}

rt::Ref<UIView> PGNativeImageSliderView::viewForZoomingInScrollView(UIScrollView* scroll)
{
    for (auto& item : m_items) {
        if (item.page.get() == scroll)
            return m_zoomable ? rt::Ref<UIView>(item.image) : nullptr;
    }
    return nullptr;
}

void PGNativeImageSliderView::scrollViewDidScroll(UIScrollView* scroll)
{
    if (scroll != m_pager.get() || imageCount() == 0)
        return;
    double width = m_pager->bounds().size.width;
    if (width <= 0)
        return;
    long page = static_cast<long>(std::lround(m_pager->contentOffset().x / width));
    page = std::clamp(page, 0L, imageCount() - 1);
    if (page != m_current) {
        m_current = page;
        updateIndicator();
    }
}

void PGNativeImageSliderView::scrollViewDidEndDecelerating(UIScrollView* scroll)
{
    scrollViewDidScroll(scroll);
}

void PGNativeImageSliderView::longPressed(UIGestureRecognizer* press)
{
    if (!press || press->state() != UIGestureRecognizerStateBegan || imageCount() == 0)
        return;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    auto url = NSString::string(sourceAt(m_current));
    auto path = NSString::string(pathAt(m_current));
    if (rt::respondsTo(delegate, rt::sel("sliderView:longPressForIndex:url:path:")))
        rt::send<void>(delegate, rt::sel("sliderView:longPressForIndex:url:path:"),
            rt::Ref<PGNativeImageSliderView>(this), m_current, url, path);
    else if (rt::respondsTo(delegate, rt::sel("longPressForIndex:url:path:")))
        rt::send<void>(delegate, rt::sel("longPressForIndex:url:path:"), m_current, url, path);
}

void PGNativeImageSliderView::exitBroswerMode()
{
    if (m_exiting)
        return;
    m_exiting = true;
    rt::Ref<PGNativeImageSliderView> self(this);
    UIView::animateWithDuration(
        kSliderFade, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

RT_IMPLEMENT(PGNativeImageSliderView)
{
    cls.method<&PGNativeImageSliderView::initWithOptions>("initWithOptions:");
    cls.method<&PGNativeImageSliderView::setDelegate>("setDelegate:");
    cls.method<&PGNativeImageSliderView::setContext>("setContext:");
    cls.method<&PGNativeImageSliderView::setPreviewMode>("setPreviewMode:");
    cls.method<&PGNativeImageSliderView::setZoomable>("setZoomable:");
    cls.method<&PGNativeImageSliderView::setContentImages>("setContentImages:BaseURL:appendNode:");
    cls.method<&PGNativeImageSliderView::currentImageIndex>("currentImageIndex");
    cls.method<&PGNativeImageSliderView::exitBroswerMode>("exitBroswerMode");
    cls.method<&PGNativeImageSliderView::viewForZoomingInScrollView>("viewForZoomingInScrollView:");
    cls.method<&PGNativeImageSliderView::scrollViewDidScroll>("scrollViewDidScroll:");
    cls.method<&PGNativeImageSliderView::scrollViewDidEndDecelerating>("scrollViewDidEndDecelerating:");
    cls.method<&PGNativeImageSliderView::longPressed>("_longPressed:");
}
