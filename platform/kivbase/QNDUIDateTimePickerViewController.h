// The engine's date and time picker: a sheet at the bottom of the screen over a dimmed cover, with
// a tool bar (Cancel, the title, OK) above a date picker in mode 0 (time), 1 (date) or 3 (hours
// and minutes of a count-down). OK tells the pick delegate the chosen date, Cancel or a tap on the
// cover tells it of the cancel; either way the sheet goes away first.
//
// Delegate messages: pickerViewController:didSelectDate: and pickerViewControllerDidCancleSelect:
// name the picker that answered; a delegate without them hears didSelectDate: and
// didCancleSelect. In mode 3 the date is today's midnight plus the chosen duration.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSString.h"
#include "platform/uikit/UIDatePicker.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

class QNDUIDateTimePickerViewController final : public UIViewController {
    RT_CLASS(QNDUIDateTimePickerViewController, UIViewController)
public:
    static constexpr double kPanelHeight = 260;

    QNDUIDateTimePickerViewController() = default;

    rt::Id pickDelegate() const { return m_delegate.lock(); }
    void setPickDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    // The id its answers are known by (the page's picker id).
    rt::Ref<NSString> UUID() const { return m_uuid; }
    void setUUID(rt::Ref<NSString> uuid) { m_uuid = std::move(uuid); }
    rt::Ref<NSString> pickerTitle() const { return m_title; }
    void setPickerTitle(rt::Ref<NSString> title) { m_title = std::move(title); }
    rt::Ref<NSDate> minimumDate() const { return m_minimumDate; }
    void setMinimumDate(rt::Ref<NSDate> date) { m_minimumDate = std::move(date); }
    rt::Ref<NSDate> maximumDate() const { return m_maximumDate; }
    void setMaximumDate(rt::Ref<NSDate> date) { m_maximumDate = std::move(date); }
    // Where the picker starts; nothing: now.
    rt::Ref<NSDate> startDate() const { return m_startDate; }
    void setStartDate(rt::Ref<NSDate> date) { m_startDate = std::move(date); }
    long datePickerMode() const { return m_mode; }
    // 0, 1 and 3; other modes are taken as 1.
    void setDatePickerMode(long mode);
    double countDownDuration() const { return m_countDown; }
    void setCountDownDuration(double seconds) { m_countDown = seconds; }
    // The rectangle it was shown from, in the view's coordinates.
    CGRect sourceRect() const { return m_sourceRect; }

    // Presents the sheet from the controller on top of the key window; `rect` in `view` is where
    // the pick was asked for (a popover's source on a pad).
    void showFormRect(CGRect rect, const rt::Ref<UIView>& view);
    rt::Ref<UIDatePicker> datePicker() const { return m_picker; }

    void loadView() override;
    void layOutPanel();
    void done();
    void cancel();
    void coverTapped(UIGestureRecognizer* tap);

private:
    void finish(bool chosen);

    rt::Weak<rt::Object> m_delegate;
    rt::Ref<NSString> m_uuid;
    rt::Ref<NSString> m_title;
    rt::Ref<NSDate> m_minimumDate;
    rt::Ref<NSDate> m_maximumDate;
    rt::Ref<NSDate> m_startDate;
    long m_mode { UIDatePickerModeDate };
    double m_countDown { 0 };
    CGRect m_sourceRect {};
    bool m_finished { false };
    rt::Ref<UIView> m_panel;
    rt::Ref<UIDatePicker> m_picker;
};
