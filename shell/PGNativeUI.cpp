#include "shell/PGNativeUI.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5CoreAlertViewController.h"
#include "platform/kivbase/JZCoreAlertManager.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "shell/PGNativeUISupport.h"
#include "shell/PGPopTraceInfo.h"

#include <cmath>

using namespace nativeui;

namespace {

constexpr const char* kCloseWaitingNotification = "PGUICloseWaitingNotificationKey";

bool isLegacySystem()
{
    return PTDeviceOSInfo::systemVersion() < 3;
}

// A button title from any element: texts as they are, other values as they describe themselves.
std::string buttonTitle(const rt::Id& element)
{
    if (auto text = rt::dynamicCast<NSString>(element))
        return text->utf8();
    return element ? element->describe() : std::string();
}

// A dialog to take down, and how.
struct ShownDialog {
    rt::Ref<UIViewController> controller;
    std::function<void()> dismiss;
};

// A presenter dismisses what it presents and a dismissal ends a turn later, so the dialogs go from
// the top, one layer a turn.
void dismissFromTop(std::vector<ShownDialog> shown, int round)
{
    bool left = false;
    for (auto& entry : shown) {
        auto& controller = entry.controller;
        if (!controller || !controller->presentingViewController()) {
            controller = nullptr;
            continue;
        }
        if (controller->presentedViewController()) {
            left = true;
            continue;
        }
        entry.dismiss();
        controller = nullptr;
    }
    if (left && round < 32)
        dsp::Queue::main().async([shown = std::move(shown), round] { dismissFromTop(shown, round + 1); });
}

rt::Ref<NSArray> okCancel()
{
    return NSArray::array({ userText("OK"), userText("Cancel") });
}

} // namespace

rt::Ref<PGPlugin> PGNativeUI::initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app)
{
    PGPlugin::initWithWebView(frame, app);
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("handlCloseWaiting:"), NSString::string(kCloseWaitingNotification), nullptr);
    m_observing = true;
    return rt::Ref<PGPlugin>(this);
}

PGNativeUI::~PGNativeUI()
{
    // Runs while the instance is going away: nothing here may take a new reference to it.
    if (auto sheet = pickerView.lock())
        sheet->_hide();
    if (m_pWaitingView) {
        m_pWaitingView->setDelegate(nullptr);
        m_pWaitingView->removeFromSuperview();
        m_pWaitingView = nullptr;
    }
    if (m_observing)
        NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_pDatePickDic)
        m_pDatePickDic->removeAllObjects();
    // Controllers to take down: a presenter dismisses what it presents, so they go from the top.
    std::vector<ShownDialog> shown;
    auto plain = [&shown](rt::Ref<UIViewController> controller) {
        shown.push_back({ controller, [controller] { controller->dismissViewController(false); } });
    };
    for (auto& weak : m_datePickers) {
        if (auto picker = weak.lock()) {
            picker->setPickDelegate(nullptr);
            plain(picker);
        }
    }
    if (auto slider = imageSliderView.lock())
        slider->removeFromSuperview();
    if (m_pPopTrace) {
        for (const auto& [key, value] : *m_pPopTrace) {
            auto info = rt::dynamicCast<PGPopTraceInfo>(value);
            if (!info)
                continue;
            switch (info->type) {
            case PGPopTraceInfo::kLegacyActionSheet:
                if (auto sheet = rt::dynamicCast<UIActionSheet>(info->actionSheet)) {
                    sheet->setDelegate(nullptr);
                    if (auto controller = sheet->controller())
                        shown.push_back(
                            { controller, [sheet] { sheet->dismissWithClickedButtonIndex(0, false); } });
                }
                break;
            case PGPopTraceInfo::kCustomAlert:
                if (auto alert = rt::dynamicCast<H5CoreAlertViewController>(info->alertView)) {
                    alert->setDelegate(nullptr);
                    plain(alert);
                }
                break;
            case PGPopTraceInfo::kActionSheet:
                if (auto sheet = rt::dynamicCast<UIAlertController>(info->actionSheet))
                    plain(sheet);
                break;
            case PGPopTraceInfo::kLegacyPrompt:
                // Nobody is left to hear it, so it goes too.
                if (auto prompt = rt::dynamicCast<UIAlertView>(info->alertView)) {
                    prompt->setDelegate(nullptr);
                    if (auto controller = prompt->controller())
                        shown.push_back(
                            { controller, [prompt] { prompt->dismissWithClickedButtonIndex(-1, false); } });
                }
                break;
            default:
                break;
            }
        }
    }
    dismissFromTop(std::move(shown), 0);
    m_pPopTrace = nullptr;
    m_previewImgDic = nullptr;
}

rt::Ref<UIView> PGNativeUI::frameView() const
{
    return JSFrameContext();
}

void PGNativeUI::presentFromTop(const rt::Ref<UIViewController>& controller, bool animated)
{
    if (auto presenter = JZUIKitAdditions::jz_findCurrentShowingViewController())
        presenter->presentViewController(controller, animated);
}

rt::Ref<PGPopTraceInfo> PGNativeUI::tarckObj(
    const rt::Id& dialog, int64_t type, const rt::Ref<NSString>& callbackId)
{
    if (!m_pPopTrace)
        m_pPopTrace = rt::make<NSMutableDictionary>();
    auto info = PGPopTraceInfo::infoWithType(type, callbackId);
    if (type == PGPopTraceInfo::kCustomAlert || type == PGPopTraceInfo::kLegacyPrompt)
        info->alertView = dialog;
    else
        info->actionSheet = dialog;
    m_pPopTrace->setObject(info, PGPopTraceInfo::getObjectKey(dialog.get()));
    return info;
}

void PGNativeUI::addNativeObject(const rt::Id& dialog, const rt::Ref<NSString>& uuid,
    const rt::Ref<NSString>& callbackId, const rt::Ref<NSString>& type)
{
    if (!uuid || !dialog)
        return;
    if (!m_NativeObjArray)
        m_NativeObjArray = rt::make<NSMutableDictionary>();
    auto record = rt::make<NSMutableDictionary>();
    record->setObject(dialog, "natObj");
    if (callbackId)
        record->setObject(callbackId, "cbid");
    if (type)
        record->setObject(type, "type");
    m_NativeObjArray->setObject(record, uuid);
}

// ---- alert, confirm, prompt

void PGNativeUI::alert(PGMethod* method)
{
    auto p = params(method);
    auto callbackId = paramAs<NSString>(p.get(), 1);
    if (paramCount(p.get()) < 4) {
        if (callbackId)
            toErrorCallback(callbackId, kInvalidParameter);
        return;
    }
    auto message = paramAs<NSString>(p.get(), 0);
    auto title = paramAs<NSString>(p.get(), 2);
    auto button = paramAs<NSString>(p.get(), 3);
    if (!button)
        button = userText("OK");
    rt::Weak<PGNativeUI> weak(rt::Ref<PGNativeUI>(this));
    JZCoreAlertManager::sharedManager()->showAlert(title ? title : NSString::string(""), message,
        NSArray::array({ button }), [weak, callbackId](unsigned long index) {
            auto self = weak.lock();
            if (!self || !callbackId)
                return;
            self->toSucessCallback(callbackId,
                NSDictionary::dictionary(
                    { { nsstr("index"), NSNumber::numberWithUnsignedLongLong(index) } }));
        });
}

void PGNativeUI::confirm(PGMethod* method)
{
    auto p = params(method);
    auto message = paramAs<NSString>(p.get(), 0);
    auto callbackId = paramAs<NSString>(p.get(), 1);
    auto options = param(p.get(), 2);
    rt::Ref<NSString> title;
    rt::Ref<NSArray> buttons;
    long position = 0;
    if (auto text = rt::dynamicCast<NSString>(options)) {
        title = text;
        buttons = paramAs<NSArray>(p.get(), 3);
    } else if (auto dict = rt::dynamicCast<NSDictionary>(options)) {
        title = rt::dynamicCast<NSString>(dict->objectForKey(g_qnd_string_title));
        buttons = rt::dynamicCast<NSArray>(dict->objectForKey("buttons"));
        auto map = NSDictionary::dictionary({ { nsstr(g_qnd_string_center), NSNumber::numberWithInt(0) },
            { nsstr(g_qnd_string_top), NSNumber::numberWithInt(1) },
            { nsstr(g_qnd_string_bottom), NSNumber::numberWithInt(2) } });
        position = static_cast<long>(
            PGPluginParamHelper::getEnumValue(dict->objectForKey("verticalAlign").get(), map.get(), 0));
    }
    if (position == 1 || position == 2) {
        if (!buttons || buttons->count() == 0)
            buttons = okCancel();
        auto controller = rt::make<H5CoreAlertViewController>();
        controller->initWithTitle(title, message, buttons, position);
        controller->setDelegate(rt::Ref<PGNativeUI>(this));
        if (!isLegacySystem())
            controller->setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
        presentFromTop(controller, false);
        tarckObj(controller, PGPopTraceInfo::kCustomAlert, callbackId);
        return;
    }
    auto titles = rt::make<NSMutableArray>();
    if (buttons) {
        for (const auto& element : *buttons)
            titles->addObject(NSString::string(buttonTitle(element)));
    }
    rt::Ref<NSArray> shown = titles->count() ? titles->copy() : okCancel();
    rt::Weak<PGNativeUI> weak(rt::Ref<PGNativeUI>(this));
    JZCoreAlertManager::sharedManager()->showAlert(
        title ? title : NSString::string(""), message, shown, [weak, callbackId](unsigned long index) {
            auto self = weak.lock();
            if (self && callbackId)
                self->toSucessCallbackWithInt(callbackId, static_cast<long long>(index));
        });
}

void PGNativeUI::prompt(PGMethod* method)
{
    auto p = params(method);
    auto message = paramAs<NSString>(p.get(), 0);
    auto callbackId = paramAs<NSString>(p.get(), 1);
    auto title = paramAs<NSString>(p.get(), 2);
    auto placeholder = paramAs<NSString>(p.get(), 3);
    auto buttons = paramAs<NSArray>(p.get(), 4);
    // A prompt without a single button could never be answered or closed.
    if (buttons && buttons->count() == 0)
        buttons = nullptr;
    if (isLegacySystem()) {
        std::vector<std::string> titles;
        if (buttons) {
            for (const auto& element : *buttons)
                titles.push_back(buttonTitle(element));
        } else {
            titles = { userText("OK")->utf8(), userText("Cancel")->utf8() };
        }
        auto view = rt::make<UIAlertView>(title ? std::optional(title->utf8()) : std::nullopt,
            message ? std::optional(message->utf8()) : std::nullopt, rt::Ref<PGNativeUI>(this), std::nullopt,
            titles);
        view->setAlertViewStyle(UIAlertViewStylePlainTextInput);
        if (placeholder)
            view->textFieldAtIndex(0)->setPlaceholder(placeholder);
        view->show();
        tarckObj(view, PGPopTraceInfo::kLegacyPrompt, callbackId);
        return;
    }
    auto controller = UIAlertController::alert(title ? title->utf8() : std::string(),
        message ? message->utf8() : std::string(), UIAlertControllerStyleAlert);
    controller->addTextFieldWithConfigurationHandler([placeholder](UITextField* field) {
        if (placeholder && field)
            field->setPlaceholder(placeholder);
    });
    rt::Weak<PGNativeUI> weak(rt::Ref<PGNativeUI>(this));
    rt::Weak<UIAlertController> weakController(controller);
    auto answer = [weak, weakController, callbackId](UIAlertAction* action) {
        auto self = weak.lock();
        auto shown = weakController.lock();
        if (!self || !shown || !callbackId)
            return;
        long index = 0;
        const auto& actions = shown->actions();
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].get() == action)
                index = static_cast<long>(i);
        }
        std::string text;
        if (!shown->textFields().empty())
            text = shown->textFields().front()->text();
        self->toSucessCallback(callbackId,
            NSDictionary::dictionary({ { nsstr(g_qnd_string_message), NSString::string(text) },
                { nsstr("index"), NSNumber::numberWithLongLong(index) } }));
    };
    if (buttons) {
        for (const auto& element : *buttons)
            controller->addAction(
                UIAlertAction::action(buttonTitle(element), UIAlertActionStyleDefault, answer));
    } else {
        controller->addAction(
            UIAlertAction::action(userText("OK")->utf8(), UIAlertActionStyleDefault, answer));
        controller->addAction(
            UIAlertAction::action(userText("Cancel")->utf8(), UIAlertActionStyleCancel, answer));
    }
    presentFromTop(controller, true);
}

// ---- action sheets

void PGNativeUI::actionSheet(PGMethod* method)
{
    auto p = params(method);
    auto callbackId = paramAs<NSString>(p.get(), 1);
    if (paramCount(p.get()) < 2)
        return;
    auto options = paramAs<NSDictionary>(p.get(), 0);
    rt::Ref<NSString> uuid = paramCount(p.get()) >= 3 ? paramAs<NSString>(p.get(), 2) : nullptr;
    rt::Ref<NSString> title;
    rt::Ref<NSString> cancelTitle;
    struct Button {
        std::string title;
        bool destructive;
    };
    std::vector<Button> buttons;
    CGRect popover { { 0, 0 }, { -1, -1 } };
    if (options) {
        title = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_title));
        cancelTitle = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_cancel));
        if (cancelTitle && cancelTitle->utf16().empty())
            cancelTitle = userText("Cancel");
        if (auto list = rt::dynamicCast<NSArray>(options->objectForKey("buttons"))) {
            for (const auto& element : *list) {
                auto entry = rt::dynamicCast<NSDictionary>(element);
                auto text
                    = entry ? rt::dynamicCast<NSString>(entry->objectForKey(g_qnd_string_title)) : nullptr;
                if (!text)
                    continue;
                auto style = rt::dynamicCast<NSString>(entry->objectForKey(g_qnd_string_style));
                buttons.push_back({ text->utf8(), sameWord(style.get(), "destructive") });
            }
        }
        if (auto rect = rt::dynamicCast<NSDictionary>(options->objectForKey(g_qnd_string_popover))) {
            auto read = [&](const char* key) {
                double value = PGPluginParamHelper::getFloatValueInDict(rect.get(), key, 0);
                return std::isfinite(value) ? value : 0.0;
            };
            CGRect given { { read(g_qnd_string_left), read(g_qnd_string_top) },
                { read(g_qnd_string_width), read(g_qnd_string_height) } };
            if (given.size.width > 0 && given.size.height > 0)
                popover = given;
        }
    }
    if (buttons.empty() && !cancelTitle && !title)
        return;

    if (isLegacySystem()) {
        std::optional<std::string> destructive;
        std::vector<std::string> others;
        auto indexes = rt::make<NSMutableArray>();
        for (auto& button : buttons) {
            indexes->addObject(NSNumber::numberWithInt(button.destructive ? 1 : 0));
            if (button.destructive && !destructive)
                destructive = button.title;
            else
                others.push_back(button.title);
        }
        auto sheet = rt::make<UIActionSheet>(title ? std::optional(title->utf8()) : std::nullopt,
            rt::Ref<PGNativeUI>(this), std::nullopt, destructive, others);
        if (cancelTitle)
            sheet->setCancelButtonIndex(sheet->addButtonWithTitle(cancelTitle->utf8()));
        if (auto view = frameView())
            sheet->showInView(view);
        auto info = tarckObj(sheet, PGPopTraceInfo::kLegacyActionSheet, callbackId);
        info->buttonIndexs = indexes->copy();
        addNativeObject(sheet, uuid, callbackId, nsstr("actionsheet"));
        return;
    }

    auto controller = UIAlertController::alert(
        title ? title->utf8() : std::string(), std::string(), UIAlertControllerStyleActionSheet);
    rt::Weak<PGNativeUI> weak(rt::Ref<PGNativeUI>(this));
    rt::Weak<UIAlertController> weakController(controller);
    auto answer = [weak, weakController, callbackId](long value) {
        auto self = weak.lock();
        if (!self)
            return;
        if (callbackId)
            self->toCallback(
                callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, value));
        if (auto shown = weakController.lock(); shown && self->m_pPopTrace)
            self->m_pPopTrace->removeObjectForKey(PGPopTraceInfo::getObjectKey(shown.get()).get());
    };
    if (cancelTitle)
        controller->addAction(UIAlertAction::action(
            cancelTitle->utf8(), UIAlertActionStyleCancel, [answer](UIAlertAction*) { answer(0); }));
    long number = 0;
    for (auto& button : buttons) {
        long k = ++number;
        controller->addAction(UIAlertAction::action(button.title,
            button.destructive ? UIAlertActionStyleDestructive : UIAlertActionStyleDefault,
            [answer, k](UIAlertAction*) { answer(k); }));
    }
    if (controller->modalPresentationStyle() == UIModalPresentationStyle::Popover) {
        auto popoverController = controller->popoverPresentationController();
        rt::Ref<UIView> source = frameView();
        if (!source || !source->superview()) {
            auto app = appContext();
            auto window = app ? app->appWindow() : nullptr;
            auto top = window ? window->getTopWebview() : nullptr;
            source = top ? rt::Ref<UIView>(top) : rt::Ref<UIView>(window);
        }
        if (popoverController && source) {
            popoverController->setSourceView(source);
            CGRect b = source->bounds();
            popoverController->setSourceRect(popover.size.height == -1
                    ? CGRect { { b.origin.x + b.size.width / 2, b.origin.y + b.size.height }, { 1, 1 } }
                    : popover);
            popoverController->setPermittedArrowDirections(15);
        }
    }
    presentFromTop(controller, true);
    tarckObj(controller, PGPopTraceInfo::kActionSheet, callbackId);
    addNativeObject(controller, uuid, callbackId, nsstr("actionsheet"));
}

void PGNativeUI::_NativeObj_close(PGMethod* method)
{
    auto uuid = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
    if (!uuid || !m_NativeObjArray)
        return;
    auto record = rt::dynamicCast<NSDictionary>(m_NativeObjArray->objectForKey(uuid.get()));
    auto dialog = record ? record->objectForKey("natObj") : nullptr;
    if (!dialog)
        return;
    if (auto legacy = rt::dynamicCast<UIActionSheet>(dialog)) {
        if (m_pPopTrace)
            m_pPopTrace->removeObjectForKey(PGPopTraceInfo::getObjectKey(legacy.get()).get());
        legacy->dismissWithClickedButtonIndex(-1, true);
    } else if (auto controller = rt::dynamicCast<UIAlertController>(dialog)) {
        if (m_pPopTrace)
            m_pPopTrace->removeObjectForKey(PGPopTraceInfo::getObjectKey(controller.get()).get());
        if (controller->presentingViewController())
            controller->dismissViewController(true);
    }
    auto type = rt::dynamicCast<NSString>(record->objectForKey("type"));
    auto callbackId = rt::dynamicCast<NSString>(record->objectForKey("cbid"));
    if (type && type->utf8() == "actionsheet" && callbackId)
        toCallback(callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, -1));
    m_NativeObjArray->removeObjectForKey(uuid.get());
    if (m_NativeObjArray->count() == 0)
        m_NativeObjArray = nullptr;
}

// ---- delegate messages of the dialogs with buttons

void PGNativeUI::alertViewController(H5CoreAlertViewController* controller, long index)
{
    alertViewDidDismiss(controller, index);
}

void PGNativeUI::alertViewDidDismiss(rt::Object* alertView, long index)
{
    if (!alertView || !m_pPopTrace)
        return;
    auto key = PGPopTraceInfo::getObjectKey(alertView);
    auto info = rt::dynamicCast<PGPopTraceInfo>(m_pPopTrace->objectForKey(key.get()));
    if (!info)
        return;
    rt::Ref<PGPopTraceInfo> keep(info);
    m_pPopTrace->removeObjectForKey(key.get());
    if (info->type == PGPopTraceInfo::kCustomAlert) {
        if (info->JSCbID)
            toSucessCallbackWithInt(info->JSCbID, index);
        if (auto controller = rt::dynamicCast<H5CoreAlertViewController>(info->alertView))
            controller->dismissViewController(false);
    } else if (info->type == PGPopTraceInfo::kLegacyPrompt) {
        std::string text;
        if (auto view = rt::dynamicCast<UIAlertView>(info->alertView))
            text = view->textFieldAtIndex(0)->text();
        if (info->JSCbID)
            toSucessCallback(info->JSCbID,
                NSDictionary::dictionary({ { nsstr(g_qnd_string_message), NSString::string(text) },
                    { nsstr("index"), NSNumber::numberWithLongLong(index) } }));
    }
}

void PGNativeUI::actionSheetClicked(UIActionSheet* sheet, long index)
{
    if (!sheet || !m_pPopTrace)
        return;
    auto key = PGPopTraceInfo::getObjectKey(sheet);
    auto info = rt::dynamicCast<PGPopTraceInfo>(m_pPopTrace->objectForKey(key.get()));
    if (!info)
        return;
    m_pPopTrace->removeObjectForKey(key.get());
    if (info->type != PGPopTraceInfo::kLegacyActionSheet || !info->JSCbID)
        return;
    long destructivePosition = 0;
    if (info->buttonIndexs) {
        for (size_t i = 0; i < info->buttonIndexs->count(); ++i) {
            auto flag = rt::dynamicCast<NSNumber>(info->buttonIndexs->objectAtIndex(i));
            if (flag && flag->longValue() == 1) {
                destructivePosition = static_cast<long>(i);
                break;
            }
        }
    }
    bool hasDestructive = sheet->destructiveButtonIndex() >= 0;
    long answer;
    if (index == sheet->cancelButtonIndex() && index >= 0) {
        answer = 0;
    } else if (hasDestructive && index == sheet->destructiveButtonIndex()) {
        answer = destructivePosition + 1;
    } else {
        long j = hasDestructive ? index - 1 : index;
        if (sheet->cancelButtonIndex() >= 0 && sheet->cancelButtonIndex() != sheet->numberOfButtons() - 1)
            --j;
        answer = (!hasDestructive || j < destructivePosition) ? j + 1 : j + 2;
    }
    toSucessCallbackWithInt(info->JSCbID, answer);
}

RT_IMPLEMENT(PGNativeUI)
{
    cls.method<&PGNativeUI::alert>("alert:");
    cls.method<&PGNativeUI::confirm>("confirm:");
    cls.method<&PGNativeUI::prompt>("prompt:");
    cls.method<&PGNativeUI::actionSheet>("actionSheet:");
    cls.method<&PGNativeUI::_NativeObj_close>("_NativeObj_close:");
    cls.method<&PGNativeUI::toast>("toast:");
    cls.method<&PGNativeUI::closeToast>("closeToast:");
    cls.method<&PGNativeUI::pickDate>("pickDate:");
    cls.method<&PGNativeUI::pickTime>("pickTime:");
    cls.method<&PGNativeUI::previewImage>("previewImage:");
    cls.method<&PGNativeUI::closePreviewImage>("closePreviewImage:");
    cls.method<&PGNativeUI::showMenu>("showMenu:");
    cls.method<&PGNativeUI::hideMenu>("hideMenu:");
    cls.method<&PGNativeUI::isTitlebarVisible>("isTitlebarVisible:");
    cls.method<&PGNativeUI::setTitlebarVisible>("setTitlebarVisible:");
    cls.method<&PGNativeUI::getTitlebarHeight>("getTitlebarHeight:");
    cls.method<&PGNativeUI::setUiStyle>("setUiStyle:");
    cls.method<&PGNativeUI::WaitingView>("WaitingView:");
    cls.method<&PGNativeUI::WaitingView_setTitle>("WaitingView_setTitle:");
    cls.method<&PGNativeUI::WaitingView_close>("WaitingView_close:");
    cls.method<&PGNativeUI::closeWaiting>("closeWaiting:");
    cls.method<&PGNativeUI::showPicker>("showPicker:");
    cls.method<&PGNativeUI::updatePicker>("updatePicker:");
    cls.method<&PGNativeUI::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGNativeUI::onNeedLayout>("onNeedLayout");
    cls.method<&PGNativeUI::handlCloseWaiting>("handlCloseWaiting:");
    cls.method<&PGNativeUI::didSelectDate>("didSelectDate:");
    cls.method<&PGNativeUI::didCancleSelect>("didCancleSelect");
    cls.method<&PGNativeUI::pickerDidSelectDate>("pickerViewController:didSelectDate:");
    cls.method<&PGNativeUI::pickerDidCancleSelect>("pickerViewControllerDidCancleSelect:");
    cls.method<&PGNativeUI::alertViewController>("alertViewController:clickedButtonAtIndex:");
    cls.method<&PGNativeUI::alertViewDidDismiss>("alertView:didDismissWithButtonIndex:");
    cls.method<&PGNativeUI::actionSheetClicked>("actionSheet:clickedButtonAtIndex:");
    cls.method<&PGNativeUI::hudWasHidden>("hudWasHidden:");
    cls.method<&PGNativeUI::longPressForIndex>("longPressForIndex:url:path:");
    cls.method<&PGNativeUI::sliderLongPress>("sliderView:longPressForIndex:url:path:");
    cls.method<&PGNativeUI::menuStoreWithStyle>("menuStoreWithStyle:withMenuItemStyles:");
    cls.protocol("QNDUIDateTimePickerViewControllerDelegate");
    cls.protocol("H5CoreAlertViewControllerDelegate");
    cls.protocol("QNDUIWaitingViewDelegate");
    cls.protocol("JZSlidrImageItemDelegate");
    cls.protocol("UIActionSheetDelegate");
}
