#include "editor/KWClipToolbar.h"

#include "editor/NSBundleKWME.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kButtonSide = 44;
constexpr double kMargin = 10;

rt::Ref<UIColor> normalInk()
{
    return UIColor::whiteColor();
}

// Draws into a new transparent image context of `size` at the screen's scale; nothing when the
// context can't be made.
rt::Ref<UIImage> drawIcon(CGSize size, const std::function<void(CGContext&)>& draw)
{
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 0))
        return nullptr;
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        draw(*context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// The same bitmap, shown mirrored left to right.
rt::Ref<UIImage> mirrored(const rt::Ref<UIImage>& image)
{
    if (!image)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(
        image->CGImage(), image->scale(), UIImageOrientationUpMirrored);
}

} // namespace

rt::Protocol* KWClipToolbarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWClipToolbarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_clipToolbarDidCancel:", "kw_clipToolbarDidFinish:",
                 "kw_clipToolbarDidReset:", "kw_clipToolbarDidRotate:", "kw_clipToolbarDidAspectRatio:" })
            made->addMethod({ rt::sel(selector), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

rt::Protocol* KWEditToolbarDataSource()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWEditToolbarDataSource");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector : { "kw_clipToolbarCanRotate:", "kw_clipToolbarCanAspectRatio:" })
            made->addMethod({ rt::sel(selector), "B@:@", false, true });
        return made;
    }();
    return protocol;
}

KWClipToolbar::KWClipToolbar()
    : KWClipToolbar(CGRect {})
{
}

KWClipToolbar::KWClipToolbar(CGRect frame)
    : UIView(frame)
{
}

rt::Ref<KWClipToolbar> KWClipToolbar::initWithFrame(CGRect frame)
{
    setFrame(frame);
    return rt::Ref<KWClipToolbar>(this);
}

void KWClipToolbar::willMoveToSuperview(UIView* superview)
{
    UIView::willMoveToSuperview(superview);
    if (superview && m_needInit) {
        m_needInit = false;
        customInit();
    }
}

rt::Ref<UIButton> KWClipToolbar::addButton(double x, const rt::Ref<UIImage>& normal,
    const rt::Ref<UIImage>& highlighted, const char* action, const char* label)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame({ { x, 0 }, { kButtonSide, kButtonSide } });
    // The buttons show icons only: the label is what a screen reader, or the test driver, names.
    button->setAccessibilityLabel(label);
    button->setImage(normal, UIControlStateNormal);
    button->setImage(highlighted, UIControlStateHighlighted);
    button->setImage(highlighted, UIControlStateSelected);
    button->addTarget(rt::Id(rt::Ref<KWClipToolbar>(this)), rt::sel(action), UIControlEventTouchUpInside);
    addSubview(button);
    return button;
}

void KWClipToolbar::customInit()
{
    m_oKButtonTitleColorNormal = UIColor::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1);
    m_rotateCCWImage = createRotateCWImageWithHighlighted(false);
    m_rotateCCWImageHL = createRotateCWImageWithHighlighted(true);
    m_resetImage = createResetImageWithHighlighted(false);
    m_resetImageHL = createResetImageWithHighlighted(true);
    m_clampCCWImage = createClampImageWithHighlighted(false);
    m_clampCCWImageHL = createClampImageWithHighlighted(true);
    setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));

    // A width that is no number places the buttons as for no width at all.
    const double width = std::isfinite(bounds().size.width) ? bounds().size.width : 0;
    addButton(kMargin, NSBundleKWME::KWME_imageNamed("EditImageCancelBtn.png"),
        NSBundleKWME::KWME_imageNamed("EditImageCancelBtn_HL.png"), "clippingCancel:", "Cancel");
    addButton(width - kMargin - kButtonSide, NSBundleKWME::KWME_imageNamed("EditImageConfirmBtn.png"),
        NSBundleKWME::KWME_imageNamed("EditImageConfirmBtn_HL.png"), "clippingOk:", "Done");

    const bool canRotate = askDataSource("kw_clipToolbarCanRotate:");
    const bool canRatio = askDataSource("kw_clipToolbarCanAspectRatio:");
    // Cancel, the middle buttons and Done evenly spaced: Done sits at 10 + n × step.
    const int steps = 2 + (canRotate ? 1 : 0) + (canRatio ? 1 : 0);
    const double step = (width - 2 * kMargin - kButtonSide) / steps;
    double x = kMargin + step;

    auto reset = addButton(x, m_resetImage, m_resetImageHL, "clippingReset:", "Reset");
    reset->setEnabled(m_enableReset || cropOnly());
    m_resetButton = reset;
    x += step;
    if (canRotate) {
        addButton(x, m_rotateCCWImage, m_rotateCCWImageHL, "clippingRotate:", "Rotate");
        x += step;
    }
    if (canRatio) {
        auto clamp = addButton(x, m_clampCCWImage, m_clampCCWImageHL, "clippingClamp:", "Aspect ratio");
        clamp->setSelected(m_selectAspectRatio);
        m_clampButton = clamp;
    }
}

bool KWClipToolbar::askDataSource(const char* selector)
{
    rt::Id dataSource = m_dataSource.lock();
    rt::SEL sel = rt::sel(selector);
    if (!dataSource || !rt::respondsTo(dataSource, sel))
        return true;
    return rt::send<bool>(dataSource, sel, rt::Ref<KWClipToolbar>(this));
}

void KWClipToolbar::setEnableReset(bool enable)
{
    m_enableReset = enable;
    auto reset = resetButton();
    if (reset)
        reset->setEnabled(enable);
    if (cropOnly()) {
        m_enableReset = true;
        if (reset)
            reset->setEnabled(true);
    }
}

void KWClipToolbar::setSelectAspectRatio(bool select)
{
    m_selectAspectRatio = select;
    if (auto clamp = clampButton())
        clamp->setSelected(select);
}

void KWClipToolbar::tapped(const rt::Id& sender, const char* selector)
{
    if (auto view = rt::dynamicCast<UIView>(sender))
        m_clickViewRect = view->frame();
    rt::Id delegate = m_delegate.lock();
    rt::SEL sel = rt::sel(selector);
    if (delegate && rt::respondsTo(delegate, sel))
        rt::send<void>(delegate, sel, rt::Ref<KWClipToolbar>(this));
}

void KWClipToolbar::clippingCancel(const rt::Id& sender)
{
    tapped(sender, "kw_clipToolbarDidCancel:");
}

void KWClipToolbar::clippingOk(const rt::Id& sender)
{
    tapped(sender, "kw_clipToolbarDidFinish:");
}

void KWClipToolbar::clippingReset(const rt::Id& sender)
{
    tapped(sender, "kw_clipToolbarDidReset:");
}

void KWClipToolbar::clippingRotate(const rt::Id& sender)
{
    tapped(sender, "kw_clipToolbarDidRotate:");
}

void KWClipToolbar::clippingClamp(const rt::Id& sender)
{
    tapped(sender, "kw_clipToolbarDidAspectRatio:");
}

rt::Ref<UIColor> KWClipToolbar::highlightInk() const
{
    // The icons may be asked for before the bar is built and its colour set.
    return m_oKButtonTitleColorNormal ? m_oKButtonTitleColorNormal
                                      : UIColor::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1);
}

rt::Ref<UIImage> KWClipToolbar::createRotateCCWImageWithHighlighted(bool highlighted)
{
    auto ink = highlighted ? highlightInk() : normalInk();
    return drawIcon({ 18, 21 }, [&](CGContext& c) {
        c.setFillColor(ink->CGColor());
        c.fillRect({ { 0, 9 }, { 12, 12 } });
        c.beginPath();
        c.moveToPoint(5, 3);
        c.addLineToPoint(10, 6);
        c.addLineToPoint(10, 0);
        c.closePath();
        c.fillPath();
        c.setStrokeColor(ink->CGColor());
        c.setLineWidth(1);
        c.beginPath();
        c.moveToPoint(10, 3);
        c.addCurveToPoint(15, 3, 17.5, 5.91, 17.5, 11);
        c.strokePath();
    });
}

rt::Ref<UIImage> KWClipToolbar::createRotateCWImageWithHighlighted(bool highlighted)
{
    auto drawing = createRotateCCWImageWithHighlighted(highlighted);
    if (!drawing)
        return nullptr;
    const CGSize size = drawing->size();
    // Drawn as a bitmap (upside down in an image context) under a half turn: the context holds
    // the drawing mirrored left to right, which the mirrored orientation shows the right way again.
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, drawing->scale()))
        return nullptr;
    if (CGContextRef context = UIGraphicsGetCurrentContext()) {
        context->translateCTM(size.width, size.height);
        context->rotateCTM(std::numbers::pi);
        context->drawImage({ {}, size }, drawing->CGImage().get());
    }
    auto turned = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return mirrored(turned);
}

rt::Ref<UIImage> KWClipToolbar::createResetImageWithHighlighted(bool highlighted)
{
    auto ink = highlighted ? highlightInk() : normalInk();
    return mirrored(drawIcon({ 22, 18 }, [&](CGContext& c) {
        c.setFillColor(ink->CGColor());
        c.beginPath();
        // Three quarters of a ring, open at the lower left, 9 points out and 7 in around (13, 9).
        c.moveToPoint(22, 9);
        c.addCurveToPoint(22, 13.97, 17.97, 18, 13, 18);
        c.addCurveToPoint(13, 17.35, 13, 16.68, 13, 16);
        c.addCurveToPoint(16.87, 16, 20, 12.87, 20, 9);
        c.addCurveToPoint(20, 5.13, 16.87, 2, 13, 2);
        c.addCurveToPoint(10.1, 2, 7.62, 3.76, 6.55, 6.27);
        c.addCurveToPoint(6.2, 7.11, 6, 8.03, 6, 9);
        c.addLineToPoint(4, 9);
        c.addCurveToPoint(4, 7.81, 4.23, 6.67, 4.65, 5.63);
        c.addCurveToPoint(5.28, 4.08, 6.32, 2.74, 7.65, 1.76);
        c.addCurveToPoint(9.15, 0.65, 11, 0, 13, 0);
        c.addCurveToPoint(17.97, 0, 22, 4.03, 22, 9);
        c.closePath();
        // The arrow head at the ring's open end.
        c.moveToPoint(5, 15);
        c.addLineToPoint(10, 9);
        c.addLineToPoint(0, 9);
        c.closePath();
        c.fillPath();
    }));
}

rt::Ref<UIImage> KWClipToolbar::createClampImageWithHighlighted(bool highlighted)
{
    auto ink = highlighted ? highlightInk() : normalInk();
    return drawIcon({ 22, 16 }, [&](CGContext& c) {
        c.setFillColor(ink->CGColor());
        c.fillRect({ { 0, 3 }, { 13, 13 } });
        c.setFillColor(ink->colorWithAlphaComponent(0.553)->CGColor());
        c.fillRect({ { 0, 0 }, { 22, 2 } });
        c.fillRect({ { 19, 2 }, { 3, 14 } });
        c.setFillColor(ink->colorWithAlphaComponent(0.773)->CGColor());
        c.fillRect({ { 14, 3 }, { 4, 13 } });
    });
}

RT_IMPLEMENT(KWClipToolbar)
{
    KWClipToolbarDelegate();
    KWEditToolbarDataSource();
    cls.method<&KWClipToolbar::initWithFrame>("initWithFrame:");
    cls.method<&KWClipToolbar::needInit>("needInit");
    cls.property<&KWClipToolbar::enableReset, &KWClipToolbar::setEnableReset>("enableReset");
    cls.property<&KWClipToolbar::selectAspectRatio, &KWClipToolbar::setSelectAspectRatio>(
        "selectAspectRatio");
    cls.property<&KWClipToolbar::delegate, &KWClipToolbar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&KWClipToolbar::dataSource, &KWClipToolbar::setDataSource>(
        "dataSource", rt::Ownership::Weak);
    cls.property<&KWClipToolbar::option, &KWClipToolbar::setOption>("option", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::resetImage, &KWClipToolbar::setResetImage>(
        "resetImage", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::resetImage_HL, &KWClipToolbar::setResetImage_HL>(
        "resetImage_HL", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::rotateCCWImage, &KWClipToolbar::setRotateCCWImage>(
        "rotateCCWImage", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::rotateCCWImage_HL, &KWClipToolbar::setRotateCCWImage_HL>(
        "rotateCCWImage_HL", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::clampCCWImage, &KWClipToolbar::setClampCCWImage>(
        "clampCCWImage", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::clampCCWImage_HL, &KWClipToolbar::setClampCCWImage_HL>(
        "clampCCWImage_HL", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::oKButtonTitleColorNormal, &KWClipToolbar::setOKButtonTitleColorNormal>(
        "oKButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWClipToolbar::resetButton, &KWClipToolbar::setResetButton>(
        "resetButton", rt::Ownership::Weak);
    cls.property<&KWClipToolbar::clampButton, &KWClipToolbar::setClampButton>(
        "clampButton", rt::Ownership::Weak);
    cls.property<&KWClipToolbar::clickViewRect>("clickViewRect");
    cls.method<&KWClipToolbar::clippingCancel>("clippingCancel:");
    cls.method<&KWClipToolbar::clippingOk>("clippingOk:");
    cls.method<&KWClipToolbar::clippingReset>("clippingReset:");
    cls.method<&KWClipToolbar::clippingRotate>("clippingRotate:");
    cls.method<&KWClipToolbar::clippingClamp>("clippingClamp:");
    cls.method<&KWClipToolbar::createRotateCCWImageWithHighlighted>("createRotateCCWImageWithHighlighted:");
    cls.method<&KWClipToolbar::createRotateCWImageWithHighlighted>("createRotateCWImageWithHighlighted:");
    cls.method<&KWClipToolbar::createResetImageWithHighlighted>("createResetImageWithHighlighted:");
    cls.method<&KWClipToolbar::createClampImageWithHighlighted>("createClampImageWithHighlighted:");
}
