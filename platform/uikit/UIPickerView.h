// A picker of wheels (components), each a column of rows with one selected row in the middle band.
// Counts come from the data source (numberOfComponentsInPickerView:,
// pickerView:numberOfRowsInComponent:), rows from the delegate: a view
// (pickerView:viewForRow:forComponent:reusingView:, handed a row view that went out of sight for
// reuse), else an attributed or plain title shown in a centred label (also reused). Widths and row
// heights may come from the delegate (pickerView:widthForComponent:, pickerView:rowHeightForComponent:);
// otherwise the components share the width and rows are 32 points tall. Only rows in sight have
// views. selectRow:inComponent:animated: tells nobody; a person turning a wheel (turnWheel) ends
// with pickerView:didSelectRow:inComponent:.
#pragma once

#include "platform/uikit/UIView.h"

#include <map>
#include <vector>

class UIPickerView : public UIView {
    RT_CLASS(UIPickerView, UIView)
public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 32;

    UIPickerView();
    explicit UIPickerView(CGRect frame);

    rt::Id dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const rt::Id& source);
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate);

    long numberOfComponents() const { return static_cast<long>(m_components.size()); }
    long numberOfRowsInComponent(long component) const;
    CGSize rowSizeForComponent(long component) const;
    // -1 for a component without rows (or none at all).
    long selectedRowInComponent(long component) const;
    // Cut to the component's rows; without telling the delegate.
    void selectRow(long row, long component, bool animated);
    // The view shown for a row in sight, else nothing.
    rt::Ref<UIView> viewForRow(long row, long component) const;
    // Asks the data source and delegate again (selections are kept within the new counts).
    void reloadAllComponents();
    void reloadComponent(long component);

    // A person turning a wheel by `rows` (negative: up); the delegate hears the row it stops at.
    // False for a component that does not exist or did not move.
    bool turnWheel(long component, long rows);
    // The component under a point of the picker, or -1.
    long componentAtPoint(CGPoint point) const;

    CGSize sizeThatFits(CGSize size) const override;

protected:
    void layoutSubviews() override;
    void boundsDidChange() override { setNeedsLayout(); }
    void drawRect(CGRect rect) override;
    // Told after a turn stopped at a row (the date picker listens here).
    virtual void wheelDidStop(long component, long row);

private:
    struct Component final {
        long rows { 0 };
        long selected { 0 };
        rt::Ref<UIView> column;
        std::map<long, rt::Ref<UIView>> shown;
        std::vector<rt::Ref<UIView>> reusable;
    };
    void ensureCounts() const;
    double rowHeight(long component) const;
    std::vector<CGRect> columnFrames() const;
    rt::Ref<UIView> makeRowView(long row, long component, Component& wheel);
    static void forgetRows(Component& wheel);

    rt::Weak<rt::Object> m_dataSource;
    rt::Weak<rt::Object> m_delegate;
    mutable std::vector<Component> m_components;
    mutable bool m_loaded { false };
};
