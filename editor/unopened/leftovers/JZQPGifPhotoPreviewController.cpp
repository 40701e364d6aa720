#include "editor/unopened/leftovers/JZQPGifPhotoPreviewController.h"

#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPreviewToolBar.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"

rt::Ref<JZQPImagePickerController> JZQPGifPhotoPreviewController::picker() const
{
    return rt::dynamicCast<JZQPImagePickerController>(navigationController());
}

bool JZQPGifPhotoPreviewController::systemIsSevenOrLater()
{
    auto version = UIDevice::currentDevice()->systemVersion();
    return version && version->doubleValue() >= 7;
}

void JZQPGifPhotoPreviewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::blackColor());
    if (navigationController()) {
        auto navigation = picker();
        navigationItem()->setTitle("GIF " + (navigation ? navigation->previewBtnTitleStr() : std::string()));
    }
    configPreviewView();
    configBottomToolBar();
}

void JZQPGifPhotoPreviewController::configPreviewView()
{
    m_previewView = rt::make<JZQPPhotoPreviewView>(CGRectZero);
    m_previewView->setModel(m_model);
    rt::Weak<JZQPGifPhotoPreviewController> weak(this);
    m_previewView->setSingleTapGestureBlock([weak] {
        if (auto self = weak.lock())
            self->signleTapAction();
    });
    view()->addSubview(m_previewView);
}

void JZQPGifPhotoPreviewController::configBottomToolBar()
{
    auto navigation = picker();
    auto made = JZQPPreviewToolBar::make(rt::Id(this), navigation.get());
    m_toolBar = made.bar;
    m_doneButton = made.doneButton;
    if (!navigation) {
        m_doneButton->setTitle(NSBundleJZQPImagePicker::localized("Done"), UIControlStateNormal);
        m_doneButton->setTitleColor(
            UIColor::colorWithRed(83 / 255.0, 179 / 255.0, 17 / 255.0, 1), UIControlStateNormal);
    }

    m_sizeLabel = rt::make<UILabel>(CGRectMake(10, 0, 100, 44));
    m_sizeLabel->setTextColor(UIColor::whiteColor());
    m_sizeLabel->setFont(UIFont::systemFontOfSize(13));
    if (m_model) {
        // The library answers on its own queue; the label is written on main, while it lives.
        rt::Weak<UILabel> label(m_sizeLabel.get());
        JZQPImageManager::manager()->getPhotosBytesWithArray({ m_model }, [label](NSString* text) {
            dsp::Queue::main().async([label, size = rt::Ref<NSString>(text)] {
                if (auto shown = label.lock())
                    shown->setTextString(size);
            });
        });
    }
    m_toolBar->addSubview(m_sizeLabel);

    view()->addSubview(m_toolBar);
    if (navigation) {
        if (auto hook = navigation->gifPreviewPageUIConfigBlock())
            hook->call(rt::Id(m_toolBar), rt::Id(m_doneButton));
    }
}

void JZQPGifPhotoPreviewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto application = UIApplication::sharedApplication();
    m_originStatusBarStyle = static_cast<int64_t>(application->statusBarStyle());
    application->setStatusBarStyle(
        systemIsSevenOrLater() ? UIStatusBarStyle::LightContent : static_cast<UIStatusBarStyle>(2));
}

void JZQPGifPhotoPreviewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setStatusBarStyle(
        static_cast<UIStatusBarStyle>(m_originStatusBarStyle));
}

void JZQPGifPhotoPreviewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (!isViewLoaded())
        return;
    CGRect bounds = view()->bounds();
    if (m_previewView) {
        m_previewView->setFrame(bounds);
        if (auto scroll = m_previewView->scrollView())
            scroll->setFrame(bounds);
    }
    JZQPPreviewToolBar { m_toolBar, m_doneButton }.layOut(bounds);
    if (auto navigation = picker()) {
        if (auto hook = navigation->gifPreviewPageDidLayoutSubviewsBlock())
            hook->call(rt::Id(m_toolBar), rt::Id(m_doneButton));
    }
}

void JZQPGifPhotoPreviewController::signleTapAction()
{
    if (!m_toolBar)
        return;
    bool hidden = !m_toolBar->isHidden();
    m_toolBar->setHidden(hidden);
    auto navigation = navigationController();
    if (navigation)
        navigation->setNavigationBarHidden(hidden);
    if (!systemIsSevenOrLater())
        return;
    auto owner = picker();
    if (hidden || (owner && owner->needShowStatusBar()))
        UIApplication::sharedApplication()->setStatusBarHidden(hidden);
}

void JZQPGifPhotoPreviewController::doneButtonClick()
{
    // A tap while a dismissal runs asks for it again: the controllers drop that request with its
    // completion, so the picture is handed over once, when the running dismissal was this page's.
    rt::Ref<JZQPGifPhotoPreviewController> self(this);
    auto finish = [self] { self->callDelegateMethod(); };
    if (!navigationController()) {
        dismissViewController(true, finish);
        return;
    }
    auto navigation = picker();
    if (!navigation) {
        callDelegateMethod();
        return;
    }
    navigation->showProgressHUD();
    if (navigation->autoDismiss())
        navigation->dismissViewController(true, finish);
    else
        callDelegateMethod();
}

void JZQPGifPhotoPreviewController::callDelegateMethod()
{
    auto navigation = picker();
    if (!navigation)
        return;
    rt::Ref<UIImage> image;
    if (m_previewView && m_previewView->imageView())
        image = m_previewView->imageView()->image();
    rt::Id asset = m_model ? rt::Id(m_model->asset()) : rt::Id();
    static const rt::SEL message = rt::sel("imagePickerController:didFinishPickingGifImage:sourceAssets:");
    if (auto delegate = navigation->pickerDelegate(); delegate && rt::respondsTo(delegate, message))
        rt::send<void>(delegate, message, rt::Id(navigation), rt::Id(image), asset);
    if (auto handle = navigation->didFinishPickingGifImageHandle())
        handle->call(rt::Id(image), asset);
}

RT_IMPLEMENT(JZQPGifPhotoPreviewController)
{
    cls.property<&JZQPGifPhotoPreviewController::model, &JZQPGifPhotoPreviewController::setModel>(
        "model", rt::Ownership::Strong);
    cls.method<&JZQPGifPhotoPreviewController::configPreviewView>("configPreviewView");
    cls.method<&JZQPGifPhotoPreviewController::configBottomToolBar>("configBottomToolBar");
    cls.method<&JZQPGifPhotoPreviewController::signleTapAction>("signleTapAction");
    cls.method<&JZQPGifPhotoPreviewController::doneButtonClick>("doneButtonClick");
    cls.method<&JZQPGifPhotoPreviewController::callDelegateMethod>("callDelegateMethod");
}
