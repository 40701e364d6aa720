#include "editor/KWBaseEditingController.h"

#include "editor/KWBrushCache.h"
#include "editor/KWEasyNoticeBar.h"
#include "editor/KWPresentationTracking.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIDeviceKWME.h"
#include "platform/base/NSAssertion.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

// Decoded stamp, smear and chalk images kept at once (the loaded patterns are never evicted).
constexpr unsigned long kKWBaseEditingBrushCacheLimit = 20;

constexpr double kBoxWidth = 120;
constexpr double kBoxHeight = 90;
constexpr double kProgressBoxHeight = 100;

// Whether the application's own window shows a home indicator: the delegate's `window`, when it
// answers one.
bool appWindowHasBottomInset()
{
    rt::Id delegate = UIApplication::sharedApplication()->delegate();
    if (!delegate || !rt::respondsTo(delegate, rt::sel("window")))
        return false;
    auto window = rt::dynamicCast<UIView>(rt::send<rt::Id>(delegate, rt::sel("window")));
    return window && window->safeAreaInsets().bottom > 0;
}

rt::Ref<NSString> copied(const rt::Ref<NSString>& text)
{
    return text ? text->copy() : nullptr;
}

} // namespace

KWBaseEditingController::~KWBaseEditingController()
{
    // Every opening of an editor starts without the colours and images of the one before.
    KWBrushCache::free();
    // An overlay on the key window would outlive the editor there.
    hideProgressHUD();
}

rt::Ref<KWBaseEditingController> KWBaseEditingController::init()
{
    rt::Id made = rt::send<rt::Id>(rt::Ref<KWBaseEditingController>(this), rt::sel("initWithOrientation:"),
        static_cast<long>(UIInterfaceOrientation::Portrait));
    return rt::dynamicCast<KWBaseEditingController>(made);
}

rt::Ref<KWBaseEditingController> KWBaseEditingController::initWithOrientation(long orientation)
{
    m_orientation = orientation;
    UIDeviceKWME::KWME_setOrientation(orientation);
    m_oKButtonTitleColorNormal = UIColor::colorWithRed(26 / 255.0, 173 / 255.0, 25 / 255.0, 1);
    m_cancelButtonTitleColorNormal = UIColor::colorWithWhite(0.8, 1);
    KWBrushCache::share()->setCountLimit(kKWBaseEditingBrushCacheLimit);
    setAutomaticallyAdjustsScrollViewInsets(false);
    if (appWindowHasBottomInset())
        m_isHiddenStatusBar = true;
    return rt::Ref<KWBaseEditingController>(this);
}

void KWBaseEditingController::setOKButtonTitle(const rt::Ref<NSString>& title)
{
    m_oKButtonTitle = copied(title);
}

void KWBaseEditingController::setCancelButtonTitle(const rt::Ref<NSString>& title)
{
    m_cancelButtonTitle = copied(title);
}

void KWBaseEditingController::setProcessHintStr(const rt::Ref<NSString>& text)
{
    m_processHintStr = copied(text);
}

unsigned long KWBaseEditingController::supportedInterfaceOrientations()
{
    bool landscape = m_orientation == static_cast<long>(UIInterfaceOrientation::LandscapeRight)
        || m_orientation == static_cast<long>(UIInterfaceOrientation::LandscapeLeft);
    return landscape ? UIInterfaceOrientationMask::Landscape : UIInterfaceOrientationMask::Portrait;
}

// ---- Appearance

void KWBaseEditingController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (!navigationController())
        NSAssertionFailure("KWBaseEditingController", "You must wrap it with UINavigationController");
    view()->setBackgroundColor(UIColor::blackColor());
}

void KWBaseEditingController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    if (auto window = UIApplication::sharedApplication()->keyWindow()) {
        window->setWindowLevel(UIWindowLevelStatusBar + 1);
        m_liftedWindow = window;
    }
}

void KWBaseEditingController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    bool phone = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Phone;
    auto navigation = navigationController();
    if (!phone || !navigation || navigation->modalPresentationStyle() != UIModalPresentationStyle::PageSheet)
        return;
    setModalInPresentation(true);
    if (auto pan = kw_dropShadowPanGestureRecognizer(*this)) {
        pan->setEnabled(false);
        m_disabledSheetPan = pan;
    }
}

void KWBaseEditingController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (auto window = m_liftedWindow.lock())
        window->setWindowLevel(UIWindowLevelNormal);
    m_liftedWindow.reset();
    if (auto pan = m_disabledSheetPan.lock())
        pan->setEnabled(true);
    m_disabledSheetPan.reset();
}

// ---- The progress overlay

void KWBaseEditingController::makeProgressHUD()
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    m_progressHUD = UIButton::buttonWithType(UIButtonTypeCustom);
    m_progressHUD->setBackgroundColor(UIColor::clearColor());
    m_progressHUD->setFrame(screen);

    m_HUDContainer = rt::make<UIView>(
        CGRect { { (screen.size.width - kBoxWidth) / 2, (screen.size.height - kBoxHeight) / 2 },
            { kBoxWidth, kBoxHeight } });
    m_HUDContainer->layer()->setCornerRadius(8);
    m_HUDContainer->setClipsToBounds(true);
    m_HUDContainer->setBackgroundColor(UIColor::darkGrayColor());
    m_HUDContainer->setAlpha(0.7);

    m_HUDIndicatorView = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    m_HUDIndicatorView->setFrame(CGRect { { 45, 15 }, { 30, 30 } });

    m_HUDLabel = rt::make<UILabel>(CGRect { { 0, 40 }, { kBoxWidth, 50 } });
    m_HUDLabel->setTextAlignment(NSTextAlignmentCenter);
    m_HUDLabel->setFont(UIFont::systemFontOfSize(15));
    m_HUDLabel->setTextColor(UIColor::whiteColor());

    m_HUDContainer->addSubview(m_HUDLabel);
    m_HUDContainer->addSubview(m_HUDIndicatorView);
    m_progressHUD->addSubview(m_HUDContainer);
}

void KWBaseEditingController::showProgressHUD()
{
    showProgressHUDText(nullptr, false, false);
}

void KWBaseEditingController::showProgressHUDText(const rt::Ref<NSString>& text)
{
    showProgressHUDText(text, false, false);
}

void KWBaseEditingController::showProgressVideoHUD()
{
    showProgressHUDText(nullptr, false, true);
}

void KWBaseEditingController::showProgressHUDText(const rt::Ref<NSString>& text, bool isTop, bool needProcess)
{
    hideProgressHUD();
    if (!m_progressHUD)
        makeProgressHUD();
    if (needProcess) {
        CGRect screen = UIScreen::mainScreen()->bounds();
        m_HUDContainer->setFrame(
            CGRect { { (screen.size.width - kBoxWidth) / 2, (screen.size.height - kBoxHeight) / 2 },
                { kBoxWidth, kProgressBoxHeight } });
        if (!m_ProgressView) {
            double width = m_HUDContainer->frame().size.width;
            m_ProgressView = rt::make<UIProgressView>(
                CGRect { { 10, CGRectGetMaxY(m_HUDLabel->frame()) }, { width - 20, 2.5 } });
            m_HUDContainer->addSubview(m_ProgressView);
        }
    }
    m_HUDLabel->setTextString(text ? text : NSBundleKWME::KWME_localizedStringForKey("_KWME_processHintStr"));
    m_HUDIndicatorView->startAnimating();
    rt::Ref<UIView> host;
    if (isTop)
        host = UIApplication::sharedApplication()->keyWindow();
    // Without a key window the overlay still covers the editor.
    if (!host)
        host = view();
    host->addSubview(m_progressHUD);
}

void KWBaseEditingController::setProgress(double progress)
{
    if (!m_ProgressView)
        return;
    // Clamped before narrowing: a double beyond float's range has no float value.
    double value = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    m_ProgressView->setProgressAnimated(static_cast<float>(value), true);
}

void KWBaseEditingController::hideProgressHUD()
{
    if (!m_progressHUD)
        return;
    m_progressHUD->removeFromSuperview();
    m_HUDIndicatorView->stopAnimating();
    if (m_ProgressView)
        m_ProgressView->setProgress(0);
}

namespace {

void showNotice(const rt::Ref<NSString>& text, KWEasyNoticeBarDisplayType type)
{
    auto config = rt::make<KWEasyNoticeBarConfig>();
    config->setTitle(text ? text->utf8() : std::string());
    config->setType(type);
    KWEasyNoticeBar::showAnimationWithConfig(config);
}

} // namespace

void KWBaseEditingController::showInfoMessage(const rt::Ref<NSString>& text)
{
    showNotice(text, KWEasyNoticeBarDisplayTypeInfo);
}

void KWBaseEditingController::showErrorMessage(const rt::Ref<NSString>& text)
{
    showNotice(text, KWEasyNoticeBarDisplayTypeError);
}

namespace {

void showTextOnly(KWBaseEditingController* self, rt::Ref<NSString> text)
{
    self->showProgressHUDText(text);
}

void showTextTopProgress(KWBaseEditingController* self, rt::Ref<NSString> text, bool isTop, bool needProcess)
{
    self->showProgressHUDText(text, isTop, needProcess);
}

} // namespace

RT_IMPLEMENT(KWBaseEditingController)
{
    cls.method<&KWBaseEditingController::init>("init");
    cls.method<&KWBaseEditingController::initWithOrientation>("initWithOrientation:");
    cls.method<&KWBaseEditingController::showProgressHUD>("showProgressHUD");
    cls.method<&KWBaseEditingController::showInfoMessage>("showInfoMessage:");
    cls.method<&KWBaseEditingController::showErrorMessage>("showErrorMessage:");
    cls.method<&showTextOnly>("showProgressHUDText:");
    cls.method<&KWBaseEditingController::showProgressVideoHUD>("showProgressVideoHUD");
    cls.method<&showTextTopProgress>("showProgressHUDText:isTop:needProcess:");
    cls.method<&KWBaseEditingController::setProgress>("setProgress:");
    cls.method<&KWBaseEditingController::hideProgressHUD>("hideProgressHUD");
    cls.method<&KWBaseEditingController::preferredScreenEdgesDeferringSystemGestures>(
        "preferredScreenEdgesDeferringSystemGestures");
    cls.property<&KWBaseEditingController::progressHUD>("progressHUD", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::HUDContainer>("HUDContainer", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::HUDIndicatorView>("HUDIndicatorView", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::HUDLabel>("HUDLabel", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::ProgressView>("ProgressView", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::isHiddenStatusBar, &KWBaseEditingController::setIsHiddenStatusBar>(
        "isHiddenStatusBar");
    cls.property<&KWBaseEditingController::oKButtonTitleColorNormal,
        &KWBaseEditingController::setOKButtonTitleColorNormal>(
        "oKButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::cancelButtonTitleColorNormal,
        &KWBaseEditingController::setCancelButtonTitleColorNormal>(
        "cancelButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWBaseEditingController::oKButtonTitle, &KWBaseEditingController::setOKButtonTitle>(
        "oKButtonTitle", rt::Ownership::Copy);
    cls.property<&KWBaseEditingController::cancelButtonTitle, &KWBaseEditingController::setCancelButtonTitle>(
        "cancelButtonTitle", rt::Ownership::Copy);
    cls.property<&KWBaseEditingController::processHintStr, &KWBaseEditingController::setProcessHintStr>(
        "processHintStr", rt::Ownership::Copy);
    cls.property<&KWBaseEditingController::orientation>("orientation");
}
