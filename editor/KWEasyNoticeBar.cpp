#include "editor/KWEasyNoticeBar.h"

#include "editor/NSBundleKWME.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>

namespace {

// How far the bar reaches past the screen's left, right and top edges.
constexpr double kNoticeBarOverreach = 50;
constexpr double kNoticeBarImageSide = 30;
// A stay longer than this is not a notice any more; it also keeps the clock's sums finite.
constexpr double kNoticeBarLongestStay = 3600;

} // namespace

KWEasyNoticeBarConfig::KWEasyNoticeBarConfig()
    : m_textColor { UIColor::blackColor() }
    , m_backgroundColor { UIColor::whiteColor() }
{
}

KWEasyNoticeBar::KWEasyNoticeBar()
    : KWEasyNoticeBar(CGRectZero)
{
}

KWEasyNoticeBar::KWEasyNoticeBar(CGRect frame)
    : UIView(frame)
{
    customInit();
}

KWEasyNoticeBar::KWEasyNoticeBar(const rt::Ref<KWEasyNoticeBarConfig>& config)
    : UIView(CGRectZero)
    , m_config { config }
{
    customInit();
}

KWEasyNoticeBar::~KWEasyNoticeBar() = default;

void KWEasyNoticeBar::customInit()
{
    setBackgroundColor(UIColor::whiteColor());
    auto* shadow = layer().get();
    shadow->setShadowColor(UIColor::lightGrayColor()->CGColor());
    shadow->setShadowOffset({ 0, 0.5 });
    shadow->setShadowRadius(5);
    shadow->setShadowOpacity(0.44f);
}

rt::Ref<KWEasyNoticeBar> KWEasyNoticeBar::showAnimationWithConfig(
    const rt::Ref<KWEasyNoticeBarConfig>& config)
{
    auto bar = rt::make<KWEasyNoticeBar>(config ? config : rt::make<KWEasyNoticeBarConfig>());
    bar->showWithDuration(kDefaultDuration);
    return bar;
}

void KWEasyNoticeBar::hideAll()
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window)
        return;
    for (auto& view : std::vector(window->subviews())) {
        if (rt::isKindOf(view.get(), staticClass()))
            view->removeFromSuperview();
    }
}

rt::Ref<NSBundle> KWEasyNoticeBar::kw_noticeBarBundle()
{
    if (auto bundle = NSBundleKWME::KW_mediaEditingBundle())
        return bundle;
    return NSBundle::bundleForClass(staticClass());
}

rt::Ref<UIImage> KWEasyNoticeBar::kw_noticeBarImageNamed(std::string_view name) const
{
    auto bundle = kw_noticeBarBundle();
    auto path = bundle ? bundle->pathForResource(name, {}) : std::nullopt;
    return path ? UIImage::imageWithContentsOfFile(*path) : nullptr;
}

std::string KWEasyNoticeBar::imageNameForType(unsigned long type)
{
    switch (type) {
    case KWEasyNoticeBarDisplayTypeInfo:
        return "info@2x.png";
    case KWEasyNoticeBarDisplayTypeSuccess:
        return "success@2x.png";
    case KWEasyNoticeBarDisplayTypeWarning:
        return "warning@2x.png";
    case KWEasyNoticeBarDisplayTypeError:
        return "error@2x.png";
    default:
        return {};
    }
}

void KWEasyNoticeBar::configureSubviews()
{
    if (!m_config)
        m_config = rt::make<KWEasyNoticeBarConfig>();
    auto label = m_titleLabel.lock();
    if (!label) {
        label = rt::make<UILabel>();
        addSubview(label);
        m_titleLabel = label;
    }
    label->setText(m_config->title());
    label->setTextColor(m_config->textColor());
    label->setFont(UIFont::systemFontOfSize(18));
    label->setNumberOfLines(3);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(NSTextAlignmentLeft);

    auto imageView = m_imageView.lock();
    if (!imageView) {
        imageView = rt::make<UIImageView>();
        imageView->setContentMode(UIViewContentModeScaleAspectFit);
        addSubview(imageView);
        m_imageView = imageView;
    }
    std::string name = imageNameForType(m_config->type());
    imageView->setImage(name.empty() ? nullptr : kw_noticeBarImageNamed(name));
    updateLayoutSubviews();
}

void KWEasyNoticeBar::updateLayoutSubviews()
{
    // The screen as the interface stands: the toolkit's screen keeps its portrait size.
    CGSize screen = UIScreen::mainScreen()->bounds().size;
    bool sideways
        = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    if (sideways && screen.width < screen.height)
        std::swap(screen.width, screen.height);
    bool portrait = screen.width < screen.height;
    double rowHeight = portrait ? 44 : 34;
    // The window's top inset rather than the bar's own: the bar reaches above the window and
    // slides in by a transform, both of which would count into its own inset and push the row
    // down by as much.
    double top = 0;
    if (auto window = this->window())
        top = window->safeAreaInsets().top;
    else if (auto key = UIApplication::sharedApplication()->keyWindow())
        top = key->safeAreaInsets().top;
    double margin = m_config ? m_config->margin() : 20;
    if (!std::isfinite(margin))
        margin = 20;

    double width = screen.width + 2 * kNoticeBarOverreach;
    CGAffineTransform transform = this->transform();
    setTransform(CGAffineTransformIdentity);
    setFrame({ -kNoticeBarOverreach, -kNoticeBarOverreach, width, rowHeight + top + kNoticeBarOverreach });
    setTransform(transform);

    CGRect image { margin + 10 + kNoticeBarOverreach,
        (rowHeight - kNoticeBarImageSide) / 2 + top + kNoticeBarOverreach, kNoticeBarImageSide,
        kNoticeBarImageSide };
    if (auto imageView = m_imageView.lock())
        imageView->setFrame(image);
    if (auto label = m_titleLabel.lock()) {
        double x = CGRectGetMaxX(image) + 10;
        label->setFrame({ x, top + kNoticeBarOverreach, std::max(0.0, width - x - 10), rowHeight });
    }
}

void KWEasyNoticeBar::safeAreaInsetsDidChange()
{
    updateLayoutSubviews();
}

void KWEasyNoticeBar::showWithDuration(double duration)
{
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    if (!window)
        return;
    if (!std::isfinite(duration) || duration < 0)
        duration = 0;
    duration = std::min(duration, kNoticeBarLongestStay);

    hideAll();
    configureSubviews();
    m_currentStatusBarStyle = application->statusBarStyle();
    m_restoresStatusBar = true;
    application->setStatusBarStyle(m_config->statusBarStyle());

    window->addSubview(rt::Ref<UIView>(this));
    updateLayoutSubviews();
    double height = frame().size.height;
    setTransform(CGAffineTransformMakeTranslation(0, -height));

    rt::Weak<KWEasyNoticeBar> weak { rt::Ref<KWEasyNoticeBar>(this) };
    UIView::animateWithDurationSpring(
        0.65, 0, 0.58, 0, 0,
        [weak] {
            if (auto self = weak.lock())
                self->setTransform(CGAffineTransformIdentity);
        },
        [weak, duration](bool finished) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!finished) {
                self->removeFromSuperview();
                return;
            }
            UIView::animateWithDuration(
                0.25, duration, UIViewAnimationOptionCurveEaseOut,
                [weak] {
                    if (auto bar = weak.lock())
                        bar->setTransform(CGAffineTransformMakeTranslation(0, -bar->frame().size.height));
                },
                [weak](bool) {
                    if (auto bar = weak.lock())
                        bar->removeFromSuperview();
                });
        });
}

void KWEasyNoticeBar::willMoveToSuperview(UIView* superview)
{
    // Only the bar that set the style gives it back, and only once: a bar taken down by the next
    // one must not undo the next one's style when its own animation ends later.
    if (!superview && m_restoresStatusBar) {
        m_restoresStatusBar = false;
        UIApplication::sharedApplication()->setStatusBarStyle(m_currentStatusBarStyle);
    }
}

namespace {

rt::Ref<KWEasyNoticeBar> kwEasyNoticeBarShow(rt::Class*, const rt::Ref<KWEasyNoticeBarConfig>& config)
{
    return KWEasyNoticeBar::showAnimationWithConfig(config);
}

void kwEasyNoticeBarHideAll(rt::Class*)
{
    KWEasyNoticeBar::hideAll();
}

} // namespace

namespace {

// The selector forms: the title as text (none while empty), the style as its number.
rt::Ref<NSString> kwEasyNoticeBarConfigTitle(KWEasyNoticeBarConfig* self)
{
    return self->title().empty() ? nullptr : NSString::string(self->title());
}

void kwEasyNoticeBarConfigSetTitle(KWEasyNoticeBarConfig* self, NSString* title)
{
    self->setTitle(title ? title->utf8() : std::string());
}

long kwEasyNoticeBarConfigStatusBarStyle(KWEasyNoticeBarConfig* self)
{
    return static_cast<long>(self->statusBarStyle());
}

void kwEasyNoticeBarConfigSetStatusBarStyle(KWEasyNoticeBarConfig* self, long style)
{
    self->setStatusBarStyle(static_cast<UIStatusBarStyle>(style));
}

} // namespace

RT_IMPLEMENT(KWEasyNoticeBarConfig)
{
    cls.method<&kwEasyNoticeBarConfigTitle>("title");
    cls.method<&kwEasyNoticeBarConfigSetTitle>("setTitle:");
    cls.method<&kwEasyNoticeBarConfigStatusBarStyle>("statusBarStyle");
    cls.method<&kwEasyNoticeBarConfigSetStatusBarStyle>("setStatusBarStyle:");
    cls.method<&KWEasyNoticeBarConfig::type>("type");
    cls.method<&KWEasyNoticeBarConfig::setType>("setType:");
    cls.property<&KWEasyNoticeBarConfig::margin, &KWEasyNoticeBarConfig::setMargin>("margin");
    cls.property<&KWEasyNoticeBarConfig::textColor, &KWEasyNoticeBarConfig::setTextColor>(
        "textColor", rt::Ownership::Strong);
    cls.property<&KWEasyNoticeBarConfig::backgroundColor, &KWEasyNoticeBarConfig::setBackgroundColor>(
        "backgroundColor", rt::Ownership::Strong);
}

RT_IMPLEMENT(KWEasyNoticeBar)
{
    rt::addClassFunction<&kwEasyNoticeBarShow>(cls.cls(), "showAnimationWithConfig:");
    rt::addClassFunction<&kwEasyNoticeBarHideAll>(cls.cls(), "hideAll");
    cls.method<&KWEasyNoticeBar::showWithDuration>("showWithDuration:");
    cls.method<&KWEasyNoticeBar::config>("config");
    cls.method<&KWEasyNoticeBar::titleLabel>("titleLabel");
    cls.method<&KWEasyNoticeBar::imageView>("imageView");
}
