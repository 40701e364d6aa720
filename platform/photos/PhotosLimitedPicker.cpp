#include "platform/photos/PhotosLimitedPicker.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBarHeight = 56;
constexpr double kColumns = 3;
constexpr double kGap = 2;
constexpr double kNameHeight = 20;
constexpr double kMarkSize = 24;

// The tint the platform's system controls use.
rt::Ref<UIColor> tintColor()
{
    return UIColor::colorWithRed(0, 0.48, 1, 1);
}

// Pickers on screen, oldest first (held weakly: a picker that went away leaves no trace).
std::vector<rt::Weak<PHLimitedPickerController>>& presentedPickers()
{
    static std::vector<rt::Weak<PHLimitedPickerController>> pickers;
    return pickers;
}

} // namespace

// The picker's own view: it lays the bar and the grid out whenever its size changes.
class PHLimitedPickerView final : public UIView {
    RT_CLASS(PHLimitedPickerView, UIView)
public:
    PHLimitedPickerView() = default;
    explicit PHLimitedPickerView(PHLimitedPickerController* owner)
        : m_owner(owner)
    {
    }

protected:
    void layoutSubviews() override
    {
        if (auto owner = m_owner.lock())
            owner->layOut();
    }

private:
    rt::Weak<PHLimitedPickerController> m_owner;
};

RT_IMPLEMENT(PHLimitedPickerView) { }

// The grid: each layout pass (and a scroll asks for one) brings the thumbnails in sight.
class PHLimitedPickerGrid final : public UIScrollView {
    RT_CLASS(PHLimitedPickerGrid, UIScrollView)
public:
    PHLimitedPickerGrid() = default;
    explicit PHLimitedPickerGrid(PHLimitedPickerController* owner)
        : m_owner(owner)
    {
    }

protected:
    void layoutSubviews() override
    {
        UIScrollView::layoutSubviews();
        if (auto owner = m_owner.lock())
            owner->loadThumbnailsInSight();
    }

private:
    rt::Weak<PHLimitedPickerController> m_owner;
};

RT_IMPLEMENT(PHLimitedPickerGrid) { }

// The round mark in a cell's top right corner: a white ring over a faint shade, or, for a checked
// cell, a tinted disc with a white tick.
class PHLimitedPickerMark final : public UIView {
    RT_CLASS(PHLimitedPickerMark, UIView)
public:
    PHLimitedPickerMark()
    {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void setChecked(bool checked)
    {
        // Views are drawn afresh for every picture, so the next one shows the change.
        m_checked = checked;
    }

protected:
    void drawContent(CGRect bounds) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!context)
            return;
        CGRect disc = CGRectInset(bounds, 1.5, 1.5);
        CGContextBeginPath(context);
        CGContextAddEllipseInRect(context, disc);
        if (m_checked)
            CGContextSetRGBFillColor(context, 0, 0.48, 1, 1);
        else
            CGContextSetGrayFillColor(context, 0, 0.2);
        CGContextFillPath(context);
        CGContextSetGrayStrokeColor(context, 1, 1);
        CGContextSetLineWidth(context, 1.5);
        CGContextBeginPath(context);
        CGContextAddEllipseInRect(context, disc);
        CGContextStrokePath(context);
        if (!m_checked)
            return;
        double x = CGRectGetMinX(bounds), y = CGRectGetMinY(bounds), w = bounds.size.width;
        CGContextSetLineWidth(context, 2);
        CGContextSetLineCap(context, kCGLineCapRound);
        CGContextSetLineJoin(context, kCGLineJoinRound);
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, x + w * 0.28, y + w * 0.52);
        CGContextAddLineToPoint(context, x + w * 0.44, y + w * 0.67);
        CGContextAddLineToPoint(context, x + w * 0.72, y + w * 0.36);
        CGContextStrokePath(context);
    }

private:
    bool m_checked { false };
};

RT_IMPLEMENT(PHLimitedPickerMark) { }

PHLimitedPickerCell::PHLimitedPickerCell(photos::AssetRecord record)
    : m_record(std::move(record))
{
    std::string filename = m_record.filename.value_or("");
    setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    setClipsToBounds(true);
    setAccessibilityIdentifier(m_record.localIdentifier);
    setAccessibilityLabel(filename);
    setAccessibilityValue("unchecked");
    m_imageView = rt::make<UIImageView>();
    m_imageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setUserInteractionEnabled(false);
    addSubview(m_imageView);
    m_nameLabel = rt::make<UILabel>();
    m_nameLabel->setText(filename);
    m_nameLabel->setFont(UIFont::systemFontOfSize(11));
    m_nameLabel->setTextColor(UIColor::whiteColor());
    m_nameLabel->setBackgroundColor(UIColor::colorWithWhite(0, 0.55));
    m_nameLabel->setTextAlignment(NSTextAlignmentCenter);
    m_nameLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    m_nameLabel->setUserInteractionEnabled(false);
    addSubview(m_nameLabel);
    m_mark = rt::make<PHLimitedPickerMark>();
    addSubview(m_mark);
}

PHLimitedPickerCell::~PHLimitedPickerCell()
{
    // A cell that goes away (the picker closed) does not keep the library queue decoding for it.
    if (m_request != PHInvalidImageRequestID)
        PHImageManager::defaultManager()->cancelImageRequest(m_request);
}

void PHLimitedPickerCell::loadThumbnail(double pixels)
{
    if (m_thumbnailLoaded)
        return;
    m_thumbnailLoaded = true;
    // The image manager answers upright pictures and a video's poster frame, and nothing for a file
    // it cannot read (the cell then stays grey). Its answers come on the library queue; views are
    // touched on main only, and only while the cell is still there.
    auto asset = rt::make<PHAsset>(m_record);
    auto options = rt::make<PHImageRequestOptions>();
    options->resizeMode = PHImageRequestOptionsResizeModeFast;
    rt::Weak<PHLimitedPickerCell> weak(this);
    m_request = photos::requestImageSeeingWholeLibrary(asset.get(), CGSizeMake(pixels, pixels),
        PHImageContentModeAspectFill, options.get(), [weak](UIImage* image, NSDictionary* info) {
            auto degraded
                = info ? rt::dynamicCast<NSNumber>(info->objectForKey(PHImageResultIsDegradedKey)) : nullptr;
            bool last = !(degraded && degraded->boolValue());
            dsp::Queue::main().async([weak, picture = rt::Ref<UIImage>(image), last] {
                auto cell = weak.lock();
                if (!cell)
                    return;
                if (picture)
                    cell->m_imageView->setImage(picture);
                if (last)
                    cell->m_request = PHInvalidImageRequestID;
            });
        });
}

void PHLimitedPickerCell::setSelected(bool selected)
{
    UIControl::setSelected(selected);
    setAccessibilityValue(selected ? "checked" : "unchecked");
    if (m_mark)
        m_mark->setChecked(selected);
}

void PHLimitedPickerCell::layoutSubviews()
{
    CGRect b = bounds();
    m_imageView->setFrame(b);
    m_nameLabel->setFrame(CGRectMake(0, b.size.height - kNameHeight, b.size.width, kNameHeight));
    m_mark->setFrame(CGRectMake(b.size.width - kMarkSize - 6, 6, kMarkSize, kMarkSize));
}

PHLimitedPickerController::PHLimitedPickerController()
{
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    setTitle("Select Photos");
}

void PHLimitedPickerController::loadView()
{
    rt::Ref<PHLimitedPickerController> self(this);
    auto root = rt::make<PHLimitedPickerView>(this);
    root->setFrame(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::whiteColor());
    setView(root);

    m_grid = rt::make<PHLimitedPickerGrid>(this);
    m_grid->setAlwaysBounceVertical(true);
    root->addSubview(m_grid);

    m_bar = rt::make<UIView>();
    m_bar->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    root->addSubview(m_bar);
    m_rule = rt::make<UIView>();
    m_rule->setBackgroundColor(UIColor::colorWithWhite(0.78, 1));
    m_bar->addSubview(m_rule);
    m_title = rt::make<UILabel>();
    m_title->setText(title());
    m_title->setFont(UIFont::boldSystemFontOfSize(17));
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_bar->addSubview(m_title);
    m_cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    m_cancel->setTitle("Cancel", UIControlStateNormal);
    m_cancel->addTarget(self, rt::sel("cancel:"), UIControlEventTouchUpInside);
    m_bar->addSubview(m_cancel);
    m_done = UIButton::buttonWithType(UIButtonTypeSystem);
    m_done->setTitle("Done", UIControlStateNormal);
    m_done->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
    m_done->addTarget(self, rt::sel("done:"), UIControlEventTouchUpInside);
    m_bar->addSubview(m_done);
    for (auto& button : { m_cancel, m_done })
        button->setTitleColor(tintColor(), UIControlStateNormal);

    auto allowed = photos::limitedIdentifiers();
    for (auto& record : photos::allAssetRecords()) {
        bool checked = std::find(allowed.begin(), allowed.end(), record.localIdentifier) != allowed.end();
        auto cell = rt::make<PHLimitedPickerCell>(std::move(record));
        cell->setSelected(checked);
        cell->addTarget(self, rt::sel("toggleCell:"), UIControlEventTouchUpInside);
        m_grid->addSubview(cell);
        m_cells.push_back(cell);
    }
    layOut();
}

void PHLimitedPickerController::layOut()
{
    if (!isViewLoaded())
        return;
    CGRect b = view()->bounds();
    double top = view()->safeAreaInsets().top;
    m_bar->setFrame(CGRectMake(0, 0, b.size.width, top + kBarHeight));
    m_rule->setFrame(CGRectMake(0, top + kBarHeight - 0.5, b.size.width, 0.5));
    m_cancel->setFrame(CGRectMake(8, top + 6, 80, kBarHeight - 12));
    m_done->setFrame(CGRectMake(b.size.width - 88, top + 6, 80, kBarHeight - 12));
    m_title->setFrame(CGRectMake(96, top, std::max(0.0, b.size.width - 192), kBarHeight));
    double gridTop = top + kBarHeight;
    // The grid reaches the screen's bottom edge, so its pictures show under the home indicator
    // while scrolling; its content inset, adjusted by the safe area (the scroll view's default),
    // lets the last row scroll clear of it.
    m_grid->setFrame(CGRectMake(0, gridTop, b.size.width, std::max(0.0, b.size.height - gridTop)));
    double side = (b.size.width - kGap * (kColumns - 1)) / kColumns;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        double column = double(i % size_t(kColumns));
        double row = double(i / size_t(kColumns));
        m_cells[i]->setFrame(CGRectMake(column * (side + kGap), kGap + row * (side + kGap), side, side));
    }
    double rows = std::ceil(double(m_cells.size()) / kColumns);
    m_grid->setContentSize(CGSizeMake(b.size.width, kGap + rows * (side + kGap)));
    loadThumbnailsInSight();
}

void PHLimitedPickerController::loadThumbnailsInSight()
{
    if (!m_grid)
        return;
    CGRect seen = m_grid->bounds();
    seen = CGRectInset(seen, 0, -seen.size.height);
    double side = m_cells.empty() ? 0 : m_cells.front()->bounds().size.width;
    double pixels = std::ceil(side * UIScreen::mainScreen()->scale());
    for (auto& cell : m_cells) {
        if (!cell->hasLoadedThumbnail() && pixels > 0 && CGRectIntersectsRect(cell->frame(), seen))
            cell->loadThumbnail(pixels);
    }
}

const std::vector<rt::Ref<PHLimitedPickerCell>>& PHLimitedPickerController::cells()
{
    view();
    return m_cells;
}

rt::Ref<PHLimitedPickerCell> PHLimitedPickerController::cellForIdentifier(const std::string& identifier)
{
    for (auto& cell : cells()) {
        if (cell->assetIdentifier() == identifier)
            return cell;
    }
    return nullptr;
}

std::vector<std::string> PHLimitedPickerController::checkedIdentifiers() const
{
    std::vector<std::string> ids;
    for (auto& cell : m_cells) {
        if (cell->isSelected())
            ids.push_back(cell->assetIdentifier());
    }
    return ids;
}

void PHLimitedPickerController::toggleCell(UIControl* sender)
{
    // Sent by the cells; anything else that sends it changes nothing.
    auto* cell = dynamic_cast<PHLimitedPickerCell*>(sender);
    if (cell && !m_closing)
        cell->setSelected(!cell->isSelected());
}

void PHLimitedPickerController::done(UIControl*)
{
    if (m_closing)
        return;
    // The library compares the sets and tells its observers only when the allowed set changed.
    photos::chooseLimitedIdentifiers(checkedIdentifiers());
    close();
}

void PHLimitedPickerController::cancel(UIControl*)
{
    if (!m_closing)
        close();
}

void PHLimitedPickerController::close()
{
    m_closing = true;
    rt::Ref<PHLimitedPickerController> self(this);
    auto& pickers = presentedPickers();
    std::erase_if(pickers, [&](const auto& weak) {
        auto picker = weak.lock();
        return !picker || picker == self;
    });
    dismissViewController(true);
}

rt::Ref<PHLimitedPickerController> PHLimitedPickerController::presentedPicker()
{
    auto& pickers = presentedPickers();
    for (auto at = pickers.rbegin(); at != pickers.rend(); ++at) {
        if (auto picker = at->lock(); picker && picker->presentingViewController())
            return picker;
    }
    return nullptr;
}

RT_IMPLEMENT(PHLimitedPickerCell) { }

RT_IMPLEMENT(PHLimitedPickerController)
{
    cls.method<&PHLimitedPickerController::toggleCell>("toggleCell:");
    cls.method<&PHLimitedPickerController::done>("done:");
    cls.method<&PHLimitedPickerController::cancel>("cancel:");
}

namespace photos {

void presentLimitedPicker(UIViewController* controller)
{
    rt::Ref<UIViewController> from(controller);
    if (!from) {
        auto window = UIApplication::sharedApplication()->keyWindow();
        from = window ? window->rootViewController() : nullptr;
    }
    if (!from)
        return;
    auto picker = rt::make<PHLimitedPickerController>();
    auto& pickers = presentedPickers();
    // Pickers a presenter refused, or that went away otherwise, leave no entry behind.
    std::erase_if(pickers, [](const auto& weak) { return !weak.lock(); });
    pickers.push_back(picker);
    from->presentViewController(picker, true);
}

} // namespace photos
