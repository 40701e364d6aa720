#include "platform/uikit/UIPickerView.h"

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextDrawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kComponentSpacing = 5;

// The default row view: a centred label the picker fills in.
class PickerRowLabel final : public UILabel {
    RT_CLASS_NAMED(PickerRowLabel, "_UIPickerRowLabel", UILabel)
public:
    PickerRowLabel()
    {
        setTextAlignment(NSTextAlignmentCenter);
        setFont(UIFont::systemFontOfSize(21));
    }
};

RT_IMPLEMENT(PickerRowLabel) { }

} // namespace

UIPickerView::UIPickerView()
{
    setOpaque(false);
    setClipsToBounds(true);
}

UIPickerView::UIPickerView(CGRect frame)
    : UIPickerView()
{
    setFrame(frame);
}

void UIPickerView::setDataSource(const rt::Id& source)
{
    m_dataSource = source;
    m_loaded = false;
    setNeedsLayout();
}

void UIPickerView::setDelegate(const rt::Id& delegate)
{
    m_delegate = delegate;
    reloadAllComponents();
}

void UIPickerView::ensureCounts() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    rt::Id source = dataSource();
    rt::Ref<UIPickerView> self(const_cast<UIPickerView*>(this));
    long count = 0;
    if (source && rt::respondsTo(source, rt::sel("numberOfComponentsInPickerView:")))
        count = std::max(0L, rt::send<long>(source, rt::sel("numberOfComponentsInPickerView:"), self));
    auto* mutableSelf = const_cast<UIPickerView*>(this);
    // Components that go take their views with them.
    while (static_cast<long>(m_components.size()) > count) {
        if (m_components.back().column)
            m_components.back().column->removeFromSuperview();
        m_components.pop_back();
    }
    m_components.resize(static_cast<size_t>(count));
    for (long c = 0; c < count; ++c) {
        Component& wheel = m_components[static_cast<size_t>(c)];
        long rows = 0;
        if (source && rt::respondsTo(source, rt::sel("pickerView:numberOfRowsInComponent:")))
            rows = std::max(
                0L, rt::send<long>(source, rt::sel("pickerView:numberOfRowsInComponent:"), self, c));
        wheel.rows = rows;
        wheel.selected = std::clamp(wheel.selected, 0L, std::max(0L, rows - 1));
        if (!wheel.column) {
            wheel.column = rt::make<UIView>();
            wheel.column->setClipsToBounds(true);
            wheel.column->setUserInteractionEnabled(false);
            mutableSelf->addSubview(wheel.column);
        }
    }
}

long UIPickerView::numberOfRowsInComponent(long component) const
{
    ensureCounts();
    if (component < 0 || component >= numberOfComponents())
        return 0;
    return m_components[static_cast<size_t>(component)].rows;
}

double UIPickerView::rowHeight(long component) const
{
    rt::Id listener = delegate();
    if (listener && rt::respondsTo(listener, rt::sel("pickerView:rowHeightForComponent:"))) {
        double height = rt::send<double>(listener, rt::sel("pickerView:rowHeightForComponent:"),
            rt::Ref<UIPickerView>(const_cast<UIPickerView*>(this)), component);
        if (std::isfinite(height) && height > 0)
            return height;
    }
    return kDefaultRowHeight;
}

std::vector<CGRect> UIPickerView::columnFrames() const
{
    ensureCounts();
    std::vector<CGRect> frames;
    size_t count = m_components.size();
    if (count == 0)
        return frames;
    CGRect b = bounds();
    rt::Id listener = delegate();
    bool asks = listener && rt::respondsTo(listener, rt::sel("pickerView:widthForComponent:"));
    std::vector<double> widths(count, (b.size.width - kComponentSpacing * double(count - 1)) / double(count));
    if (asks) {
        for (size_t c = 0; c < count; ++c) {
            double width = rt::send<double>(listener, rt::sel("pickerView:widthForComponent:"),
                rt::Ref<UIPickerView>(const_cast<UIPickerView*>(this)), static_cast<long>(c));
            widths[c] = std::isfinite(width) && width > 0 ? width : 0;
        }
    }
    double total = kComponentSpacing * double(count - 1);
    for (double w : widths)
        total += w;
    // The columns sit in the middle of the picker.
    double x = b.origin.x + (b.size.width - total) / 2;
    for (double w : widths) {
        frames.push_back({ { x, b.origin.y }, { w, b.size.height } });
        x += w + kComponentSpacing;
    }
    return frames;
}

CGSize UIPickerView::rowSizeForComponent(long component) const
{
    auto frames = columnFrames();
    if (component < 0 || component >= static_cast<long>(frames.size()))
        return {};
    return { frames[static_cast<size_t>(component)].size.width, rowHeight(component) };
}

long UIPickerView::selectedRowInComponent(long component) const
{
    ensureCounts();
    if (component < 0 || component >= numberOfComponents())
        return -1;
    const Component& wheel = m_components[static_cast<size_t>(component)];
    return wheel.rows > 0 ? wheel.selected : -1;
}

void UIPickerView::selectRow(long row, long component, bool)
{
    ensureCounts();
    if (component < 0 || component >= numberOfComponents())
        return;
    Component& wheel = m_components[static_cast<size_t>(component)];
    wheel.selected = std::clamp(row, 0L, std::max(0L, wheel.rows - 1));
    setNeedsLayout();
    layoutIfNeeded();
}

rt::Ref<UIView> UIPickerView::viewForRow(long row, long component) const
{
    if (component < 0 || component >= numberOfComponents())
        return nullptr;
    const Component& wheel = m_components[static_cast<size_t>(component)];
    auto found = wheel.shown.find(row);
    return found == wheel.shown.end() ? nullptr : found->second;
}

void UIPickerView::reloadAllComponents()
{
    m_loaded = false;
    ensureCounts();
    for (auto& wheel : m_components)
        forgetRows(wheel);
    setNeedsLayout();
    layoutIfNeeded();
}

void UIPickerView::forgetRows(Component& wheel)
{
    // Every row is asked for again; the views wait for reuse.
    for (auto& [row, view] : wheel.shown) {
        view->removeFromSuperview();
        wheel.reusable.push_back(view);
    }
    wheel.shown.clear();
}

void UIPickerView::reloadComponent(long component)
{
    ensureCounts();
    if (component < 0 || component >= numberOfComponents())
        return;
    Component& wheel = m_components[static_cast<size_t>(component)];
    rt::Id source = dataSource();
    if (source && rt::respondsTo(source, rt::sel("pickerView:numberOfRowsInComponent:")))
        wheel.rows = std::max(0L,
            rt::send<long>(source, rt::sel("pickerView:numberOfRowsInComponent:"),
                rt::Ref<UIPickerView>(this), component));
    wheel.selected = std::clamp(wheel.selected, 0L, std::max(0L, wheel.rows - 1));
    forgetRows(wheel);
    setNeedsLayout();
    layoutIfNeeded();
}

rt::Ref<UIView> UIPickerView::makeRowView(long row, long component, Component& wheel)
{
    rt::Ref<UIPickerView> self(this);
    rt::Id listener = delegate();
    rt::Ref<UIView> reusing;
    if (!wheel.reusable.empty()) {
        reusing = wheel.reusable.back();
        wheel.reusable.pop_back();
    }
    if (listener && rt::respondsTo(listener, rt::sel("pickerView:viewForRow:forComponent:reusingView:"))) {
        auto view = rt::send<rt::Ref<UIView>>(listener,
            rt::sel("pickerView:viewForRow:forComponent:reusingView:"), self, row, component, reusing);
        if (view)
            return view;
    }
    auto label = rt::dynamicCast<UILabel>(reusing);
    if (!label)
        label = rt::make<PickerRowLabel>();
    if (listener && rt::respondsTo(listener, rt::sel("pickerView:attributedTitleForRow:forComponent:"))) {
        auto title = rt::send<rt::Ref<NSAttributedString>>(
            listener, rt::sel("pickerView:attributedTitleForRow:forComponent:"), self, row, component);
        if (title) {
            label->setAttributedText(title);
            return label;
        }
    }
    // Read as an object: the answer's reference is adopted with it.
    rt::Ref<NSString> title;
    if (listener && rt::respondsTo(listener, rt::sel("pickerView:titleForRow:forComponent:")))
        title = rt::send<rt::Ref<NSString>>(
            listener, rt::sel("pickerView:titleForRow:forComponent:"), self, row, component);
    label->setText(title ? title->utf8() : "?");
    return label;
}

void UIPickerView::layoutSubviews()
{
    auto frames = columnFrames();
    for (size_t c = 0; c < m_components.size(); ++c) {
        Component& wheel = m_components[c];
        auto component = static_cast<long>(c);
        CGRect frame = frames[c];
        wheel.column->setFrame(frame);
        double height = rowHeight(component);
        double middle = frame.size.height / 2;
        // Rows whose band reaches into the column are in sight.
        long reach = static_cast<long>(std::ceil((middle + height / 2) / height));
        long first = std::max(0L, wheel.selected - reach);
        long last = std::min(wheel.rows - 1, wheel.selected + reach);
        for (auto it = wheel.shown.begin(); it != wheel.shown.end();) {
            if (it->first < first || it->first > last) {
                it->second->removeFromSuperview();
                wheel.reusable.push_back(it->second);
                it = wheel.shown.erase(it);
            } else {
                ++it;
            }
        }
        for (long row = first; row <= last; ++row) {
            auto& view = wheel.shown[row];
            if (!view) {
                view = makeRowView(row, component, wheel);
                wheel.column->addSubview(view);
            }
            double offset = double(row - wheel.selected);
            view->setFrame({ { 0, middle - height / 2 + offset * height }, { frame.size.width, height } });
            // Rows fade as the wheel turns them away.
            view->setAlpha(std::max(0.25, 1 - std::abs(offset) * 0.25));
        }
    }
}

void UIPickerView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || m_components.empty())
        return;
    CGRect b = bounds();
    double height = rowHeight(0);
    // The selection band across the middle.
    ui::fillRect(*context,
        { { b.origin.x + 8, b.origin.y + (b.size.height - height) / 2 }, { b.size.width - 16, height } },
        UIColor::colorWithRed(118.0 / 255, 118.0 / 255, 128.0 / 255, 0.12), 8);
}

bool UIPickerView::turnWheel(long component, long rows)
{
    ensureCounts();
    if (component < 0 || component >= numberOfComponents())
        return false;
    Component& wheel = m_components[static_cast<size_t>(component)];
    if (wheel.rows == 0)
        return false;
    long target = std::clamp(wheel.selected + rows, 0L, wheel.rows - 1);
    if (target == wheel.selected)
        return false;
    selectRow(target, component, true);
    wheelDidStop(component, target);
    return true;
}

void UIPickerView::wheelDidStop(long component, long row)
{
    rt::Id listener = delegate();
    if (listener && rt::respondsTo(listener, rt::sel("pickerView:didSelectRow:inComponent:")))
        rt::send<void>(listener, rt::sel("pickerView:didSelectRow:inComponent:"), rt::Ref<UIPickerView>(this),
            row, component);
}

long UIPickerView::componentAtPoint(CGPoint point) const
{
    auto frames = columnFrames();
    for (size_t c = 0; c < frames.size(); ++c) {
        const CGRect& f = frames[c];
        if (point.x >= f.origin.x && point.x < f.origin.x + f.size.width)
            return static_cast<long>(c);
    }
    return -1;
}

CGSize UIPickerView::sizeThatFits(CGSize size) const
{
    return { size.width > 0 ? size.width : 320, kDefaultHeight };
}

RT_IMPLEMENT(UIPickerView)
{
    cls.property<&UIPickerView::dataSource, &UIPickerView::setDataSource>("dataSource", rt::Ownership::Weak);
    cls.property<&UIPickerView::delegate, &UIPickerView::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&UIPickerView::numberOfComponents>("numberOfComponents");
    cls.method<&UIPickerView::numberOfRowsInComponent>("numberOfRowsInComponent:");
    cls.method<&UIPickerView::rowSizeForComponent>("rowSizeForComponent:");
    cls.method<&UIPickerView::selectedRowInComponent>("selectedRowInComponent:");
    cls.method<&UIPickerView::selectRow>("selectRow:inComponent:animated:");
    cls.method<&UIPickerView::viewForRow>("viewForRow:forComponent:");
    cls.method<&UIPickerView::reloadAllComponents>("reloadAllComponents");
    cls.method<&UIPickerView::reloadComponent>("reloadComponent:");
}
