#include "platform/kivbase/QNDUIWaitingView.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/H5WebviewStyle.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// A finite number from 0 to 2000 points, else nothing.
std::optional<double> waitingLength(const NSDictionary& options, std::string_view key)
{
    auto number = rt::dynamicCast<NSNumber>(options.objectForKey(key));
    if (!number)
        return std::nullopt;
    double value = number->doubleValue();
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    return std::min(value, 2000.0);
}
} // namespace

rt::Ref<QNDUIWaitingView> QNDUIWaitingView::initWithView(UIView* host)
{
    if (host)
        UIView::setFrame(host->bounds());
    setMode(ProgressHUDModeIndeterminate);
    setRemoveFromSuperViewOnHide(true);
    setAccessibilityIdentifier("QNDUIWaitingView");
    return rt::Ref<QNDUIWaitingView>(this);
}

void QNDUIWaitingView::setWaitingOptions(rt::Ref<NSDictionary> options)
{
    m_options = std::move(options);
    if (!m_options)
        return;
    const NSDictionary& o = *m_options;
    if (auto modal = rt::dynamicCast<NSNumber>(o.objectForKey("modal")))
        setUserInteractionEnabled(modal->boolValue());
    if (auto background = colorWithCSS(o.objectForKey("background").get()))
        bezelView()->setBackgroundColor(background);
    if (auto color = colorWithCSS(o.objectForKey("color").get()))
        setContentColor(color);
    if (auto size = waitingLength(o, "size"); size && *size > 0)
        detailsLabel()->setFont(UIFont::systemFontOfSize(*size));
    if (auto padding = waitingLength(o, "padding"))
        setMargin(*padding);
    auto width = waitingLength(o, "width");
    auto height = waitingLength(o, "height");
    if (width || height)
        setMinSize({ width.value_or(0), height.value_or(0) });
    if (auto loading = rt::dynamicCast<NSDictionary>(o.objectForKey("loading"))) {
        auto display = rt::dynamicCast<NSString>(loading->objectForKey("display"));
        if (display && display->utf8() == "none")
            setMode(ProgressHUDModeText);
    }
    setNeedsLayout();
}

void QNDUIWaitingView::setDetailsText(const rt::Ref<NSString>& text)
{
    detailsLabel()->setTextString(text ? text : NSString::string(""));
    setNeedsLayout();
}

void QNDUIWaitingView::autoLayout(CGRect bounds)
{
    UIView::setFrame(bounds);
    setNeedsLayout();
    layoutIfNeeded();
}

RT_IMPLEMENT(QNDUIWaitingView)
{
    cls.method<&QNDUIWaitingView::initWithView>("initWithView:");
    cls.method<&QNDUIWaitingView::setWaitingOptions>("setWaitingOptions:");
    cls.method<&QNDUIWaitingView::setUUID>("setUUID:");
    cls.method<&QNDUIWaitingView::UUID>("UUID");
    cls.method<&QNDUIWaitingView::setCallBackID>("setCallBackID:");
    cls.method<&QNDUIWaitingView::callBackID>("callBackID");
    cls.method<&QNDUIWaitingView::show>("show:");
    cls.method<&QNDUIWaitingView::autoLayout>("autoLayout:");
}
