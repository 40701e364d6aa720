// The native dialogs from a page: an alert opened by the page's script and answered by the test
// driver on the virtual clock (so the animations cost no waiting), beside the echo plug-in's round
// trip from the same page; and updatePicker with three columns of 10,000 rows each on a shown
// picker sheet, which must fit in one display frame (16.7 ms) with the row views reused and the
// process not growing.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"
#include "shell/PGNativeUI.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

namespace {

struct DialogsBenchPage {
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<UIWindow> window;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;
};

// The page lives for the run, with a key window whose root presents dialogs. It is made within the
// first of its rows, on that row's virtual clock.
DialogsBenchPage& dialogsPage()
{
    static DialogsBenchPage instance = [] {
        silenceBenchLogs();
        DialogsBenchPage page;
        page.window = rt::make<UIWindow>();
        page.window->setRootViewController(rt::make<UIViewController>());
        page.window->makeKeyAndVisible();
        static TemporaryApp app(R"({"id":"dialogs-bench","launch_path":"index.html",
            "features":{"Echo":"QNDEchoPlugin","nativeUI":"PGNativeUI"}})",
            "<html><title>bench</title></html>");
        auto started = startBenchApp(app);
        page.app = started.app;
        page.frame = started.frame;
        page.context = loadedPageContext(*page.frame);
        return page;
    }();
    return instance;
}

// Each row runs on a virtual clock of its own and puts its page's window in front again. Rows of
// other files start and end clocks of their own and make their own windows key, and with the
// repetitions of rows interleaved (--benchmark_enable_random_interleaving) any of them may run
// between two of ours: a clock kept for the whole run would be switched off under our next row,
// whose animations would then take their real time, and the dialogs would go to another window.
struct DialogsRow {
    dsp::VirtualClockScope clock;
    DialogsBenchPage& page = dialogsPage();
    DialogsRow() { page.window->makeKeyAndVisible(); }
};

void runDialogsScript(const std::string& script)
{
    runBenchScript(*dialogsPage().context, script);
}

double answeredCount()
{
    auto value = dialogsPage().context->context().evaluate("answered");
    if (!value.ok())
        return -1;
    auto number = value.value().toNumber();
    return number.ok() ? number.value() : -1;
}

// What the page knows of its calls, for a row's error.
std::string pageState()
{
    auto value = dialogsPage().context->context().evaluate(
        "'answered ' + answered + ', command ' + typeof __jz_vorn_Command_ + ', waiting '"
        " + JSON.stringify(vorn.bridge.pendingCalls())");
    if (!value.ok())
        return "the page did not answer";
    auto text = value.value().toString();
    return text.ok() ? text.value() : "the page did not answer";
}

// Pumps the loop until the page has heard `expected` answers: false after ten seconds of real
// time without them, so a lost answer fails the row instead of spinning for good.
bool pumpUntilAnswered(double expected)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answeredCount() != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        dsp::runOnce();
    }
    return true;
}

// One alert: the page opens it, the driver taps OK once it is shown, the page hears {"index": 0}.
void DialogsAlertRoundTrip(benchmark::State& state)
{
    DialogsRow row;
    runDialogsScript("var answered = 0;");
    double expected = 0;
    for (auto _ : state) {
        runDialogsScript(
            "vorn.bridge.send('nativeUI', 'alert', [null, ['Saved', vorn.bridge.callbackId(function (m) {"
            " if (m.index === 0) answered++; }), 'Note', 'OK']]);");
        dsp::advance(std::chrono::milliseconds(600));
        if (!uikitdriver::tapAlertAction("OK", std::nullopt)) {
            state.SkipWithError("the alert did not show");
            break;
        }
        dsp::advance(std::chrono::milliseconds(600));
        if (answeredCount() != ++expected) {
            state.SkipWithError(("the page did not hear the answer: " + pageState()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DialogsAlertRoundTrip)->Unit(benchmark::kMicrosecond);

// The peer: the echo plug-in's asynchronous round trip from the same page.
void DialogsEchoRoundTrip(benchmark::State& state)
{
    DialogsRow row;
    runDialogsScript("var answered = 0;");
    double expected = 0;
    for (auto _ : state) {
        runDialogsScript("vorn.bridge.exec('Echo', 'echo', [1], function () { answered++; });");
        if (!pumpUntilAnswered(++expected)) {
            state.SkipWithError(("the page did not hear the echo: " + pageState()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DialogsEchoRoundTrip)->Unit(benchmark::kMicrosecond);

rt::Ref<NSDictionary> pickerData(long columns, long rows, long shift)
{
    auto range = rt::make<NSMutableArray>();
    auto value = rt::make<NSMutableArray>();
    for (long c = 0; c < columns; ++c) {
        auto column = rt::make<NSMutableArray>();
        for (long r = 0; r < rows; ++r)
            column->addObject(NSString::string("row " + std::to_string(r + shift)));
        range->addObject(column->copy());
        value->addObject(NSNumber::numberWithLongLong((rows / 2 + shift) % rows));
    }
    return NSDictionary::dictionary({ { nsstr("range"), range->copy() }, { nsstr("value"), value->copy() } });
}

// updatePicker with three columns of 10,000 rows on a shown sheet; the data alternates between two
// sets so every call changes the wheels.
void DialogsUpdatePicker(benchmark::State& state)
{
    DialogsRow row;
    auto& page = row.page;
    auto plugin = rt::dynamicCast<PGNativeUI>(page.frame->pluginForFeature("nativeUI"));
    if (!plugin) {
        state.SkipWithError("the page has no nativeUI plug-in");
        return;
    }
    auto first = pickerData(3, 10000, 0);
    auto second = pickerData(3, 10000, 7);
    plugin->execMethod(PGMethod::method(nsstr("nativeUI"), nsstr("showPicker"),
        NSArray::array({ first, nsstr("c"), nsstr("k"), nsstr("g") }), page.frame->frameID()));
    dsp::advance(std::chrono::milliseconds(500));
    auto sheet = plugin->shownPicker();
    if (!sheet) {
        state.SkipWithError("the picker did not show");
        return;
    }
    auto calls = std::array { PGMethod::method(nsstr("nativeUI"), nsstr("updatePicker"),
                                  NSArray::array({ second }), page.frame->frameID()),
        PGMethod::method(
            nsstr("nativeUI"), nsstr("updatePicker"), NSArray::array({ first }), page.frame->frameID()) };
    // Warm up: the row views in sight are made once.
    for (auto& call : calls)
        plugin->execMethod(call);
    long startKilobytes = bench::statusKilobytes("VmRSS:");
    size_t turn = 0;
    for (auto _ : state) {
        plugin->execMethod(calls[turn++ % 2]);
        sheet->picker()->layoutIfNeeded();
    }
    long shownRows = 0;
    for (long c = 0; c < 3; ++c) {
        for (long r = 0; r < 10000; ++r)
            shownRows += sheet->picker()->viewForRow(r, c) ? 1 : 0;
    }
    state.counters["rows_with_views"] = static_cast<double>(shownRows);
    state.counters["rss_growth_kB"] = static_cast<double>(bench::statusKilobytes("VmRSS:") - startKilobytes);
    sheet->_cancel();
    dsp::advance(std::chrono::milliseconds(500));
}
BENCHMARK(DialogsUpdatePicker)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

const bench::Ratios dialogsRatios {
    { "DialogsAlertRoundTrip", "DialogsEchoRoundTrip", 3 },
};
