#include "platform/kivbase/PGNVInputControl.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/uikit/CALayer.h"

#include <algorithm>

PGNVInputControl::PGNVInputControl()
    : m_field(rt::make<UITextField>())
{
    addSubview(m_field);
}

rt::Ref<PGNVInputControl> PGNVInputControl::initWithStyle(const NSDictionary* style)
{
    auto length = [&](const char* key, double fallback) {
        double measured = style ? PT_Parse_GetMeasurement(style->objectForKey(key).get(), 0) : -1;
        return measured >= 0 && measured <= 1000 ? measured : fallback;
    };
    auto text = [&](const char* key) {
        return style ? PGPluginParamHelper::getStringValueInDict(style, key) : nullptr;
    };
    m_pageID = text("wid");
    if (auto placeholder = text("placeholder"))
        m_field->setPlaceholder(placeholder);
    m_field->setFont(UIFont::systemFontOfSize(length("fontSize", 16)));
    if (auto color = colorWithCSS(style ? style->objectForKey("color").get() : nullptr))
        m_field->setTextColor(color);
    if (auto type = text("type")) {
        auto kind = type->utf8();
        m_field->setSecureTextEntry(kind == "password");
        // The platform's keyboard types: number pad 4, email 7, phone 5, URL 3.
        long keyboard = kind == "number" ? 4
            : kind == "email"            ? 7
            : kind == "tel"              ? 5
            : kind == "url"              ? 3
                                         : 0;
        m_field->setKeyboardType(keyboard);
    }
    if (auto align = text("textAlign")) {
        auto value = align->utf8();
        m_field->setTextAlignment(value == "center" ? NSTextAlignmentCenter
                : value == "right"                  ? NSTextAlignmentRight
                                                    : NSTextAlignmentLeft);
    }
    double borderWidth = length("borderWidth", 1);
    layer()->setBorderWidth(borderWidth);
    auto borderColor = colorWithCSS(style ? style->objectForKey("borderColor").get() : nullptr);
    layer()->setBorderColor((borderColor ? borderColor : UIColor::colorWithRed(0.8, 0.8, 0.8, 1))->CGColor());
    layer()->setCornerRadius(length("borderRadius", 0));
    return rt::Ref<PGNVInputControl>(this);
}

void PGNVInputControl::setFocus(bool focus)
{
    if (focus)
        m_field->becomeFirstResponder();
    else
        m_field->resignFirstResponder();
}

void PGNVInputControl::layoutSubviews()
{
    // The border is the control's own; the field sits inside it with a little room for the caret.
    auto bounds = this->bounds();
    double inset = std::min(4.0, bounds.size.width / 4);
    m_field->setFrame(
        CGRect { { inset, 0 }, { std::max(0.0, bounds.size.width - 2 * inset), bounds.size.height } });
}

RT_IMPLEMENT(PGNVInputControl)
{
    cls.method<&PGNVInputControl::slaveView>("slaveView");
    cls.method<&PGNVInputControl::isFocus>("isFocus");
    cls.method<&PGNVInputControl::setFocus>("setFocus:");
    cls.method<&PGNVInputControl::pageID>("pageID");
}
