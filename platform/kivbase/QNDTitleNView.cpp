#include "platform/kivbase/QNDTitleNView.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>

namespace {

rt::Ref<UIColor> colorAt(const NSDictionary* dictionary, const char* key, const rt::Ref<UIColor>& fallback)
{
    auto color = dictionary ? colorWithCSS(dictionary->objectForKey(key).get()) : nullptr;
    return color ? color : fallback;
}

double sizeAt(const NSDictionary* dictionary, const char* key, double fallback)
{
    double size = dictionary ? PT_Parse_GetMeasurement(dictionary->objectForKey(key).get(), 0) : -1;
    return size > 0 && size < 200 ? size : fallback;
}

} // namespace

double QNDTitleNView::statusBarHeight()
{
    return std::max(20.0, UIScreen::mainScreen()->safeAreaInsets().top);
}

void QNDTitleNView::setPageTitle(const std::string& title)
{
    if (PGPluginParamHelper::getUTF8ValueInDict(m_styles.get(), "titleText").empty())
        m_title->setText(title);
}

rt::Ref<QNDTitleNView> QNDTitleNView::bar(QNDCoreAppFrame* frame, const NSDictionary* styles)
{
    auto bar = rt::make<QNDTitleNView>();
    bar->m_frame = rt::Ref<QNDCoreAppFrame>(frame);
    bar->m_styles = styles ? rt::Ref<NSDictionary>(styles->mutableCopy()) : nullptr;
    bar->setBackgroundColor(colorAt(styles, "backgroundColor", UIColor::colorWithWhite(0.97, 1)));
    bar->m_title = rt::make<UILabel>();
    bar->m_title->setText(PGPluginParamHelper::getUTF8ValueInDict(styles, "titleText"));
    bar->m_title->setTextColor(colorAt(styles, "titleColor", UIColor::blackColor()));
    bar->m_title->setFont(UIFont::boldSystemFontOfSize(sizeAt(styles, "titleSize", 17)));
    bar->m_title->setTextAlignment(1);
    bar->addSubview(bar->m_title);
    if (auto buttons = styles ? rt::dynamicCast<NSArray>(styles->objectForKey("buttons")) : nullptr) {
        for (auto& item : buttons->items()) {
            auto style = rt::dynamicCast<NSDictionary>(item);
            if (!style || bar->m_buttons.size() >= 8)
                continue;
            Button button;
            button.button = UIButton::buttonWithType(UIButtonTypeCustom);
            button.badge = rt::make<UILabel>();
            button.badge->setBackgroundColor(UIColor::redColor());
            button.badge->setTextColor(UIColor::whiteColor());
            button.badge->setFont(UIFont::systemFontOfSize(10));
            button.badge->setTextAlignment(1);
            button.badge->layer()->setCornerRadius(7);
            button.badge->setClipsToBounds(true);
            button.badge->setHidden(true);
            button.redDot = rt::make<UIView>();
            button.redDot->setBackgroundColor(UIColor::redColor());
            button.redDot->layer()->setCornerRadius(4);
            button.redDot->setHidden(true);
            button.button->addSubview(button.badge);
            button.button->addSubview(button.redDot);
            bar->styleButton(button, style.get());
            bar->addSubview(button.button);
            bar->m_buttons.push_back(std::move(button));
        }
    }
    if (auto search = styles ? rt::dynamicCast<NSDictionary>(styles->objectForKey("searchInput")) : nullptr) {
        bar->m_search = rt::make<UITextField>();
        bar->m_search->setPlaceholder(
            nsstr(PGPluginParamHelper::getUTF8ValueInDict(search.get(), "placeholder")));
        bar->m_search->setBackgroundColor(colorAt(search.get(), "backgroundColor", UIColor::whiteColor()));
        bar->m_search->layer()->setCornerRadius(sizeAt(search.get(), "borderRadius", 0));
        bar->m_search->setBorderStyle(UITextBorderStyleNone);
        rt::Id target(bar);
        bar->m_search->addTarget(target, rt::sel("searchChanged:"), UIControlEventEditingChanged);
        bar->m_search->addTarget(target, rt::sel("searchConfirmed:"), UIControlEventEditingDidEndOnExit);
        bar->m_search->addTarget(target, rt::sel("searchBegan:"), UIControlEventEditingDidBegin);
        bar->m_search->addTarget(target, rt::sel("searchEnded:"), UIControlEventEditingDidEnd);
        bar->addSubview(bar->m_search);
        bar->m_title->setHidden(true);
    }
    return bar;
}

void QNDTitleNView::styleButton(Button& button, const NSDictionary* style)
{
    auto text = PGPluginParamHelper::getUTF8ValueInDict(style, "text");
    if (!text.empty())
        button.button->setTitle(text, 0);
    button.button->setTitleColor(colorAt(style, "color", UIColor::blackColor()), 0);
    if (auto background = colorWithCSS(style->objectForKey("background").get()))
        button.button->setBackgroundColor(background);
    if (style->objectForKey("fontSize"))
        button.button->titleLabel()->setFont(UIFont::systemFontOfSize(sizeAt(style, "fontSize", 17)));
    if (auto side = PGPluginParamHelper::getUTF8ValueInDict(style, "float"); !side.empty())
        button.left = side == "left";
    if (auto badge = PGPluginParamHelper::getUTF8ValueInDict(style, "badgeText"); !badge.empty()) {
        button.badge->setText(badge);
        button.badge->setHidden(false);
    }
    if (auto* dot = dynamic_cast<const NSNumber*>(style->objectForKey("redDot").get()))
        button.redDot->setHidden(!dot->boolValue());
    setNeedsLayout();
}

void QNDTitleNView::layoutSubviews()
{
    CGSize size = bounds().size;
    double height = std::min(kHeight, size.height), top = size.height - height;
    double left = 0, right = size.width;
    for (auto& button : m_buttons) {
        double width
            = std::max(kHeight, button.button->titleLabel()->sizeThatFits({ 200, height }).width + 16);
        CGRect rect { { button.left ? left : right - width, top }, { width, height } };
        (button.left ? left : right) += button.left ? width : -width;
        button.button->setFrame(rect);
        button.badge->setFrame({ { width - 18, 4 }, { 16, 14 } });
        button.redDot->setFrame({ { width - 12, 6 }, { 8, 8 } });
    }
    double inset = std::max(left, size.width - right);
    if (m_search)
        m_search->setFrame({ { left + 8, top + 7 }, { std::max(0.0, right - left - 16), height - 14 } });
    m_title->setFrame({ { inset, top }, { std::max(0.0, size.width - 2 * inset), height } });
}

QNDTitleNView::Button* QNDTitleNView::buttonAt(const NSDictionary* args)
{
    auto* index = args ? dynamic_cast<const NSNumber*>(args->objectForKey("index").get()) : nullptr;
    if (!index || index->isBoolean())
        return nullptr;
    double at = index->doubleValue();
    if (at < 0 || at >= static_cast<double>(m_buttons.size()) || at != std::floor(at))
        return nullptr;
    return &m_buttons[static_cast<size_t>(at)];
}

void QNDTitleNView::setButtonBadge(const NSDictionary* args)
{
    if (auto* button = buttonAt(args)) {
        button->badge->setText(PGPluginParamHelper::getUTF8ValueInDict(args, "text"));
        button->badge->setHidden(false);
    }
}

void QNDTitleNView::removeButtonBadge(const NSDictionary* args)
{
    if (auto* button = buttonAt(args))
        button->badge->setHidden(true);
}

void QNDTitleNView::showButtonRedDot(const NSDictionary* args)
{
    if (auto* button = buttonAt(args))
        button->redDot->setHidden(false);
}

void QNDTitleNView::hideButtonRedDot(const NSDictionary* args)
{
    if (auto* button = buttonAt(args))
        button->redDot->setHidden(true);
}

void QNDTitleNView::setButtonStyle(const NSDictionary* args)
{
    auto* button = buttonAt(args);
    auto style = args ? rt::dynamicCast<NSDictionary>(args->objectForKey("style")) : nullptr;
    if (button && style)
        styleButton(*button, style.get());
}

std::string QNDTitleNView::badgeText(size_t index) const
{
    auto& badge = m_buttons.at(index).badge;
    return badge->isHidden() ? std::string() : badge->text();
}

bool QNDTitleNView::hasRedDot(size_t index) const
{
    return !m_buttons.at(index).redDot->isHidden();
}

void QNDTitleNView::post(const char* name, rt::Ref<NSDictionary> userInfo)
{
    if (auto frame = m_frame.lock())
        NSNotificationCenter::defaultCenter()->postNotificationName(
            std::string_view(name), rt::Id(frame), std::move(userInfo));
}

void QNDTitleNView::searchChanged(rt::Object*)
{
    post(QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey,
        NSDictionary::dictionary({ { nsstr("text"), nsstr(m_search->text()) } }));
}

void QNDTitleNView::searchConfirmed(rt::Object*)
{
    post(QNDCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey,
        NSDictionary::dictionary({ { nsstr("text"), nsstr(m_search->text()) } }));
}

void QNDTitleNView::searchBegan(rt::Object*)
{
    post(QNDCoreAppFrameTitleNViewSearchInputClickedNotificationKey,
        NSDictionary::dictionary({ { nsstr("text"), nsstr(m_search->text()) } }));
    post(QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey,
        NSDictionary::dictionary({ { nsstr("focus"), NSNumber::numberWithBool(true) } }));
}

void QNDTitleNView::searchEnded(rt::Object*)
{
    post(QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey,
        NSDictionary::dictionary({ { nsstr("focus"), NSNumber::numberWithBool(false) } }));
}

RT_IMPLEMENT(QNDTitleNView)
{
    cls.method<&QNDTitleNView::searchChanged>("searchChanged:");
    cls.method<&QNDTitleNView::searchConfirmed>("searchConfirmed:");
    cls.method<&QNDTitleNView::searchBegan>("searchBegan:");
    cls.method<&QNDTitleNView::searchEnded>("searchEnded:");
}
