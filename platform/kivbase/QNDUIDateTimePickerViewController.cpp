#include "platform/kivbase/QNDUIDateTimePickerViewController.h"

#include "platform/base/NSCalendar.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIToolbar.h"

namespace {

class DatePickerCoverView final : public UIView {
    RT_CLASS_NAMED(DatePickerCoverView, "_QNDUIDatePickerCoverView", UIView)
public:
    explicit DatePickerCoverView(QNDUIDateTimePickerViewController* owner = nullptr)
        : m_owner(owner)
    {
    }

protected:
    void layoutSubviews() override
    {
        if (auto owner = m_owner.lock())
            owner->layOutPanel();
    }

private:
    rt::Weak<QNDUIDateTimePickerViewController> m_owner;
};

RT_IMPLEMENT(DatePickerCoverView) { }

std::string datePickerUserText(const char* key)
{
    return JZLocalizable::userLocalizedStringForKey(NSString::string(key))->utf8();
}

} // namespace

void QNDUIDateTimePickerViewController::setDatePickerMode(long mode)
{
    m_mode = mode == UIDatePickerModeTime || mode == UIDatePickerModeCountDownTimer ? mode
                                                                                    : UIDatePickerModeDate;
}

void QNDUIDateTimePickerViewController::loadView()
{
    auto cover = rt::make<DatePickerCoverView>(this);
    cover->setFrame(UIScreen::mainScreen()->bounds());
    cover->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(rt::Ref<QNDUIDateTimePickerViewController>(this), rt::sel("_coverTapped:"));
    cover->addGestureRecognizer(tap);

    m_panel = rt::make<UIView>();
    m_panel->setBackgroundColor(UIColor::whiteColor());
    auto bar = rt::make<UIToolbar>(CGRect { {}, { 0, 44 } });
    bar->setTag(1);
    auto self = rt::Ref<QNDUIDateTimePickerViewController>(this);
    auto title = rt::make<UILabel>();
    title->setText(m_title ? m_title->utf8() : std::string());
    title->sizeToFit();
    bar->setItems({ UIBarButtonItem::itemWithTitle(datePickerUserText("Cancel"), 0, self, rt::sel("_cancel")),
        UIBarButtonItem::flexibleSpace(), UIBarButtonItem::itemWithCustomView(title),
        UIBarButtonItem::flexibleSpace(),
        UIBarButtonItem::itemWithTitle(datePickerUserText("OK"), 0, self, rt::sel("_done")) });
    m_panel->addSubview(bar);

    m_picker = rt::make<UIDatePicker>();
    m_picker->setDatePickerMode(m_mode);
    m_picker->setMinimumDate(m_minimumDate);
    m_picker->setMaximumDate(m_maximumDate);
    if (m_mode == UIDatePickerModeCountDownTimer && m_countDown > 0)
        m_picker->setCountDownDuration(m_countDown);
    m_picker->setDate(m_startDate ? m_startDate : NSDate::date());
    m_panel->addSubview(m_picker);
    cover->addSubview(m_panel);
    setView(cover);
}

void QNDUIDateTimePickerViewController::layOutPanel()
{
    if (!m_panel)
        return;
    CGRect b = view()->bounds();
    double height = kPanelHeight + UIScreen::mainScreen()->safeAreaInsets().bottom;
    m_panel->setFrame({ { 0, b.size.height - height }, { b.size.width, height } });
    for (auto& sub : m_panel->subviews()) {
        if (sub->tag() == 1)
            sub->setFrame({ {}, { b.size.width, 44 } });
    }
    m_picker->setFrame({ { 0, 44 }, { b.size.width, kPanelHeight - 44 } });
}

void QNDUIDateTimePickerViewController::showFormRect(CGRect rect, const rt::Ref<UIView>& view)
{
    m_sourceRect = rect;
    (void)view;
    auto presenter = JZUIKitAdditions::jz_findCurrentShowingViewController();
    if (!presenter)
        return;
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
    presenter->presentViewController(rt::Ref<QNDUIDateTimePickerViewController>(this), true);
}

void QNDUIDateTimePickerViewController::done()
{
    finish(true);
}

void QNDUIDateTimePickerViewController::cancel()
{
    finish(false);
}

void QNDUIDateTimePickerViewController::coverTapped(UIGestureRecognizer* tap)
{
    // Taps on the panel are the panel's own.
    if (tap && m_panel && !CGRectContainsPoint(m_panel->bounds(), tap->locationInView(m_panel.get())))
        cancel();
}

void QNDUIDateTimePickerViewController::finish(bool chosen)
{
    if (m_finished)
        return;
    m_finished = true;
    rt::Ref<NSDate> date;
    if (chosen && m_picker) {
        date = m_picker->date();
        if (m_mode == UIDatePickerModeCountDownTimer) {
            auto calendar = NSCalendar::currentCalendar();
            auto today = calendar->components(
                NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, NSDate::date().get());
            auto midnight = calendar->dateFromComponents(today.get());
            date = NSDate::dateWithTimeIntervalSince1970(
                (midnight ? midnight->timeIntervalSince1970() : 0) + m_picker->countDownDuration());
        }
    }
    auto self = rt::Ref<QNDUIDateTimePickerViewController>(this);
    dismissViewController(true, [self, chosen, date] {
        auto delegate = self->m_delegate.lock();
        if (!delegate)
            return;
        if (chosen) {
            if (rt::respondsTo(delegate, rt::sel("pickerViewController:didSelectDate:")))
                rt::send<void>(delegate, rt::sel("pickerViewController:didSelectDate:"), self, date);
            else if (rt::respondsTo(delegate, rt::sel("didSelectDate:")))
                rt::send<void>(delegate, rt::sel("didSelectDate:"), date);
        } else {
            if (rt::respondsTo(delegate, rt::sel("pickerViewControllerDidCancleSelect:")))
                rt::send<void>(delegate, rt::sel("pickerViewControllerDidCancleSelect:"), self);
            else if (rt::respondsTo(delegate, rt::sel("didCancleSelect")))
                rt::send<void>(delegate, rt::sel("didCancleSelect"));
        }
    });
}

RT_IMPLEMENT(QNDUIDateTimePickerViewController)
{
    cls.method<&QNDUIDateTimePickerViewController::pickDelegate>("pickDelegate");
    cls.method<&QNDUIDateTimePickerViewController::setPickDelegate>("setPickDelegate:");
    cls.method<&QNDUIDateTimePickerViewController::setDatePickerMode>("setDatePickerMode:");
    cls.method<&QNDUIDateTimePickerViewController::showFormRect>("showFormRect:inView:");
    cls.method<&QNDUIDateTimePickerViewController::done>("_done");
    cls.method<&QNDUIDateTimePickerViewController::cancel>("_cancel");
    cls.method<&QNDUIDateTimePickerViewController::coverTapped>("_coverTapped:");
}
