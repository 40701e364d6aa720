#include "shell/JZPGPickerView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAccessibility.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIToolbar.h"

#include <cmath>

namespace {

std::string pickerUserText(const char* key)
{
    return JZLocalizable::userLocalizedStringForKey(NSString::string(key))->utf8();
}

// The row's element as a page sees it written ("%@").
std::string pickerRowText(const rt::Id& element)
{
    if (!element)
        return {};
    if (auto text = rt::dynamicCast<NSString>(element))
        return text->utf8();
    return element->describe();
}

// The wanted row of an entry of "value": a number's integer part, else 0.
long pickerWantedRow(const rt::Id& entry)
{
    auto number = rt::dynamicCast<NSNumber>(entry);
    if (!number)
        return 0;
    double value = number->doubleValue();
    if (!std::isfinite(value))
        return 0;
    return static_cast<long>(std::clamp(value, -1e15, 1e15));
}

rt::Ref<NSNumber> pickerIndex(long row)
{
    return NSNumber::numberWithLongLong(row);
}

} // namespace

void JZPGPickerView::showWithData(const NSDictionary* data)
{
    configPickerData(data);
    _show();
}

void JZPGPickerView::updateData(const NSDictionary* data)
{
    configPickerData(data);
}

long JZPGPickerView::rowsIn(long component) const
{
    if (component < 0 || static_cast<size_t>(component) >= m_dataRange->count())
        return 0;
    auto column = rt::dynamicCast<NSArray>(m_dataRange->objectAtIndex(static_cast<size_t>(component)));
    return column ? static_cast<long>(column->count()) : 0;
}

void JZPGPickerView::configPickerData(const NSDictionary* data)
{
    if (data) {
        if (auto range = rt::dynamicCast<NSArray>(data->objectForKey("range"))) {
            bool columns = std::all_of(range->begin(), range->end(),
                [](const rt::Id& column) { return rt::dynamicCast<NSArray>(column); });
            m_dataRange = columns ? range->copy() : rt::make<NSArray>();
        }
        if (auto value = rt::dynamicCast<NSArray>(data->objectForKey("value")))
            m_dataValue = value->copy();
    }
    buildViews();
    m_picker->reloadAllComponents();
    auto values = m_dataValue->mutableCopy();
    long columns = static_cast<long>(m_dataRange->count());
    for (long i = 0; i < columns; ++i) {
        long wanted = 0;
        if (static_cast<size_t>(i) < values->count())
            wanted = pickerWantedRow(values->objectAtIndex(static_cast<size_t>(i)));
        else
            values->insertObject(pickerIndex(0), static_cast<size_t>(i));
        // A wanted row outside the column shows row 0, and the answer says what the wheel shows.
        if (wanted < 0 || wanted >= rowsIn(i)) {
            wanted = 0;
            values->replaceObjectAtIndex(static_cast<size_t>(i), pickerIndex(0));
        }
        m_picker->selectRow(wanted, i, false);
    }
    m_dataValue = values->copy();
}

void JZPGPickerView::buildViews()
{
    if (m_pickerView)
        return;
    CGRect screen = UIScreen::mainScreen()->bounds();
    setFrame(screen);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    setAccessibilityIdentifier("JZPGPickerView");
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(rt::Ref<JZPGPickerView>(this), rt::sel("_coverTapped:"));
    addGestureRecognizer(tap);

    double height = kPanelHeight;
    if (auto window = JZUIKitAdditions::jz_getKeyWindow())
        height += window->safeAreaInsets().bottom;
    m_pickerView = rt::make<UIView>();
    m_pickerView->setFrame({ { 0, screen.size.height }, { screen.size.width, height } });
    m_pickerView->setBackgroundColor(UIColor::clearColor());

    auto bar = rt::make<UIToolbar>(CGRect { {}, { screen.size.width, kBarHeight } });
    auto self = rt::Ref<JZPGPickerView>(this);
    bar->setItems({ UIBarButtonItem::fixedSpace(20),
        UIBarButtonItem::itemWithTitle(pickerUserText("Cancel"), 0, self, rt::sel("_cancel")),
        UIBarButtonItem::flexibleSpace(),
        UIBarButtonItem::itemWithTitle(pickerUserText("OK"), 0, self, rt::sel("_done")),
        UIBarButtonItem::fixedSpace(20) });
    m_pickerView->addSubview(bar);

    m_picker
        = rt::make<UIPickerView>(CGRect { { 0, kBarHeight }, { screen.size.width, height - kBarHeight } });
    m_picker->setBackgroundColor(UIColor::colorWithDynamicProvider([](long style) {
        return style == 2 ? UIColor::colorWithWhite(0, 0.9) : UIColor::colorWithWhite(1, 0.95);
    }));
    m_picker->setDataSource(self);
    m_picker->setDelegate(self);
    m_picker->setAccessibilityIdentifier("JZPGPickerWheels");
    m_pickerView->addSubview(m_picker);
    addSubview(m_pickerView);
}

void JZPGPickerView::_show()
{
    auto window = JZUIKitAdditions::jz_getKeyWindow();
    if (window) {
        window->endEditing(true);
        window->addSubview(rt::Ref<JZPGPickerView>(this));
    }
    if (m_isAnimating)
        return;
    m_isAnimating = true;
    setHidden(false);
    UIAccessibilityPostNotification(UIAccessibilityLayoutChangedNotification, m_picker);
    rt::Ref<JZPGPickerView> self(this);
    double screenHeight = UIScreen::mainScreen()->bounds().size.height;
    UIView::animateWithDuration(
        kAnimationDuration,
        [self, screenHeight] {
            CGRect frame = self->m_pickerView->frame();
            frame.origin.y = screenHeight - frame.size.height;
            self->m_pickerView->setFrame(frame);
            self->setAlpha(1);
        },
        [self](bool) {
            self->m_isAnimating = false;
            // An OK or Cancel during the show must still take the sheet away.
            if (self->m_hideWanted) {
                self->m_hideWanted = false;
                self->_hide();
            }
        });
}

void JZPGPickerView::_hide()
{
    if (m_isAnimating) {
        m_hideWanted = !m_hiding;
        return;
    }
    m_hiding = true;
    m_isAnimating = true;
    rt::Ref<JZPGPickerView> self(this);
    double screenHeight = UIScreen::mainScreen()->bounds().size.height;
    UIView::animateWithDuration(
        kAnimationDuration,
        [self, screenHeight] {
            if (self->m_pickerView) {
                CGRect frame = self->m_pickerView->frame();
                frame.origin.y = screenHeight;
                self->m_pickerView->setFrame(frame);
            }
            self->setAlpha(0);
        },
        [self](bool) {
            self->setHidden(true);
            self->m_isAnimating = false;
            self->m_hiding = false;
            UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, self->superview());
            self->removeFromSuperview();
        });
}

void JZPGPickerView::_cancel()
{
    _hide();
    if (cancelBlock)
        cancelBlock();
}

void JZPGPickerView::_done()
{
    _hide();
    if (confirmBlock)
        confirmBlock(m_dataValue->copy());
}

void JZPGPickerView::coverTapped(UIGestureRecognizer* tap)
{
    // Taps on the panel belong to the panel.
    if (tap && m_pickerView
        && !CGRectContainsPoint(m_pickerView->bounds(), tap->locationInView(m_pickerView.get())))
        _cancel();
}

long JZPGPickerView::numberOfComponentsInPickerView(UIPickerView*)
{
    return static_cast<long>(m_dataRange->count());
}

long JZPGPickerView::numberOfRowsInComponent(UIPickerView*, long component)
{
    return rowsIn(component);
}

double JZPGPickerView::rowHeightForComponent(UIPickerView*, long)
{
    return kRowHeight;
}

rt::Ref<UIView> JZPGPickerView::viewForRow(UIPickerView* picker, long row, long component, UIView* reusing)
{
    std::string text;
    if (component >= 0 && static_cast<size_t>(component) < m_dataRange->count()) {
        auto column = rt::dynamicCast<NSArray>(m_dataRange->objectAtIndex(static_cast<size_t>(component)));
        if (column && row >= 0 && static_cast<size_t>(row) < column->count())
            text = pickerRowText(column->objectAtIndex(static_cast<size_t>(row)));
    }
    // A reused row only takes the new text.
    if (auto label = rt::dynamicCast<UILabel>(rt::Ref<UIView>(reusing))) {
        label->setText(text);
        return label;
    }
    auto label = rt::make<UILabel>();
    CGSize size = picker ? picker->rowSizeForComponent(component) : CGSize { 0, kRowHeight };
    label->setFrame({ {}, size });
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::colorWithDynamicProvider(
        [](long style) { return style == 2 ? UIColor::whiteColor() : UIColor::blackColor(); }));
    label->setText(text);
    return label;
}

void JZPGPickerView::didSelectRow(UIPickerView*, long row, long component)
{
    auto values = m_dataValue->mutableCopy();
    if (component >= 0 && static_cast<size_t>(component) < values->count())
        values->replaceObjectAtIndex(static_cast<size_t>(component), pickerIndex(row));
    else if (component >= 0)
        values->insertObject(pickerIndex(row), std::min(static_cast<size_t>(component), values->count()));
    m_dataValue = values->copy();
    if (changeBlock)
        changeBlock(m_dataValue->copy());
}

RT_IMPLEMENT(JZPGPickerView)
{
    cls.method<&JZPGPickerView::showWithData>("showWithData:");
    cls.method<&JZPGPickerView::updateData>("updateData:");
    cls.method<&JZPGPickerView::_show>("_show");
    cls.method<&JZPGPickerView::_hide>("_hide");
    cls.method<&JZPGPickerView::_cancel>("_cancel");
    cls.method<&JZPGPickerView::_done>("_done");
    cls.method<&JZPGPickerView::coverTapped>("_coverTapped:");
    cls.method<&JZPGPickerView::numberOfComponentsInPickerView>("numberOfComponentsInPickerView:");
    cls.method<&JZPGPickerView::numberOfRowsInComponent>("pickerView:numberOfRowsInComponent:");
    cls.method<&JZPGPickerView::rowHeightForComponent>("pickerView:rowHeightForComponent:");
    cls.method<&JZPGPickerView::viewForRow>("pickerView:viewForRow:forComponent:reusingView:");
    cls.method<&JZPGPickerView::didSelectRow>("pickerView:didSelectRow:inComponent:");
}
