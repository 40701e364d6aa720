#include "editor/KWTipsGuideView.h"

#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTipsGuideDimAlpha = 0.8;
constexpr double kTipsGuideFade = 0.25;
// Cut-outs are held to this far from the origin: a caller's rectangle may be anything.
constexpr double kTipsGuideFarthest = 1e6;

CGRect kwTipsGuideSaneRect(CGRect rect)
{
    auto sane = [](double v) {
        return std::isfinite(v) ? std::clamp(v, -kTipsGuideFarthest, kTipsGuideFarthest) : 0;
    };
    CGRect held { sane(rect.origin.x), sane(rect.origin.y), sane(rect.size.width), sane(rect.size.height) };
    return CGRectStandardize(held);
}

} // namespace

rt::Ref<NSBundle> KW_tipsGuideViewBundle()
{
    // The pictures ship in the editor's own resource bundle.
    return NSBundleKWME::KW_mediaEditingBundle();
}

rt::Ref<UIImage> KW_tipGuideViewBundleImageNamed(std::string_view name, std::string_view directory)
{
    return NSBundleKWME::KWME_imageNamed(name, directory);
}

rt::Ref<UIImage> KW_tipGuideViewMaskImage(const UIImage* image, const UIColor* color)
{
    if (!image || !color)
        return nullptr;
    CGSize size = image->size();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, image->scale()))
        return nullptr;
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, color->CGColor());
    CGContextFillRect(context, { {}, size });
    // The colour stays only where the picture is opaque.
    image->drawInRectBlendModeAlpha({ {}, size }, kCGBlendModeDestinationIn, 1);
    auto masked = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return masked;
}

const char* KWTipsGuideView::arrowImageName(ArrowCase arrowCase)
{
    switch (arrowCase) {
    case ArrowCase::UpperLeft:
        return "left_top";
    case ArrowCase::UpperRight:
        return "right_top";
    case ArrowCase::LowerLeft:
        return "left_down";
    case ArrowCase::LowerRight:
        return "right_down";
    }
    return "right_down";
}

KWTipsGuideView::KWTipsGuideView()
    : KWTipsGuideView(CGRectZero)
{
}

KWTipsGuideView::KWTipsGuideView(CGRect frame)
    : UIView(frame)
{
    layer()->setZPosition(1);
}

KWTipsGuideView::~KWTipsGuideView() = default;

void KWTipsGuideView::showInView(
    const rt::Ref<UIView>& view, const std::vector<CGRect>& rects, const std::vector<std::string>& tips)
{
    m_parentView = view;
    m_rectsArr.clear();
    m_rectsArr.reserve(rects.size());
    for (CGRect rect : rects)
        m_rectsArr.push_back(kwTipsGuideSaneRect(rect));
    m_tipsArr = tips;
    m_count = long(std::min(m_rectsArr.size(), m_tipsArr.size()));
    m_index = 0;
    next();
    if (m_count > 0)
        show();
}

void KWTipsGuideView::showInView(const rt::Ref<UIView>& view, const std::vector<rt::Ref<UIView>>& maskViews,
    const std::vector<std::string>& tips)
{
    showInView(view, KWTipsGuideManager::rectsForMaskViews(maskViews), tips);
}

void KWTipsGuideView::next()
{
    if (m_index < m_count) {
        m_tipsStr = m_tipsArr[size_t(m_index)];
        m_maskRect = m_rectsArr[size_t(m_index)];
        setNeedsLayout();
        layoutIfNeeded();
        if (m_didShowTips)
            m_didShowTips(m_index);
    } else {
        dismiss();
    }
    ++m_index;
}

void KWTipsGuideView::show()
{
    auto parent = m_parentView.lock();
    if (!parent)
        return;
    setAlpha(0);
    parent->addSubview(rt::Ref<UIView>(this));
    setNeedsLayout();
    layoutIfNeeded();
    rt::Weak<KWTipsGuideView> weak { rt::Ref<KWTipsGuideView>(this) };
    UIView::animateWithDuration(kTipsGuideFade, [weak] {
        if (auto self = weak.lock())
            self->setAlpha(1);
    });
}

void KWTipsGuideView::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    rt::Ref<KWTipsGuideView> keep(this);
    UIView::animateWithDuration(
        kTipsGuideFade, [keep] { keep->setAlpha(0); },
        [keep](bool) {
            keep->removeFromSuperview();
            keep->m_didShowTips = nullptr;
            // Cleared before the call: a completion that shows the guide again starts afresh.
            auto completion = std::move(keep->m_completion);
            keep->m_completion = nullptr;
            if (completion)
                completion();
        });
}

void KWTipsGuideView::touchesEnded(const UITouchList&, UIEvent*)
{
    next();
}

rt::Ref<UIView> KWTipsGuideView::dimView(rt::Ref<UIView>& slot)
{
    if (!slot) {
        slot = rt::make<UIView>();
        slot->setBackgroundColor(UIColor::colorWithWhite(0, kTipsGuideDimAlpha));
        slot->setUserInteractionEnabled(false);
        addSubview(slot);
    }
    return slot;
}

rt::Ref<UIView> KWTipsGuideView::topMaskView()
{
    return dimView(m_topMaskView);
}

rt::Ref<UIView> KWTipsGuideView::bottomMaskView()
{
    return dimView(m_bottomMaskView);
}

rt::Ref<UIView> KWTipsGuideView::leftMaskView()
{
    return dimView(m_leftMaskView);
}

rt::Ref<UIView> KWTipsGuideView::rightMaskView()
{
    return dimView(m_rightMaskView);
}

rt::Ref<UIImageView> KWTipsGuideView::btnMaskView()
{
    if (!m_btnMaskView) {
        m_btnMaskView = rt::make<UIImageView>();
        auto frame = KW_tipGuideViewBundleImageNamed("whiteMask2");
        m_btnMaskView->setImage(
            KW_tipGuideViewMaskImage(frame.get(), UIColor::colorWithWhite(0, kTipsGuideDimAlpha).get()));
        m_btnMaskView->setUserInteractionEnabled(false);
        addSubview(m_btnMaskView);
    }
    return m_btnMaskView;
}

rt::Ref<UIImageView> KWTipsGuideView::arrowView()
{
    if (!m_arrowView) {
        m_arrowView = rt::make<UIImageView>();
        auto first = KW_tipGuideViewBundleImageNamed(arrowImageName(ArrowCase::LowerRight));
        m_arrowView->setImage(first);
        // The arrow keeps the size of its first picture whatever picture it shows later.
        m_arrowView->setFrame({ {}, first ? first->size() : CGSizeZero });
        m_arrowView->setUserInteractionEnabled(false);
        addSubview(m_arrowView);
    }
    return m_arrowView;
}

rt::Ref<UILabel> KWTipsGuideView::tipsLabel()
{
    if (!m_tipsLabel) {
        m_tipsLabel = rt::make<UILabel>();
        m_tipsLabel->setTextColor(UIColor::whiteColor());
        m_tipsLabel->setFont(UIFont::boldSystemFontOfSize(15));
        m_tipsLabel->setNumberOfLines(0);
        // Every line of the tip shows: the toolkit's text layout keeps a truncating label with no
        // line limit to one line.
        m_tipsLabel->setLineBreakMode(NSLineBreakByWordWrapping);
        addSubview(m_tipsLabel);
    }
    return m_tipsLabel;
}

void KWTipsGuideView::layoutSubviews()
{
    if (auto parent = m_parentView.lock())
        setFrame(parent->bounds());
    CGRect bounds = this->bounds();
    double W = bounds.size.width, H = bounds.size.height;
    CGRect C = m_maskRect;
    double top = CGRectGetMinY(C), bottom = CGRectGetMaxY(C), left = CGRectGetMinX(C),
           right = CGRectGetMaxX(C);

    btnMaskView()->setFrame(C);
    topMaskView()->setFrame({ 0, 0, W, top });
    bottomMaskView()->setFrame({ 0, bottom, W, H - bottom });
    leftMaskView()->setFrame({ 0, top, left, C.size.height });
    rightMaskView()->setFrame({ right, top, W - right, C.size.height });

    auto label = tipsLabel();
    double t = std::max(C.size.width, 0.75 * W);
    label->setFrame({ (W - t) / 2, 0, t, 20 });
    label->setText(m_tipsStr);
    label->sizeToFit();
    CGSize labelSize = label->frame().size;

    auto arrow = arrowView();
    CGSize arrowSize = arrow->frame().size;
    CGPoint middle { W / 2, H / 2 };
    CGPoint centre { CGRectGetMidX(C), CGRectGetMidY(C) };
    auto place = [&](ArrowCase arrowCase, CGPoint arrowOrigin, bool labelRight, bool labelBelow) {
        m_arrowCase = arrowCase;
        arrow->setImage(KW_tipGuideViewBundleImageNamed(arrowImageName(arrowCase)));
        arrow->setFrame({ arrowOrigin, arrowSize });
        CGRect a = arrow->frame();
        double x = labelRight ? std::min(CGRectGetMaxX(a) + 6, W - labelSize.width - 6)
                              : std::max(CGRectGetMinX(a) - 6 - labelSize.width, 6.0);
        double y = labelBelow ? CGRectGetMaxY(a) + 10 : CGRectGetMinY(a) - 10 - labelSize.height;
        label->setFrame({ { x, y }, labelSize });
    };
    // Each case that holds applies in turn, so on a shared line the later one wins.
    if (middle.x >= centre.x && middle.y >= centre.y)
        place(ArrowCase::UpperLeft, { centre.x, bottom + 8 }, true, true);
    if (middle.x <= centre.x && middle.y >= centre.y)
        place(ArrowCase::UpperRight, { centre.x - arrowSize.width, bottom + 8 }, false, true);
    if (middle.x >= centre.x && middle.y <= centre.y)
        place(ArrowCase::LowerLeft, { centre.x, top - 8 - arrowSize.height }, true, false);
    if (middle.x <= centre.x && middle.y <= centre.y)
        place(
            ArrowCase::LowerRight, { centre.x - arrowSize.width, top - 8 - arrowSize.height }, false, false);
}

RT_IMPLEMENT(KWTipsGuideView)
{
    cls.method<&KWTipsGuideView::next>("next");
    cls.method<&KWTipsGuideView::show>("show");
    cls.method<&KWTipsGuideView::dismiss>("dismiss");
    cls.method<&KWTipsGuideView::parentView>("parentView");
    cls.method<&KWTipsGuideView::index>("index");
    cls.method<&KWTipsGuideView::count>("count");
}
