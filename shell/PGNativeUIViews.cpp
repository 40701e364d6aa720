// The native dialogs plug-in's lighter interface: toasts, date and time pickers, the image preview,
// the menu, the title bar, the interface style, the waiting view and the wheel picker sheet.
#include "platform/base/NSCalendar.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/JZPTDate.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDCoreAppWindowMenu.h"
#include "shell/PGNativeUI.h"
#include "shell/PGNativeUISupport.h"
#include "platform/uikit/web/WebConsole.h"

#include <algorithm>
#include <cmath>

using namespace nativeui;

namespace {

constexpr const char* kWaitingCloseNotification = "PGUICloseWaitingNotificationKey";
constexpr const char* kMenuCheckedImage = "QuendraApi.bundle/selected_barbutton";

// Calendar fields from scripts, kept where the calendar can hold them.
long dateField(long long value)
{
    return static_cast<long>(std::clamp<long long>(value, -1000000, 1000000));
}

// The text of an answered date: "yyyy/MM/dd HH:mm:ss" in the local zone, ISO 8601 calendar.
rt::Ref<NSString> pickAnswerText(NSDate* date)
{
    auto formatter = rt::make<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX@calendar=iso8601"));
    formatter->setTimeZone(NSTimeZone::defaultTimeZone());
    formatter->setDateFormat(u"yyyy/MM/dd HH:mm:ss");
    return NSString::stringWithUTF16(formatter->stringFromDate(date));
}

// A page path as a system path within the application's roots, also where its links lead (the
// picture read is the file they lead to); the empty text otherwise.
std::string resolvedPagePath(const NSString* path, const NSURL* base, const QNDCoreAppContext* app)
{
    if (!path || path->utf16().empty())
        return {};
    auto resolved = PTPathUtil::h5Path2SysPath(path->utf8(), base, app);
    if (!resolved || !PTPathUtil::allowsReadPath(*resolved, app))
        return {};
    return *resolved;
}

// A toast answers nothing, so what it cannot use is said on the page's console instead: the author
// sees why nothing showed, or why an option did not apply.
class ToastProblems final {
public:
    explicit ToastProblems(const PGMethod* method)
        : m_prefix((method && method->feature() ? method->feature()->utf8() : std::string("nativeUI")) + ".toast: ")
    {
    }
    void refuse(std::string_view why) const
    {
        webconsole::write(webconsole::Level::Error, m_prefix + std::string(why) + "; no toast shown");
    }
    // A word option that is given (and not null) but none of `words`: its default applies.
    void checkWord(const NSDictionary& options, const char* key, std::initializer_list<std::string_view> words) const
    {
        rt::Id value = options.objectForKey(key);
        if (!value || rt::dynamicCast<NSNull>(value))
            return;
        auto text = rt::dynamicCast<NSString>(value);
        if (text && std::any_of(words.begin(), words.end(), [&](std::string_view word) { return sameWord(text.get(), word); }))
            return;
        std::string wanted;
        for (auto word : words)
            wanted += (wanted.empty() ? "\"" : ", \"") + std::string(word) + "\"";
        warn("option \"" + std::string(key) + "\" " + shown(value) + " is none of " + wanted + "; the default applies");
    }
    void warn(std::string_view text) const { webconsole::write(webconsole::Level::Warn, m_prefix + std::string(text)); }
    // A value as the page wrote it, for the line.
    static std::string shown(const rt::Id& value)
    {
        auto written = NSJSONSerialization::dataWithJSONObject(value.get(),
            NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
        return written.ok() ? written.value() : value ? value->describe() : std::string("nothing");
    }

private:
    std::string m_prefix;
};

} // namespace

// ---- toast

void PGNativeUI::toast(PGMethod* method)
{
    ToastProblems problems(method);
    auto p = params(method);
    if (paramCount(p.get()) < 2) {
        problems.refuse("the arguments must be [_, [message, options]] (sent with vorn.bridge.send)");
        return;
    }
    auto message = paramAs<NSString>(p.get(), 0);
    if (!message) {
        problems.refuse("the message must be a text, not " + ToastProblems::shown(param(p.get(), 0)));
        return;
    }
    auto options = paramAs<NSDictionary>(p.get(), 1);
    if (rt::Id given = param(p.get(), 1); !options && !rt::dynamicCast<NSNull>(given))
        problems.warn("the options must be an object, not " + ToastProblems::shown(given) + "; the defaults apply");
    if (options) {
        problems.checkWord(*options, g_qnd_string_type, { "richtext", "text" });
        problems.checkWord(*options, g_qnd_string_duration, { "short", "long" });
        problems.checkWord(*options, g_qnd_string_style, { "block", "inline" });
        problems.checkWord(*options, g_qnd_string_align, { "left", "center", "right" });
        problems.checkWord(*options, "verticalAlign", { "top", "center", "bottom" });
    }
    auto type = PGPluginParamHelper::getStringValueInDict(options.get(), g_qnd_string_type);
    bool rich = sameWord(type.get(), "richtext");
    rt::Ref<UIView> host = JZUIKitAdditions::jz_getKeyWindow();
    auto app = appContext();
    if (!host && app)
        host = app->appWindow();
    if (!host)
        return;
    auto frame = JSFrameContext();
    rt::Ref<NSURL> base = frame ? frame->baseURL() : nullptr;
    auto shown = rt::make<H5KUIToast>();
    shown->initWithView(host.get(), rich ? 1 : 0);
    shown->setBaseURL(base);
    if (rich && options) {
        auto style = options->objectForKey("richTextStyle");
        if (auto dict = rt::dynamicCast<NSDictionary>(style)) {
            shown->setRichTextStyle(dict);
        } else if (auto text = rt::dynamicCast<NSString>(style)) {
            auto parsed = NSJSONSerialization::JSONObjectWithData(text->utf8());
            if (parsed.ok())
                shown->setRichTextStyle(rt::dynamicCast<NSDictionary>(parsed.value()));
        }
    }
    shown->setJsContextWebviewId(method->htmlID());
    shown->setMessage(message);
    if (options) {
        double width = PT_Parse_GetMeasurement(options->objectForKey("iconWidth").get(), 0);
        double height = PT_Parse_GetMeasurement(options->objectForKey("iconHeight").get(), 0);
        shown->setImageSize({ std::isfinite(width) ? width : 0, std::isfinite(height) ? height : 0 });
        auto icon = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_icon));
        if (auto path = resolvedPagePath(icon.get(), base.get(), app.get()); !path.empty())
            shown->setImage(UIImage::imageWithContentsOfFile(path));
        if (icon && !shown->image())
            problems.warn("icon " + ToastProblems::shown(icon) + " is no picture in the application's places; none shown");
        auto style
            = PGPluginParamHelper::getStringValueInDict(options.get(), g_qnd_string_style, nsstr("block"));
        if (sameWord(style.get(), "inline"))
            shown->setLayoutMode(1);
        auto duration = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_duration));
        if (sameWord(duration.get(), g_qnd_string_long))
            shown->setDuration(H5KUIToast::kLongDuration);
        auto align = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_align));
        if (sameWord(align.get(), g_qnd_string_left))
            shown->setTextAlignment(0);
        else if (sameWord(align.get(), g_qnd_string_right))
            shown->setTextAlignment(1);
        auto vertical = rt::dynamicCast<NSString>(options->objectForKey("verticalAlign"));
        if (sameWord(vertical.get(), g_qnd_string_top))
            shown->setVerticalAlignment(3);
        else if (sameWord(vertical.get(), g_qnd_string_center))
            shown->setVerticalAlignment(2);
        if (auto background = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_background))) {
            auto color = colorWithCSS(background.get());
            if (!color)
                problems.warn("background " + ToastProblems::shown(background) + " is no colour; the default applies");
            shown->setToastBackgroundColor(color);
        }
    }
    host->addSubview(shown);
    shown->show(true);
    curToast = shown;
}

void PGNativeUI::closeToast(PGMethod*)
{
    if (auto shown = curToast.lock())
        shown->hide(false);
}

// ---- date and time pickers

void PGNativeUI::pickDate(PGMethod* method)
{
    pick(method, false);
}

void PGNativeUI::pickTime(PGMethod* method)
{
    pick(method, true);
}

void PGNativeUI::pick(PGMethod* method, bool time)
{
    auto p = params(method);
    auto pickerId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    auto callbackId = paramAs<NSString>(p.get(), 0);
    if (!callbackId)
        return;
    if (!pickerId) {
        toErrorCallback(callbackId, kInvalidParameter);
        return;
    }
    auto options = paramAs<NSDictionary>(p.get(), 1);
    const NSDictionary* o = options.get();
    auto controller = rt::make<QNDUIDateTimePickerViewController>();
    if (!time) {
        auto field = [o](const char* key, long long fallback) {
            return dateField(PGPluginParamHelper::getIntValueInDict(o, key, fallback));
        };
        controller->setMinimumDate(JZPTDate::dateWithYear(
            field("startYear", 1900), field("startMonth", 0) + 1, field("startDay", 1)));
        controller->setMaximumDate(
            JZPTDate::dateWithYear(field("endYear", 9999), field("endMonth", 11) + 1, field("endDay", 31)));
        auto given = [o](const char* key) { return o && rt::dynamicCast<NSNumber>(o->objectForKey(key)); };
        if (given("setYear") || given("setMonth") || given("setDay")) {
            // Fields a page leaves out come from today, so the start is always a real day.
            auto today = NSCalendar::currentCalendar()->components(
                NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, NSDate::date().get());
            long year = given("setYear") ? field("setYear", 0) : today->year();
            long month = given("setMonth") ? field("setMonth", 0) + 1 : today->month();
            long day = given("setDay") ? field("setDay", 0) : today->day();
            if (year <= 0)
                year = today->year();
            if (day <= 0)
                day = today->day();
            controller->setStartDate(JZPTDate::dateWithYear(year, month, day));
        }
        controller->setDatePickerMode(1);
    } else {
        bool is24Hour = PGPluginParamHelper::getBoolValueInDict(o, "is24Hour", true);
        auto hours = o ? rt::dynamicCast<NSNumber>(o->objectForKey("__hours")) : nullptr;
        auto minutes = o ? rt::dynamicCast<NSNumber>(o->objectForKey("__minutes")) : nullptr;
        rt::Ref<NSDate> start;
        long h = 0, m = 0;
        if (hours && minutes) {
            h = dateField(PGPluginParamHelper::getIntValue(hours.get(), 0));
            m = dateField(PGPluginParamHelper::getIntValue(minutes.get(), 0));
            start = JZPTDate::dateWithHour(h, m, 0);
        }
        if (is24Hour) {
            controller->setDatePickerMode(3);
            if (start) {
                controller->setCountDownDuration(static_cast<double>(h) * 3600 + static_cast<double>(m) * 60);
                controller->setStartDate(start);
            }
        } else {
            controller->setDatePickerMode(0);
            if (start)
                controller->setStartDate(start);
        }
    }
    if (auto title = o ? rt::dynamicCast<NSString>(o->objectForKey("title")) : nullptr)
        controller->setPickerTitle(title);
    rt::Ref<UIView> view = frameView();
    CGRect bounds = view ? view->bounds() : CGRect {};
    CGRect rect { { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 },
        { 1, 1 } };
    if (auto popover = o ? rt::dynamicCast<NSDictionary>(o->objectForKey(g_qnd_string_popover)) : nullptr) {
        auto read = [&](const char* key, double fallback) {
            auto number = rt::dynamicCast<NSNumber>(popover->objectForKey(key));
            return number ? static_cast<double>(dateField(PGPluginParamHelper::getIntValue(number.get(), 0)))
                          : fallback;
        };
        rect = { { read(g_qnd_string_left, rect.origin.x), read(g_qnd_string_top, rect.origin.y) },
            { read(g_qnd_string_width, 1), read(g_qnd_string_height, 1) } };
    }
    controller->setPickDelegate(rt::Ref<PGNativeUI>(this));
    controller->setUUID(pickerId);
    if (!m_pDatePickDic)
        m_pDatePickDic = rt::make<NSMutableDictionary>();
    m_pDatePickDic->setObject(callbackId, pickerId);
    m_datePickers.erase(
        std::remove_if(m_datePickers.begin(), m_datePickers.end(),
            [](const rt::Weak<QNDUIDateTimePickerViewController>& weak) { return !weak.lock(); }),
        m_datePickers.end());
    m_datePickers.emplace_back(controller);
    controller->showFormRect(rect, view);
}

void PGNativeUI::answerPick(const rt::Ref<NSString>& pickerId, NSDate* date)
{
    if (!m_pDatePickDic || m_pDatePickDic->count() == 0)
        return;
    rt::Ref<NSString> key = pickerId;
    if (!key || !m_pDatePickDic->objectForKey(key.get()))
        key = rt::dynamicCast<NSString>(m_pDatePickDic->entries().front().first);
    auto callbackId = key ? rt::dynamicCast<NSString>(m_pDatePickDic->objectForKey(key.get())) : nullptr;
    if (key)
        m_pDatePickDic->removeObjectForKey(key.get());
    if (!callbackId)
        return;
    if (date)
        toSucessCallbackWithString(callbackId, pickAnswerText(date));
    else
        toErrorCallback(callbackId, kPickCancelled);
}

void PGNativeUI::didSelectDate(NSDate* date)
{
    if (!date) {
        answerPick(nullptr, nullptr);
        return;
    }
    answerPick(nullptr, date);
}

void PGNativeUI::didCancleSelect()
{
    answerPick(nullptr, nullptr);
}

void PGNativeUI::pickerDidSelectDate(QNDUIDateTimePickerViewController* picker, NSDate* date)
{
    answerPick(picker ? picker->UUID() : nullptr, date);
}

void PGNativeUI::pickerDidCancleSelect(QNDUIDateTimePickerViewController* picker)
{
    answerPick(picker ? picker->UUID() : nullptr, nullptr);
}

// ---- image preview

void PGNativeUI::previewImage(PGMethod* method)
{
    auto p = params(method);
    if (!p)
        return;
    auto callbackId = paramAs<NSString>(p.get(), 2);
    if (!callbackId)
        return;
    auto images = rt::make<NSMutableArray>();
    auto source = param(p.get(), 0);
    if (auto text = rt::dynamicCast<NSString>(source)) {
        images->addObject(NSDictionary::dictionary({ { nsstr("src"), text } }));
    } else if (auto list = rt::dynamicCast<NSArray>(source)) {
        for (const auto& element : *list)
            images->addObject(NSDictionary::dictionary({ { nsstr("src"), element } }));
    }
    auto options = paramCount(p.get()) >= 2 ? paramAs<NSDictionary>(p.get(), 1) : nullptr;
    long current = 0;
    rt::Id background = NSString::string("#000000");
    bool loop = false;
    long indicator = 1;
    if (options) {
        current = dateField(PGPluginParamHelper::getIntValueInDict(options.get(), "current", 0));
        background = options->objectForKey("background");
        loop = PGPluginParamHelper::getBoolValueInDict(options.get(), "loop", false);
        auto word = rt::dynamicCast<NSString>(options->objectForKey("indicator"));
        if (word && word->utf8() == "number")
            indicator = 2;
        else if (word && word->utf8() == "none")
            indicator = 0;
    }
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (!window)
        return;
    auto frame = JSFrameContext();
    auto base = frame && frame->baseURL() ? frame->baseURL()->absoluteString() : std::string();
    auto sliderOptions = NSDictionary::dictionary({ { nsstr("loop"), NSNumber::numberWithBool(loop) },
        { nsstr("fullscreen"), NSNumber::numberWithBool(true) }, { nsstr(g_qnd_string_baseURL), nsstr(base) },
        { nsstr("images"), images->copy() }, { nsstr("current"), NSNumber::numberWithLongLong(current) },
        { nsstr("indicator"), NSNumber::numberWithLongLong(indicator) } });
    auto slider = rt::make<PGNativeImageSliderView>();
    slider->setContext(rt::Ref<PGNativeUI>(this));
    slider->setDelegate(rt::Ref<PGNativeUI>(this));
    slider->initWithOptions(sliderOptions.get());
    slider->setBelongTo(2);
    slider->setParent(method->htmlID());
    auto colour = rt::dynamicCast<NSString>(background) ? colorWithCSS(background.get()) : nullptr;
    slider->setBackgroundColor(colour ? colour : UIColor::blackColor());
    slider->setPreviewMode(true);
    slider->setZoomable(true);
    slider->setFrame(window->bounds());
    window->addSubview(slider);
    imageSliderView = slider;
    if (!m_previewImgDic)
        m_previewImgDic = rt::make<NSMutableDictionary>();
    m_previewImgDic->setObject(callbackId, method->htmlID() ? method->htmlID() : nsstr(""));
}

void PGNativeUI::closePreviewImage(PGMethod*)
{
    if (auto slider = imageSliderView.lock())
        slider->exitBroswerMode();
}

void PGNativeUI::sliderLongPress(PGNativeImageSliderView* slider, long index, NSString* url, NSString* path)
{
    if (!m_previewImgDic || m_previewImgDic->count() == 0)
        return;
    rt::Ref<NSString> key = slider ? slider->parent() : nullptr;
    if (!key || !m_previewImgDic->objectForKey(key.get()))
        key = rt::dynamicCast<NSString>(m_previewImgDic->entries().front().first);
    auto callbackId = key ? rt::dynamicCast<NSString>(m_previewImgDic->objectForKey(key.get())) : nullptr;
    if (!callbackId)
        return;
    toSucessCallback(callbackId,
        NSDictionary::dictionary({ { nsstr("index"), NSNumber::numberWithLongLong(index) },
            { nsstr("url"), url ? rt::Ref<NSString>(url) : nsstr("") },
            { nsstr("path"), path ? rt::Ref<NSString>(path) : nsstr("") } }),
        KeepCallback::Yes);
}

void PGNativeUI::longPressForIndex(long index, NSString* url, NSString* path)
{
    sliderLongPress(nullptr, index, url, path);
}

// ---- menu and title bar

rt::Ref<JZSANavMenuStore> PGNativeUI::menuStoreWithStyle(const NSDictionary* style, const NSArray* itemStyles)
{
    auto store = rt::make<JZSANavMenuStore>();
    auto title = PGPluginParamHelper::getStringValueInDict(style, g_qnd_string_title, nsstr(""));
    store->setTitle(title ? title->utf8() : std::string());
    store->setBadge(PGPluginParamHelper::getBoolValueInDict(style, "badge", false));
    auto frame = JSFrameContext();
    auto app = appContext();
    if (!itemStyles)
        return store;
    for (const auto& element : *itemStyles) {
        auto itemStyle = rt::dynamicCast<NSDictionary>(element);
        auto item = rt::make<JZSANavMenuItem>();
        auto itemTitle
            = PGPluginParamHelper::getStringValueInDict(itemStyle.get(), g_qnd_string_title, nsstr(""));
        item->setTitle(itemTitle ? itemTitle->utf8() : std::string());
        auto icon = PGPluginParamHelper::getStringValueInDict(itemStyle.get(), g_qnd_string_icon, nsstr(""));
        item->setIconPath(resolvedPagePath(icon.get(), frame ? frame->baseURL().get() : nullptr, app.get()));
        item->setChecked(PGPluginParamHelper::getBoolValueInDict(itemStyle.get(), "checked", false));
        if (item->isChecked() && icon && icon->utf16().empty())
            item->setImageName(kMenuCheckedImage);
        store->addItem(item);
    }
    return store;
}

void PGNativeUI::showMenu(PGMethod* method)
{
    auto p = params(method);
    if (paramCount(p.get()) < 3)
        return;
    auto style = paramAs<NSDictionary>(p.get(), 0);
    auto items = paramAs<NSArray>(p.get(), 1);
    auto callbackId = paramAs<NSString>(p.get(), 2);
    auto clickId
        = PGPluginParamHelper::getStringValueInDict(style.get(), "__vorn__onclickCallbackId", nsstr(""));
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (!window)
        return;
    auto store = menuStoreWithStyle(style.get(), items.get());
    // The blocks reach the plug-in through one shared slot, which lets go of it with the plug-in.
    auto slot = std::make_shared<rt::Weak<PGNativeUI>>(rt::Ref<PGNativeUI>(this));
    QNDCoreAppWindowMenu::showMenu(
        *window, store,
        [slot, clickId] {
            auto self = slot->lock();
            if (self && clickId && !clickId->utf16().empty())
                self->toSucessCallback(clickId, rt::make<NSDictionary>(), KeepCallback::Yes);
        },
        [slot, callbackId](long index) {
            auto self = slot->lock();
            if (self && callbackId)
                self->toSucessCallback(callbackId,
                    NSDictionary::dictionary(
                        { { nsstr(g_qnd_string_index), NSNumber::numberWithLongLong(index) } }),
                    KeepCallback::Yes);
        },
        [] {});
}

void PGNativeUI::hideMenu(PGMethod*)
{
    auto app = appContext();
    if (auto window = app ? app->appWindow() : nullptr)
        QNDCoreAppWindowMenu::dismissMenu(*window);
}

rt::Ref<NSData> PGNativeUI::isTitlebarVisible(PGMethod*)
{
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    return resultWithBool(window && !QNDCoreAppWindowMenu::isBarHidden(*window));
}

void PGNativeUI::setTitlebarVisible(PGMethod* method)
{
    auto p = params(method);
    bool visible = PGPluginParamHelper::getBoolValue(param(p.get(), 0).get(), true);
    auto app = appContext();
    if (auto window = app ? app->appWindow() : nullptr)
        QNDCoreAppWindowMenu::setBarVisble(*window, visible);
}

rt::Ref<NSData> PGNativeUI::getTitlebarHeight(PGMethod*)
{
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    double height = window ? QNDCoreAppWindowMenu::getBarRect(*window).size.height : 0;
    return resultWithInt(static_cast<long long>(height));
}

// ---- interface style

void PGNativeUI::setUiStyle(PGMethod* method)
{
    auto style = method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)) : nullptr;
    if (!style)
        return;
    dsp::Queue::main().async([style] {
        long value = sameWord(style.get(), g_qnd_string_dark) ? UIUserInterfaceStyleDark
            : sameWord(style.get(), g_qnd_string_light)       ? UIUserInterfaceStyleLight
                                                              : UIUserInterfaceStyleUnspecified;
        auto window = JZUIKitAdditions::jz_getKeyWindow();
        if (!window)
            return;
        window->setOverrideUserInterfaceStyle(value);
        if (auto root = window->rootViewController())
            root->setNeedsStatusBarAppearanceUpdate();
    });
}

// ---- waiting view

void PGNativeUI::WaitingView(PGMethod* method)
{
    if (m_pWaitingView)
        return;
    auto p = params(method);
    if (paramCount(p.get()) < 3)
        return;
    auto title = paramAs<NSString>(p.get(), 0);
    auto options = paramAs<NSDictionary>(p.get(), 1);
    auto callbackId = paramAs<NSString>(p.get(), 2);
    auto uuid = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (!window)
        return;
    rt::Ref<UIView> host = JZUIKitAdditions::jz_getKeyWindow();
    if (!host)
        host = window;
    auto view = rt::make<QNDUIWaitingView>();
    view->initWithView(host.get());
    view->setDelegate(rt::Ref<PGNativeUI>(this));
    view->setAppFrame(JSFrameContext());
    view->setAppContext(app);
    view->setWaitingOptions(options);
    view->setDetailsText(title);
    view->setUUID(uuid);
    view->setCallBackID(callbackId);
    host->addSubview(view);
    view->show(true);
    m_pWaitingView = view;
}

void PGNativeUI::WaitingView_setTitle(PGMethod* method)
{
    auto p = params(method);
    if (auto title = paramAs<NSString>(p.get(), 0); title && m_pWaitingView)
        m_pWaitingView->setDetailsText(title);
}

void PGNativeUI::closeWaitingView(bool answer)
{
    if (!m_pWaitingView)
        return;
    auto view = m_pWaitingView;
    m_pWaitingView = nullptr;
    view->setDelegate(nullptr);
    view->removeFromSuperview();
    if (answer && view->callBackID())
        toSucessCallbackWithInt(view->callBackID(), 0);
}

void PGNativeUI::WaitingView_close(PGMethod*)
{
    closeWaitingView(true);
}

void PGNativeUI::hudWasHidden(rt::Object* hud)
{
    if (hud && hud == m_pWaitingView.get())
        closeWaitingView(true);
}

void PGNativeUI::closeWaiting(PGMethod*)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(kWaitingCloseNotification);
}

void PGNativeUI::handlCloseWaiting(rt::Object*)
{
    closeWaitingView(true);
}

void PGNativeUI::onNeedLayout()
{
    auto app = appContext();
    auto window = app ? app->appWindow() : nullptr;
    if (m_pWaitingView && window)
        m_pWaitingView->autoLayout(window->bounds());
}

void PGNativeUI::onAppFrameWillClose(QNDCoreAppFrame*)
{
    setJSFrameContext(nullptr);
    setAppContext(nullptr);
}

// ---- the wheel picker sheet

void PGNativeUI::showPicker(PGMethod* method)
{
    if (!method)
        return;
    if (auto shown = pickerView.lock(); shown && shown->superview() && !shown->isLeaving())
        return;
    auto data = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(0));
    auto cancelId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(1));
    auto confirmId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(2));
    auto changeId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(3));
    auto sheet = rt::make<JZPGPickerView>();
    rt::Weak<PGNativeUI> weak(rt::Ref<PGNativeUI>(this));
    sheet->cancelBlock = [weak, cancelId] {
        if (auto self = weak.lock(); self && cancelId)
            self->toSucessCallbackWithInt(cancelId, 0);
    };
    sheet->confirmBlock = [weak, confirmId](rt::Ref<NSArray> indices) {
        if (auto self = weak.lock(); self && confirmId)
            self->toSucessCallbackWithArray(confirmId, std::move(indices));
    };
    sheet->changeBlock = [weak, changeId](rt::Ref<NSArray> indices) {
        auto self = weak.lock();
        if (!self || !changeId)
            return;
        auto result
            = QNDPluginResult::resultWithStatusMessageAsArray(PGCommandStatus::OK, std::move(indices));
        result->setKeepCallback(true);
        self->toCallback(changeId, result);
    };
    sheet->showWithData(data.get());
    pickerView = sheet;
}

void PGNativeUI::updatePicker(PGMethod* method)
{
    auto shown = pickerView.lock();
    if (!shown || !shown->superview() || shown->isLeaving() || !method)
        return;
    shown->updateData(rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(0)).get());
}
