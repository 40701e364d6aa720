// The wheel picker sheet: a dimmed cover over the screen with a bottom panel of a tool bar (Cancel,
// OK) and one wheel per column of choices. Pages pass {"range": [[row, ...], ...], "value":
// [index, ...]}; OK answers the selected indices, every turn of a wheel reports them, Cancel or a
// tap on the dimmed area cancels. While shown the key window holds the sheet; hidden, it leaves.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIView.h"

#include <functional>

class JZPGPickerView final : public UIView {
    RT_CLASS(JZPGPickerView, UIView)
public:
    static constexpr double kPanelHeight = 260;
    static constexpr double kBarHeight = 44;
    static constexpr double kRowHeight = 44;
    static constexpr double kAnimationDuration = 0.35;

    JZPGPickerView() = default;

    bool isAnimating() const { return m_isAnimating; }
    // Asked to hide: on its way off the screen.
    bool isLeaving() const { return m_hiding || m_hideWanted; }
    std::function<void(rt::Ref<NSArray>)> confirmBlock;
    std::function<void(rt::Ref<NSArray>)> changeBlock;
    std::function<void()> cancelBlock;

    // Configures with the data, then shows the sheet.
    void showWithData(const NSDictionary* data);
    // Configures only.
    void updateData(const NSDictionary* data);
    void _show();
    void _hide();
    void _cancel();
    void _done();
    void coverTapped(UIGestureRecognizer* tap);

    const rt::Ref<NSArray>& dataRange() const { return m_dataRange; }
    const rt::Ref<NSArray>& dataValue() const { return m_dataValue; }
    rt::Ref<UIPickerView> picker() const { return m_picker; }
    rt::Ref<UIView> panel() const { return m_pickerView; }

    // The wheels' data source and delegate.
    long numberOfComponentsInPickerView(UIPickerView*);
    long numberOfRowsInComponent(UIPickerView*, long component);
    double rowHeightForComponent(UIPickerView*, long component);
    rt::Ref<UIView> viewForRow(UIPickerView*, long row, long component, UIView* reusing);
    void didSelectRow(UIPickerView*, long row, long component);

private:
    void configPickerData(const NSDictionary* data);
    void buildViews();
    // Rows of a column (0 beyond the columns).
    long rowsIn(long component) const;

    bool m_isAnimating { false };
    // Asked to hide while the show animation runs; done when it ends.
    bool m_hideWanted { false };
    bool m_hiding { false };
    rt::Ref<UIView> m_pickerView;
    rt::Ref<UIPickerView> m_picker;
    rt::Ref<NSArray> m_dataRange { rt::make<NSArray>() };
    rt::Ref<NSArray> m_dataValue { rt::make<NSArray>() };
};
