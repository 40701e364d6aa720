// The native dialogs plug-in: page scripts open alerts, confirmations, prompts, action sheets,
// toasts, date and time pickers, an image preview, the application window's menu, the title-bar
// switches, the interface style, a waiting view and a wheel picker (docs/pages.md "Dialogs").
//
// One instance per frame. Dialogs whose answer comes through a delegate message are traced (kind,
// callback id) until they answer; action sheets opened with a script object id can be closed by
// the script. When the instance goes away (its frame closed) every traced dialog, the picker
// sheet, the waiting view, its date pickers and its preview are closed without answers.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/kivbase/H5KUIToast.h"
#include "platform/kivbase/JZSANavMenuStore.h"
#include "platform/kivbase/PGNativeImageSliderView.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDUIDateTimePickerViewController.h"
#include "platform/kivbase/QNDUIWaitingView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIAlertView.h"
#include "shell/JZPGPickerView.h"

#include <vector>

class H5CoreAlertViewController;

class PGNativeUI final : public PGPlugin {
    RT_CLASS(PGNativeUI, PGPlugin)
public:
    // The error code of a call whose parameters cannot be read (answered when it has a callback id).
    static constexpr long long kInvalidParameter = 2;
    // The error code of a cancelled date or time pick.
    static constexpr long long kPickCancelled = -2;

    PGNativeUI() = default;
    ~PGNativeUI() override;
    rt::Ref<PGPlugin> initWithWebView(QNDCoreAppFrame* frame, QNDCoreAppContext* app) override;

    // Dialogs with buttons.
    void alert(PGMethod*);
    void confirm(PGMethod*);
    void prompt(PGMethod*);
    void actionSheet(PGMethod*);
    void _NativeObj_close(PGMethod*);
    // Toasts, pickers, preview, menu, title bar, style, waiting view.
    void toast(PGMethod*);
    void closeToast(PGMethod*);
    void pickDate(PGMethod*);
    void pickTime(PGMethod*);
    void previewImage(PGMethod*);
    void closePreviewImage(PGMethod*);
    void showMenu(PGMethod*);
    void hideMenu(PGMethod*);
    rt::Ref<NSData> isTitlebarVisible(PGMethod*);
    void setTitlebarVisible(PGMethod*);
    rt::Ref<NSData> getTitlebarHeight(PGMethod*);
    void setUiStyle(PGMethod*);
    void WaitingView(PGMethod*);
    void WaitingView_setTitle(PGMethod*);
    void WaitingView_close(PGMethod*);
    void closeWaiting(PGMethod*);
    // The wheel picker sheet.
    void showPicker(PGMethod*);
    void updatePicker(PGMethod*);

    // Engine hooks.
    void onAppFrameWillClose(QNDCoreAppFrame*);
    void onNeedLayout();
    void handlCloseWaiting(rt::Object* notification);

    // Delegate messages.
    void didSelectDate(NSDate* date);
    void didCancleSelect();
    void pickerDidSelectDate(QNDUIDateTimePickerViewController* picker, NSDate* date);
    void pickerDidCancleSelect(QNDUIDateTimePickerViewController* picker);
    void alertViewController(H5CoreAlertViewController* controller, long index);
    void alertViewDidDismiss(rt::Object* alertView, long index);
    void actionSheetClicked(UIActionSheet* sheet, long index);
    void hudWasHidden(rt::Object* hud);
    void longPressForIndex(long index, NSString* url, NSString* path);
    void sliderLongPress(PGNativeImageSliderView* slider, long index, NSString* url, NSString* path);

    // The menu model of a menu style and its item styles.
    rt::Ref<JZSANavMenuStore> menuStoreWithStyle(const NSDictionary* style, const NSArray* itemStyles);
    // Records a dialog to trace under its key; answers the record.
    rt::Ref<class PGPopTraceInfo> tarckObj(
        const rt::Id& dialog, int64_t type, const rt::Ref<NSString>& callbackId);
    // Records a script-closable dialog under the script object id (nothing without an id).
    void addNativeObject(const rt::Id& dialog, const rt::Ref<NSString>& uuid,
        const rt::Ref<NSString>& callbackId, const rt::Ref<NSString>& type);

    // What tests look at.
    const rt::Ref<NSMutableDictionary>& datePicks() const { return m_pDatePickDic; }
    const rt::Ref<NSMutableDictionary>& popTrace() const { return m_pPopTrace; }
    const rt::Ref<QNDUIWaitingView>& waitingView() const { return m_pWaitingView; }
    const rt::Ref<NSMutableDictionary>& nativeObjects() const { return m_NativeObjArray; }
    const rt::Ref<NSMutableDictionary>& previews() const { return m_previewImgDic; }
    rt::Ref<H5KUIToast> lastToast() const { return curToast.lock(); }
    rt::Ref<JZPGPickerView> shownPicker() const { return pickerView.lock(); }
    rt::Ref<PGNativeImageSliderView> shownPreview() const { return imageSliderView.lock(); }

private:
    void answerPick(const rt::Ref<NSString>& pickerId, NSDate* date);
    void pick(PGMethod*, bool time);
    void closeWaitingView(bool answer);
    rt::Ref<UIView> frameView() const;
    void presentFromTop(const rt::Ref<UIViewController>& controller, bool animated);

    rt::Ref<NSMutableDictionary> m_pDatePickDic;
    rt::Ref<NSMutableDictionary> m_pPopTrace;
    rt::Ref<QNDUIWaitingView> m_pWaitingView;
    rt::Ref<NSMutableDictionary> m_NativeObjArray;
    rt::Ref<NSMutableDictionary> m_previewImgDic;
    rt::Weak<H5KUIToast> curToast;
    rt::Weak<JZPGPickerView> pickerView;
    rt::Weak<PGNativeImageSliderView> imageSliderView;
    // Date pickers this instance opened, closed with it.
    std::vector<rt::Weak<QNDUIDateTimePickerViewController>> m_datePickers;
    bool m_observing { false };
};
