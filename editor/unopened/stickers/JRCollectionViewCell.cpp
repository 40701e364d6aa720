#include "editor/unopened/stickers/JRCollectionViewCell.h"

#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRImageCollectionViewCell.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <climits>
#include <cmath>

rt::Protocol* JRCollectionViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JRCollectionViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("didSelectData:thumbnailImage:index:"), "v@:@@q", false, true });
        made->addMethod({ rt::sel("didEndReloadData:"), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

namespace {

// The process-wide preview: the panel in the key window, its picture, and the sticker it shows.
struct StickerPreview {
    rt::Ref<UIView> panel;
    rt::Ref<KWMEGifView> imageView;
    rt::Ref<JRStickerContent> sticker;
};

StickerPreview& stickerPreview()
{
    static StickerPreview preview;
    return preview;
}

// A length worked out in double and rounded in 32-bit float to a whole number, halves away from 0.
double previewRounded(double value)
{
    return double(std::round(float(value)));
}

} // namespace

JRCollectionViewCell::JRCollectionViewCell()
{
    contentView()->setBackgroundColor(UIColor::clearColor());
    _initSubView();
}

JRCollectionViewCell::~JRCollectionViewCell()
{
    if (m_collectionView)
        m_collectionView->removeFromSuperview();
    _removeDisplayView();
}

void JRCollectionViewCell::_initSubView()
{
    auto config = JRConfigTool::shareInstance();
    auto grid = rt::make<KWEditCollectionView>(contentView()->bounds());
    grid->setItemSize(config->itemSize());
    grid->setDelegate(rt::Id(this));
    grid->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(grid);
    m_collectionView = grid;
    grid->registerClassForCell(
        JRImageCollectionViewCell::staticClass(), JRImageCollectionViewCell::identifier());

    rt::Weak<JRCollectionViewCell> weak(this);
    grid->callbackCellIdentifier(
        [](const rt::Ref<NSIndexPath>&) { return JRImageCollectionViewCell::identifier(); },
        [](const rt::Ref<NSIndexPath>&, const rt::Id& item, const rt::Ref<UICollectionViewCell>& cell) {
            if (auto itemCell = rt::dynamicCast<JRImageCollectionViewCell>(cell))
                itemCell->setCellData(item);
        },
        [weak](const rt::Ref<NSIndexPath>& indexPath, const rt::Id& item) {
            if (auto self = weak.lock())
                self->select(indexPath, item);
        });

    auto press = rt::make<UILongPressGestureRecognizer>();
    press->addTarget(rt::Id(this), rt::sel("_longpress:"));
    addGestureRecognizer(press);
    setBackgroundColor(UIColor::blackColor());
}

void JRCollectionViewCell::layoutSubviews()
{
    JRBaseCollectionViewCell::layoutSubviews();
    m_collectionView->setFrame(contentView()->bounds());
    m_collectionView->invalidateLayout();
}

double JRCollectionViewCell::gridSpacing(double width, double itemWidth, double margin)
{
    // Columns that fit with a margin each, truncated toward zero; an unusable size fits none.
    double fit = width / (itemWidth + margin);
    int32_t columns = 0;
    if (std::isfinite(fit) && fit > 0)
        columns = fit >= double(INT32_MAX) ? INT32_MAX : int32_t(fit);
    double spacing = (width - itemWidth * columns) / (double(columns) + 1);
    // A size that is no finite number (an item width of NaN or infinity) spaces nothing.
    return std::isfinite(spacing) ? spacing : 0;
}

double JRCollectionViewCell::spacingOf(const rt::Ref<UICollectionView>& view) const
{
    auto config = JRConfigTool::shareInstance();
    double width = view ? view->frame().size.width : 0;
    return gridSpacing(width, config->itemSize().width, config->itemMargin());
}

UIEdgeInsets JRCollectionViewCell::collectionViewLayoutInsetForSectionAtIndex(
    const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>&, long)
{
    double spacing = spacingOf(view);
    return { spacing, spacing, spacing, spacing };
}

double JRCollectionViewCell::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>&, long)
{
    return spacingOf(view);
}

double JRCollectionViewCell::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>&, long)
{
    return spacingOf(view);
}

void JRCollectionViewCell::setCellData(const rt::Id& data)
{
    JRBaseCollectionViewCell::setCellData(data);
    m_collectionView->setDataSources(rt::make<NSArray>());
    if (rt::dynamicCast<NSArray>(data))
        m_collectionView->setDataSources(NSArray::array({ data }));
    rt::Weak<JRCollectionViewCell> weak(this);
    m_collectionView->performBatchUpdates([grid = m_collectionView] { grid->reloadData(); },
        [weak](bool) {
            if (auto self = weak.lock())
                self->showFirstUseGuide();
        });
}

void JRCollectionViewCell::showFirstUseGuide()
{
    auto first = m_collectionView->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!first || !window)
        return;
    CGRect rect = first->convertRectToView(first->bounds(), window.get());
    auto tip = NSBundleKWME::KWME_localizedStringForKey("_KWME_UserGuide_StickerView_DisplayView_LongPress");
    kw_showInView(this, window, std::vector<CGRect> { rect },
        std::vector<std::string> { tip ? tip->utf8() : std::string() });
}

void JRCollectionViewCell::prepareForReuse()
{
    JRBaseCollectionViewCell::prepareForReuse();
    m_collectionView->setDataSources(rt::make<NSArray>());
    m_collectionView->reloadData();
}

rt::Ref<JRImageCollectionViewCell> JRCollectionViewCell::itemCellAt(
    const rt::Ref<NSIndexPath>& indexPath) const
{
    if (!indexPath)
        return nullptr;
    return rt::dynamicCast<JRImageCollectionViewCell>(m_collectionView->cellForItemAtIndexPath(indexPath));
}

void JRCollectionViewCell::select(const rt::Ref<NSIndexPath>& indexPath, const rt::Id& item)
{
    auto tapped = rt::dynamicCast<JRStickerContent>(item);
    auto itemCell = itemCellAt(indexPath);
    auto shown = itemCell ? itemCell->sticker() : nullptr;
    if (!tapped || !shown)
        return;
    if (tapped->state() == JRStickerContentStateReady) {
        static const rt::SEL selected = rt::sel("didSelectData:thumbnailImage:index:");
        if (!rt::respondsTo(delegate(), selected))
            return;
        rt::Weak<JRCollectionViewCell> weak(this);
        int64_t row = indexPath->row();
        shown->jr_getImageAndData([weak, row](rt::Ref<NSData> data, rt::Ref<UIImage> image) {
            auto self = weak.lock();
            auto target = self ? self->delegate() : nullptr;
            if (target && rt::respondsTo(target, selected))
                rt::send<void>(target, selected, data, image, row);
        });
    } else if (tapped->state() == JRStickerContentStateFailed) {
        // The cell fetches again only a remote sticker; any other failed one stays as it is.
        itemCell->resetForDownloadFail();
    }
}

void JRCollectionViewCell::highlight(const rt::Ref<NSIndexPath>& indexPath, bool on) const
{
    if (auto itemCell = itemCellAt(indexPath))
        itemCell->showMaskLayer(on);
}

void JRCollectionViewCell::_longpress(const rt::Ref<UILongPressGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    CGPoint inCell = recognizer->locationInView(this);
    CGPoint point = convertPointToView(inCell, m_collectionView.get());
    CGPoint offset = m_collectionView->contentOffset();
    point.x += offset.x;
    point.y += offset.y;
    auto under = m_collectionView->indexPathForItemAtPoint(point);

    switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
        m_longPressIndexPath = under;
        highlight(under, true);
        _showDisplayView(itemCellAt(under));
        break;
    case UIGestureRecognizerStateChanged:
        if (under && (!m_longPressIndexPath || under->row() != m_longPressIndexPath->row())) {
            highlight(m_longPressIndexPath, false);
            m_longPressIndexPath = under;
            highlight(under, true);
            _showDisplayView(itemCellAt(under));
        } else if (!under && m_longPressIndexPath) {
            _removeDisplayView();
            highlight(m_longPressIndexPath, false);
            m_longPressIndexPath = nullptr;
        } else if (!under) {
            _showDisplayView(nullptr);
        }
        break;
    default:
        _removeDisplayView();
        if (m_longPressIndexPath) {
            highlight(m_longPressIndexPath, false);
            m_longPressIndexPath = nullptr;
        }
        break;
    }
}

std::optional<CGRect> JRCollectionViewCell::previewFrame(
    CGRect itemRect, CGSize imageSize, CGSize windowSize, CGPoint panelOrigin, double margin)
{
    CGRect r = CGRectInset(itemRect, -margin / 2, -margin / 2);
    CGRect box = CGRectInset(
        CGRect { panelOrigin, { 2 * r.size.width, 2 * r.size.height } }, kPreviewPadding, kPreviewPadding);
    double iw = imageSize.width;
    double ih = imageSize.height;
    // A picture of no area has no scale: no preview at all.
    if (!(iw > 0) || !(ih > 0) || !std::isfinite(iw) || !std::isfinite(ih))
        return std::nullopt;
    double k = iw > ih ? box.size.height / ih : box.size.width / iw;
    double w = previewRounded(iw * k);
    double h = previewRounded(ih * k);
    double top = CGRectGetMinY(r);
    if (w > windowSize.width - 2 * kPreviewPadding) {
        double f = (windowSize.width - 2 * kPreviewPadding) / w;
        w = previewRounded(w * f);
        h = previewRounded(h * f);
    } else if (h > top - 2 * kPreviewPadding - 2 * margin) {
        // Shrunk to fit above the sticker; with no room above at all it keeps its size and goes
        // below instead (a scale of zero or less would turn the panel inside out).
        double f = (top - 2 * margin - 4 * kPreviewPadding) / h;
        if (f > 0) {
            w = previewRounded(w * f);
            h = previewRounded(h * f);
        }
    }
    double panelWidth = w + 2 * kPreviewPadding;
    double panelHeight = h + 2 * kPreviewPadding;
    double x = CGRectGetMidX(r) - panelWidth / 2;
    double y = top - margin - panelHeight;
    if (x + panelWidth > windowSize.width)
        x -= x + panelWidth - windowSize.width;
    if (y < 0) {
        y = CGRectGetMaxY(r) + margin;
        if (y + panelHeight > windowSize.height)
            y = top - margin - panelHeight;
    }
    if (x < 0)
        x = 0;
    if (!(panelWidth > 0) || !(panelHeight > 0) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return CGRect { { x, y }, { panelWidth, panelHeight } };
}

void JRCollectionViewCell::_showDisplayView(const rt::Ref<JRImageCollectionViewCell>& cell)
{
    auto& preview = stickerPreview();
    auto hide = [&preview] {
        if (preview.panel)
            preview.panel->setHidden(true);
    };
    if (!cell) {
        hide();
        return;
    }
    auto sticker = cell->sticker();
    preview.sticker = sticker;
    if (!sticker || sticker->state() == JRStickerContentStateFailed) {
        hide();
        return;
    }
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) {
        hide();
        return;
    }
    double margin = JRConfigTool::shareInstance()->itemMargin();
    CGRect itemRect = cell->superview() ? cell->superview()->convertRectToView(cell->frame(), window.get())
                                        : cell->frame();
    if (!preview.panel) {
        auto panel = rt::make<UIView>(CGRectZero);
        panel->setBackgroundColor(UIColor::whiteColor());
        panel->setHidden(true);
        window->addSubview(panel);
        window->bringSubviewToFront(panel);
        auto imageView = rt::make<KWMEGifView>(CGRectZero);
        panel->addSubview(imageView);
        preview.panel = panel;
        preview.imageView = imageView;
    }
    auto image = cell->image();
    auto frame = previewFrame(itemRect, image ? image->size() : CGSizeZero, window->bounds().size,
        preview.panel->frame().origin, margin);
    if (!frame) {
        hide();
        return;
    }
    preview.panel->setFrame(*frame);
    preview.panel->layer()->setCornerRadius(0.05 * std::min(frame->size.width, frame->size.height));
    preview.imageView->setFrame(CGRectMake(kPreviewPadding, kPreviewPadding,
        frame->size.width - 2 * kPreviewPadding, frame->size.height - 2 * kPreviewPadding));
    rt::Weak<JRImageCollectionViewCell> weakCell(cell.get());
    sticker->jr_getImage([weakCell, sticker](rt::Ref<UIImage> picture, bool) {
        auto& shown = stickerPreview();
        auto itemCell = weakCell.lock();
        // An image that comes after the finger moved on, or after the preview went, is dropped.
        if (!shown.panel || shown.sticker != sticker || !itemCell || itemCell->sticker() != sticker)
            return;
        shown.imageView->setImage(picture);
        shown.panel->setHidden(false);
    });
}

void JRCollectionViewCell::_removeDisplayView()
{
    auto& preview = stickerPreview();
    if (!preview.panel)
        return;
    preview.imageView->removeFromSuperview();
    preview.panel->removeFromSuperview();
    preview = StickerPreview {};
}

rt::Ref<UIView> JRCollectionViewCell::previewPanel()
{
    return stickerPreview().panel;
}

rt::Ref<KWMEGifView> JRCollectionViewCell::previewImageView()
{
    return stickerPreview().imageView;
}

rt::Ref<JRStickerContent> JRCollectionViewCell::previewSticker()
{
    return stickerPreview().sticker;
}

namespace {

void jrCollectionViewCellRemoveDisplayView(JRCollectionViewCell*)
{
    JRCollectionViewCell::_removeDisplayView();
}

} // namespace

RT_IMPLEMENT(JRCollectionViewCell)
{
    cls.protocol("KWEditCollectionViewDelegate");
    cls.method<&JRCollectionViewCell::setCellData>("setCellData:");
    cls.method<&JRCollectionViewCell::_longpress>("_longpress:");
    cls.method<&JRCollectionViewCell::_showDisplayView>("_showDisplayView:");
    cls.method<&jrCollectionViewCellRemoveDisplayView>("_removeDisplayView");
    cls.method<&JRCollectionViewCell::collectionViewLayoutInsetForSectionAtIndex>(
        "collectionView:layout:insetForSectionAtIndex:");
    cls.method<&JRCollectionViewCell::collectionViewLayoutMinimumLineSpacingForSectionAtIndex>(
        "collectionView:layout:minimumLineSpacingForSectionAtIndex:");
    cls.method<&JRCollectionViewCell::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex>(
        "collectionView:layout:minimumInteritemSpacingForSectionAtIndex:");
}
