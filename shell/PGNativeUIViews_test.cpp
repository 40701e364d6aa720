#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSCalendar.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/QNDCoreAppWindowMenu.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/PGNativeUIFixture_test.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

class PGNativeUIViewsTest : public PGNativeUIFixture {
protected:
    rt::Ref<QNDUIDateTimePickerViewController> shownPicker()
    {
        return rt::dynamicCast<QNDUIDateTimePickerViewController>(topController());
    }
    // The local calendar fields of a date, "yyyy-MM-dd HH:mm".
    static std::string local(const NSDate* date)
    {
        if (!date)
            return "(none)";
        auto fields = NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitMonth
                | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute,
            date);
        char text[64];
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02ld:%02ld", fields->year(), fields->month(),
            fields->day(), fields->hour(), fields->minute());
        return text;
    }
    static std::string slashed(std::string text)
    {
        std::replace(text.begin(), text.end(), '-', '/');
        return text;
    }
    rt::Ref<UIWindow> keyWindow() const { return JZUIKitAdditions::jz_getKeyWindow(); }
    template <class T> rt::Ref<T> findIn(UIView& root)
    {
        for (auto& sub : root.subviews()) {
            if (auto found = rt::dynamicCast<T>(sub))
                return found;
        }
        return nullptr;
    }

    // Today in the test's zone, "yyyy-MM-dd" with the month or day replaced when given.
    static std::string today(long month = 0, long day = 0, long year = 0)
    {
        auto fields = NSCalendar::currentCalendar()->components(
            NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, NSDate::date().get());
        char text[32];
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", year ? year : fields->year(),
            month ? month : fields->month(), day ? day : fields->day());
        return text;
    }

    DateSettingsScope m_dates { "Asia/Shanghai" };
};

TEST_F(PGNativeUIViewsTest, DatePickerRangesAndStartDates)
{
    struct Case {
        const char* options;
        std::string minimum;
        std::string maximum;
        std::string start;
    };
    const Case cases[] = {
        { "{}", "1900-01-01 00:00", "9999-12-31 00:00", "(none)" },
        { R"({"startYear": 2000, "startMonth": 0, "endYear": 2001, "endMonth": 11})", "2000-01-01 00:00",
            "2001-12-31 00:00", "(none)" },
        { R"({"startYear": "2000", "startDay": 10, "endMonth": 1, "endDay": 28})", "1900-01-10 00:00",
            "9999-02-28 00:00", "(none)" },
        // Fields a page leaves out are today's, never year or day 0.
        { R"({"setMonth": 0})", "1900-01-01 00:00", "9999-12-31 00:00", today(1) + " 00:00" },
        { R"({"setMonth": 5})", "1900-01-01 00:00", "9999-12-31 00:00", today(6) + " 00:00" },
        { R"({"setYear": 2030, "setDay": 15})", "1900-01-01 00:00", "9999-12-31 00:00",
            today(0, 15, 2030) + " 00:00" },
        { R"({"setYear": 0, "setMonth": 2, "setDay": 0})", "1900-01-01 00:00", "9999-12-31 00:00",
            today(3) + " 00:00" },
    };
    for (auto& c : cases) {
        call("pickDate", std::string(R"(["d1", ["cb", )") + c.options + "]]");
        auto picker = shownPicker();
        ASSERT_TRUE(picker) << c.options;
        EXPECT_EQ(picker->datePickerMode(), 1);
        EXPECT_EQ(local(picker->minimumDate().get()), c.minimum) << c.options;
        EXPECT_EQ(local(picker->maximumDate().get()), c.maximum) << c.options;
        EXPECT_EQ(local(picker->startDate().get()), c.start) << c.options;
        settle();
        picker->cancel();
        settle();
    }
}

TEST_F(PGNativeUIViewsTest, DateAnswersGoToThePickerThatAnswered)
{
    call("pickDate", R"(["first", ["cb1", {"title": "When"}]])");
    settle();
    auto first = shownPicker();
    ASSERT_TRUE(first);
    call("pickDate", R"(["second", ["cb2", {}]])");
    settle();
    auto second = shownPicker();
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    // 2024-03-05 14:30:00 in Shanghai.
    ASSERT_TRUE(uikitdriver::setPickerDate(*second->datePicker(), 1709620200));
    second->done();
    settle();
    EXPECT_EQ(answers("cb2"), std::vector<std::string> { ok(R"("2024/03/05 14:30:00")") });
    EXPECT_TRUE(answers("cb1").empty());
    EXPECT_EQ(shownPicker(), first);
    first->cancel();
    settle();
    EXPECT_EQ(answers("cb1"),
        std::vector<std::string> {
            R"({"status":2,"message":{"code":-2,"message":"User cancelled"},"keepCallback":false})" });
    EXPECT_FALSE(shownPicker());
    EXPECT_EQ(plugin()->datePicks()->count(), 0u);

    // A tap on the dimmed cover cancels as well.
    call("pickDate", R"(["third", ["cb3", {}]])");
    settle();
    ui::touchTap(*keyWindow(), { 100, 100 });
    settle();
    EXPECT_EQ(answers("cb3").size(), 1u);
    EXPECT_FALSE(shownPicker());
}

TEST_F(PGNativeUIViewsTest, TimePickerModesAndCountDown)
{
    struct Case {
        const char* options;
        long mode;
        double countDown;
        std::string start;
        std::string answer;
    };
    const Case cases[] = {
        { R"({"is24Hour": true, "__hours": 1, "__minutes": 30})", 3, 5400, today() + " 01:30",
            today() + " 01:30:00" },
        { R"({"is24Hour": true, "__hours": 1})", 3, 0, "(none)", "" },
        { R"({"is24Hour": false, "__hours": 9, "__minutes": 5})", 0, 0, today() + " 09:05",
            today() + " 09:05:00" },
        { R"({"is24Hour": "no"})", 3, 0, "(none)", "" },
    };
    for (auto& c : cases) {
        m_heard.clear();
        call("pickTime", std::string(R"(["t", ["cb", )") + c.options + "]]");
        settle();
        auto picker = shownPicker();
        ASSERT_TRUE(picker) << c.options;
        EXPECT_EQ(picker->datePickerMode(), c.mode) << c.options;
        EXPECT_EQ(picker->countDownDuration(), c.countDown) << c.options;
        EXPECT_EQ(local(picker->startDate().get()), c.start) << c.options;
        picker->done();
        settle();
        if (!c.answer.empty())
            EXPECT_EQ(answers("cb"), std::vector<std::string> { ok("\"" + slashed(c.answer) + "\"") })
                << c.options;
        else
            EXPECT_EQ(answers("cb").size(), 1u) << c.options;
    }
}

TEST_F(PGNativeUIViewsTest, ToastOptionsCompareWithoutCaseAndItHidesItself)
{
    call("toast", R"([null, ["Saved", {"duration": "LONG", "align": "RIGHT", "verticalAlign": "TOP",
        "style": "INLINE", "background": "#ff0000", "icon": "../../../etc/passwd"}]])");
    auto shown = plugin()->lastToast();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->duration(), 3.5);
    EXPECT_EQ(shown->textAlignment(), 1);
    EXPECT_EQ(shown->verticalAlignment(), 3);
    EXPECT_EQ(shown->layoutMode(), 1);
    EXPECT_FALSE(shown->image()) << "a path outside the application's roots loads nothing";
    EXPECT_EQ(shown->superview(), keyWindow());
    EXPECT_EQ(shown->jsContextWebviewId()->utf8(), m_frame->frameID()->utf8());
    settle(3400ms);
    EXPECT_TRUE(shown->superview());
    settle(500ms);
    EXPECT_FALSE(shown->superview());

    struct Case {
        const char* options;
        double duration;
        long alignment;
        long vertical;
    };
    const Case cases[] = {
        { "{}", 2, 2, 1 },
        { R"({"duration": "short", "align": "Left", "verticalAlign": "Center"})", 2, 0, 2 },
        { R"({"duration": 3, "align": "middle", "verticalAlign": "bottom"})", 2, 2, 1 },
    };
    for (auto& c : cases) {
        call("toast", std::string(R"([null, ["x", )") + c.options + "]]");
        auto toast = plugin()->lastToast();
        EXPECT_EQ(toast->duration(), c.duration) << c.options;
        EXPECT_EQ(toast->textAlignment(), c.alignment) << c.options;
        EXPECT_EQ(toast->verticalAlignment(), c.vertical) << c.options;
        call("closeToast", "[]");
        EXPECT_FALSE(toast->superview()) << "closeToast hides it at once";
    }
}

// A toast answers nothing, so a toast it cannot show, or an option it cannot use, is said on the
// page's console: the author learns why nothing showed, or why the default applied.
TEST_F(PGNativeUIViewsTest, AToastWithBadParametersSaysSoOnTheConsole)
{
    struct Case {
        const char* arguments;
        bool shown;
        // Each console line as "LEVEL: text".
        std::vector<std::string> lines;
    };
    const std::string usage
        = "error: nativeUI.toast: the arguments must be [_, [message, options]] (sent with "
          "vorn.bridge.send); no toast shown";
    const Case cases[] = {
        { R"([null, ["Saved", {}]])", true, {} },
        { R"([null, ["Saved", null]])", true, {} },
        { R"([null, ["Saved", {"duration": null, "align": "Center"}]])", true, {} },
        // Called through exec: the callback id comes first, the message second.
        { R"(["vorn_cb_1", "Saved", {}])", false, { usage } },
        { R"([null, ["Saved"]])", false, { usage } },
        { R"([null, [42, {}]])", false,
            { "error: nativeUI.toast: the message must be a text, not 42; no toast shown" } },
        { R"([null, [null, {}]])", false,
            { "error: nativeUI.toast: the message must be a text, not null; no toast shown" } },
        { R"([null, ["Saved", "long"]])", true,
            { R"(warn: nativeUI.toast: the options must be an object, not "long"; the defaults apply)" } },
        { R"([null, ["Saved", {"duration": 3, "verticalAlign": "middle", "style": "INLINE"}]])", true,
            { R"(warn: nativeUI.toast: option "duration" 3 is none of "short", "long"; the default applies)",
                R"(warn: nativeUI.toast: option "verticalAlign" "middle" is none of "top", "center", "bottom"; the default applies)" } },
        { R"([null, ["Saved", {"icon": "../../../etc/passwd", "background": "sky"}]])", true,
            { R"(warn: nativeUI.toast: icon "../../../etc/passwd" is no picture in the application's places; none shown)",
                R"(warn: nativeUI.toast: background "sky" is no colour; the default applies)" } },
    };
    for (const auto& c : cases) {
        call("closeToast", "[]");
        webconsole::Capture console;
        call("toast", c.arguments);
        auto toast = plugin()->lastToast();
        EXPECT_EQ(toast && toast->isShowing(), c.shown) << c.arguments;
        std::vector<std::string> lines;
        for (const auto& line : console.lines())
            lines.push_back(std::string(webconsole::levelName(line.level)) + ": " + line.text);
        EXPECT_EQ(lines, c.lines) << c.arguments;
    }
}

// A picture a page names is read where links lead: a link shipped in the package or made in _doc
// that leads out of the application's places shows nothing, like a path outside them; one that
// leads back inside shows its picture.
TEST_F(PGNativeUIViewsTest, PicturesBehindLinksOutOfThePlacesAreNotShown)
{
    namespace fs = std::filesystem;
    TemporaryFolder outside;
    std::string secret = outside.path() + "/secret.png";
    fs::copy_file(fs::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "native-views.png", secret);
    fs::copy_file(secret, m_folder / "app/real.png");
    std::string documents = QNDCore::Instance()->activeApp()->appInfo()->documentPath()->utf8();
    fs::create_directories(documents);
    fs::create_symlink(secret, m_folder / "app/link.png");
    fs::create_symlink(secret, documents + "/link.png");
    fs::create_symlink(m_folder / "app/real.png", documents + "/inside.png");
    const std::pair<const char*, bool> cases[] = {
        { "link.png", false },
        { "_doc/link.png", false },
        { "_doc/inside.png", true },
    };
    for (auto [picture, shown] : cases) {
        SCOPED_TRACE(picture);
        call("closeToast", "[]");
        webconsole::Capture console;
        call("toast", std::string(R"([null, ["Saved", {"icon": ")") + picture + R"("}]])");
        auto toast = plugin()->lastToast();
        ASSERT_TRUE(toast);
        EXPECT_EQ(bool(toast->image()), shown);
        std::vector<std::string> lines;
        for (const auto& line : console.lines())
            lines.push_back(line.text);
        EXPECT_EQ(lines.empty(), shown);

        call("showMenu",
            std::string(R"([null, [{"title": "More"}, [{"title": "One", "icon": ")") + picture
                + R"("}], "menu"]])");
        auto menu = QNDCoreAppWindowMenu::shownMenu(*appWindow());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->items().size(), 1u);
        EXPECT_EQ(menu->items()[0]->iconPath().empty(), !shown);
        call("hideMenu", "[]");

        call("previewImage", std::string(R"([null, [")") + picture + R"(", {}, "lp"]])");
        auto slider = plugin()->shownPreview();
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->pathAt(0).empty(), !shown);
        call("closePreviewImage", "[]");
        settle();
    }
}

TEST_F(PGNativeUIViewsTest, RichToastReadsItsMarkup)
{
    call("toast", R"([null, ["<b>Bold</b> &amp; <font color='#00ff00'>green</font><br>next",
        {"type": "RichText", "richTextStyle": {"fontSize": 20}}]])");
    auto shown = plugin()->lastToast();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->type(), 1);
    auto text = shown->textLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string()->utf8(), "Bold & green\nnext");
    auto font = rt::dynamicCast<UIFont>(text->attributeAtIndex("NSFont", 0));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 20);
}

TEST_F(PGNativeUIViewsTest, PreviewIndicatorWordsAndLongPressAnswer)
{
    struct Case {
        const char* options;
        long indicator;
    };
    const Case cases[] = { { R"({"indicator": "none"})", 0 }, { R"({"indicator": "number"})", 2 },
        { R"({"indicator": "dots"})", 1 }, { R"({"indicator": 2})", 1 }, { "null", 1 } };
    for (auto& c : cases) {
        call("previewImage", std::string(R"([null, ["pic.png", )") + c.options + R"(, "lp"]])");
        auto slider = plugin()->shownPreview();
        ASSERT_TRUE(slider) << c.options;
        EXPECT_EQ(slider->indicator(), c.indicator) << c.options;
        call("closePreviewImage", "[]");
        settle();
        EXPECT_FALSE(slider->superview());
    }
    call("previewImage", R"([null, [["a.png", "pic.png", "../../x.png"], {"current": 1, "loop": true,
        "indicator": "number", "background": "#112233"}, "lp"]])");
    auto slider = plugin()->shownPreview();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->superview(), appWindow());
    EXPECT_EQ(slider->imageCount(), 3);
    EXPECT_EQ(slider->currentImageIndex(), 1);
    EXPECT_EQ(slider->indicatorText(), "2/3");
    EXPECT_TRUE(slider->isZoomable());
    EXPECT_EQ(slider->pathAt(2), "") << "outside the roots";
    ui::touchLongPress(*keyWindow(), { 180, 400 }, 1.0);
    settle();
    auto heard = answers("lp");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find(R"("index":1,"url":"pic.png","path":")"), std::string::npos) << heard[0];
    EXPECT_NE(heard[0].find(R"(/app/pic.png"},"keepCallback":true})"), std::string::npos) << heard[0];
}

TEST_F(PGNativeUIViewsTest, UiStyleWords)
{
    struct Case {
        const char* word;
        long style;
    };
    const Case cases[] = { { "DARK", 2 }, { "light", 1 }, { "sepia", 0 }, { "Dark", 2 } };
    for (auto& c : cases) {
        call("setUiStyle", std::string("[\"") + c.word + "\"]");
        dsp::runUntilIdle();
        EXPECT_EQ(keyWindow()->overrideUserInterfaceStyle(), c.style) << c.word;
    }
    call("setUiStyle", "[5]");
    EXPECT_EQ(keyWindow()->overrideUserInterfaceStyle(), 2) << "no text, no change";
}

TEST_F(PGNativeUIViewsTest, MenuAndTitleBar)
{
    EXPECT_EQ(syncCall("isTitlebarVisible", "[]"), "false");
    call("setTitlebarVisible", "[null, []]");
    EXPECT_EQ(syncCall("isTitlebarVisible", "[]"), "true");
    double top = std::max(20.0, UIScreen::mainScreen()->safeAreaInsets().top);
    EXPECT_EQ(syncCall("getTitlebarHeight", "[]"), "number:" + std::to_string(static_cast<long>(top + 44)));
    EXPECT_EQ(appWindow()->contentView()->frame().origin.y, top + 44) << "the pages start below the bar";
    call("setTitlebarVisible", "[null, [false]]");
    EXPECT_EQ(syncCall("isTitlebarVisible", "[]"), "false");
    EXPECT_EQ(appWindow()->contentView()->frame().origin.y, 0);

    call("showMenu", R"([null, [{"title": "More", "badge": true, "__vorn__onclickCallbackId": "click"},
        [{"title": "One", "checked": true}, {"title": "Two", "icon": "pic.png", "checked": true},
         {"title": "Three", "icon": "../../../x.png"}], "menu"]])");
    auto menu = QNDCoreAppWindowMenu::shownMenu(*appWindow());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "More");
    EXPECT_TRUE(menu->badge());
    ASSERT_EQ(menu->items().size(), 3u);
    EXPECT_EQ(menu->items()[0]->imageName(), "QuendraApi.bundle/selected_barbutton");
    EXPECT_EQ(menu->items()[1]->imageName(), "");
    EXPECT_TRUE(menu->items()[1]->iconPath().ends_with("/app/pic.png"));
    EXPECT_EQ(menu->items()[2]->iconPath(), "") << "outside the roots";
    EXPECT_TRUE(QNDCoreAppWindowMenu::isMenuOpen(*appWindow()));

    UIKitDriverTarget two;
    two.label = "Two";
    auto row = UIKitDriver::waitFor(two, 1s);
    ASSERT_TRUE(row);
    CGRect b = row.value()->bounds();
    ui::touchTap(*keyWindow(),
        row.value()->convertPointToView({ b.size.width / 2, b.size.height / 2 }, keyWindow().get()));
    settle();
    EXPECT_EQ(answers("menu"), std::vector<std::string> { ok(R"({"index":1})", true) });
    EXPECT_FALSE(QNDCoreAppWindowMenu::isMenuOpen(*appWindow()));

    call("setTitlebarVisible", "[null, [true]]");
    UIKitDriverTarget button;
    button.label = "Menu";
    auto found = UIKitDriver::waitFor(button, 1s);
    ASSERT_TRUE(found);
    b = found.value()->bounds();
    ui::touchTap(*keyWindow(),
        found.value()->convertPointToView({ b.size.width / 2, b.size.height / 2 }, keyWindow().get()));
    settle();
    EXPECT_EQ(answers("click"), std::vector<std::string> { ok("{}", true) });
    EXPECT_TRUE(QNDCoreAppWindowMenu::isMenuOpen(*appWindow()));
    call("hideMenu", "[]");
    EXPECT_FALSE(QNDCoreAppWindowMenu::isMenuOpen(*appWindow()));
    EXPECT_FALSE(QNDCoreAppWindowMenu::shownMenu(*appWindow()));
}

TEST_F(PGNativeUIViewsTest, WaitingViewOneAtATimeAndCloseWaitingAcrossFrames)
{
    call("WaitingView", R"(["w1", ["Loading", {"modal": false, "background": "#333333"}, "wait1"]])");
    auto view = plugin()->waitingView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), keyWindow());
    EXPECT_EQ(view->detailsLabel()->text(), "Loading");
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->UUID()->utf8(), "w1");
    call("WaitingView", R"(["w2", ["Second", {}, "wait2"]])");
    EXPECT_EQ(plugin()->waitingView(), view) << "a second one is ignored";
    call("WaitingView_setTitle", R"([null, ["Almost"]])");
    EXPECT_EQ(view->detailsLabel()->text(), "Almost");
    view->UIView::setFrame({ {}, { 10, 10 } });
    rt::send<void>(plugin(), rt::sel("onNeedLayout"));
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), appWindow()->bounds())) << "laid out again over the window";

    auto other = openFrame("second");
    call("WaitingView", R"(["w3", ["Other", {}, "wait3"]])", other.get());
    ASSERT_TRUE(plugin(other.get())->waitingView());
    call("closeWaiting", "[]", other.get());
    EXPECT_EQ(answers("wait1"), std::vector<std::string> { ok("0") });
    EXPECT_EQ(answers("wait3"), std::vector<std::string> { ok("0") });
    EXPECT_TRUE(answers("wait2").empty());
    EXPECT_FALSE(plugin()->waitingView());
    EXPECT_FALSE(plugin(other.get())->waitingView());
    EXPECT_FALSE(view->superview());

    // Hidden by itself, it answers too.
    call("WaitingView", R"(["w4", ["", {}, "wait4"]])");
    plugin()->waitingView()->hideAnimated(false);
    settle();
    EXPECT_EQ(answers("wait4"), std::vector<std::string> { ok("0") });
    EXPECT_FALSE(plugin()->waitingView());
    call("WaitingView_close", "[]");
    EXPECT_EQ(answers("wait4").size(), 1u);
}

TEST_F(PGNativeUIViewsTest, PickerSheetColumnsSelectionsAndAnswers)
{
    call("showPicker", R"([{"range": [["a", "b"], [7]], "value": [1]}, "cancel", "confirm", "change"])");
    auto sheet = plugin()->shownPicker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->superview(), keyWindow());
    auto wheels = sheet->picker();
    EXPECT_EQ(wheels->numberOfComponents(), 2);
    EXPECT_EQ(wheels->selectedRowInComponent(0), 1);
    EXPECT_EQ(wheels->selectedRowInComponent(1), 0);
    EXPECT_EQ(sheet->dataValue()->describe(),
        NSArray::array({ NSNumber::numberWithLongLong(1), NSNumber::numberWithLongLong(0) })->describe());
    settle();
    auto label = rt::dynamicCast<UILabel>(wheels->viewForRow(0, 1));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "7");

    call("showPicker", R"([{"range": [["x"]]}, "c2", "k2", "g2"])");
    EXPECT_EQ(plugin()->shownPicker(), sheet) << "a second sheet is ignored while one is shown";
    // A wanted row outside its column shows row 0, and the answer says row 0.
    call("updatePicker", R"([{"range": [["a", "b", "c"], [1, 2]], "value": [2, 5]}])");
    EXPECT_EQ(wheels->numberOfRowsInComponent(0), 3);
    EXPECT_EQ(wheels->selectedRowInComponent(0), 2);
    EXPECT_EQ(wheels->selectedRowInComponent(1), 0);
    ASSERT_TRUE(uikitdriver::turnPickerWheel(*wheels, 1, 1));
    ASSERT_TRUE(uikitdriver::turnPickerWheel(*wheels, 0, -1));
    EXPECT_EQ(answers("change"), (std::vector<std::string> { ok("[2,1]", true), ok("[1,1]", true) }));
    sheet->_done();
    settle();
    EXPECT_EQ(answers("confirm"), std::vector<std::string> { ok("[1,1]") });
    EXPECT_TRUE(answers("cancel").empty());
    EXPECT_FALSE(sheet->superview());

    // OK while the sheet is still coming up: it still goes once it is up.
    call("showPicker", R"([{"range": [["x"]]}, "c3", "k3", "g3"])");
    auto quick = plugin()->shownPicker();
    ASSERT_TRUE(quick);
    ASSERT_TRUE(quick->isAnimating());
    quick->_done();
    EXPECT_EQ(answers("k3"), std::vector<std::string> { ok("[0]") });
    settle();
    EXPECT_FALSE(quick->superview());

    call("showPicker", R"([{"range": [["x"], 5]}, "cancel", "confirm", "change"])");
    auto second = plugin()->shownPicker();
    ASSERT_TRUE(second);
    ASSERT_NE(second, sheet);
    EXPECT_EQ(second->picker()->numberOfComponents(), 0) << "a column that is no array empties the picker";
    settle();
    ui::touchTap(*keyWindow(), { 50, 100 });
    settle();
    EXPECT_EQ(answers("cancel"), std::vector<std::string> { ok("0") });
    EXPECT_FALSE(second->superview());
}

TEST_F(PGNativeUIViewsTest, ClosingAFrameClosesItsDialogsWithoutAnswers)
{
    auto other = openFrame("doomed");
    call("confirm", R"([null, ["Sure?", "c", {"verticalAlign": "top"}]])", other.get());
    call("WaitingView", R"(["w", ["Busy", {}, "w"]])", other.get());
    call("showPicker", R"([{"range": [["a"]]}, "pc", "pk", "pg"])", other.get());
    call("pickDate", R"(["d", ["d", {}]])", other.get());
    settle();
    call("actionSheet", R"([null, [{"title": "T", "buttons": [{"title": "A"}]}, "s", "id"]])", other.get());
    settle();
    call("previewImage", R"([null, ["pic.png", {}, "lp"]])", other.get());
    rt::Weak<PGNativeUI> weak(plugin(other.get()));
    ASSERT_TRUE(weak.lock());
    appWindow()->closeFrame(other);
    other = nullptr;
    settle(2000ms);
    EXPECT_FALSE(weak.lock()) << "the plug-in goes with its frame";
    EXPECT_FALSE(topController() && topController() != keyWindow()->rootViewController()
        && topController()->presentingViewController())
        << "no dialog is left presented";
    EXPECT_FALSE(findIn<JZPGPickerView>(*keyWindow()));
    EXPECT_FALSE(findIn<QNDUIWaitingView>(*keyWindow()));
    EXPECT_FALSE(findIn<PGNativeImageSliderView>(*appWindow()));
    EXPECT_TRUE(m_heard.empty());
}

} // namespace
