#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/H5WEWebEngine.h"

#include <gtest/gtest.h>

namespace {

// The page library in a bare script context: messages to native code are only collected.
class PageLibrary final {
public:
    PageLibrary()
    {
        run("var window = this; var sent = []; function __jz_vorn_Command_(text) { sent.push(text); }");
        run(QNDCoreAppResource::getJsFramewrokWithKind(1)->res()->utf8());
    }
    std::string run(const std::string& script)
    {
        auto value = m_context->evaluateScript(nsstr(script).get());
        EXPECT_FALSE(m_context->exception()) << script << ": " << m_context->exception()->describe();
        return value ? value->describe() : std::string();
    }

private:
    rt::Ref<JSContext> m_context { rt::make<JSContext>() };
};

} // namespace

TEST(PageLibrary, ThePendingReportNamesACallbackWhereverTheCallGaveIt)
{
    struct Case {
        const char* call; // `cb` is a one-time callback made before the call
        const char* pending; // pendingCalls() after it, as JSON
    };
    const Case cases[] = {
        { "vorn.bridge.send('XMLHttpRequest', 'send', ['slow', cb])",
            R"([["vorn_cb_1","XMLHttpRequest","send"]])" },
        // A dialog's callback id stands in its parameter list.
        { "vorn.bridge.send('nativeUI', 'confirm', ['_', ['Sure?', cb, 'Title', ['Yes', 'No']]])",
            R"([["vorn_cb_1","nativeUI","confirm"]])" },
        { "vorn.bridge.send('nativeUI', 'actionSheet', ['_', [{title: 'T', buttons: []}, cb]])",
            R"([["vorn_cb_1","nativeUI","actionSheet"]])" },
        { "vorn.bridge.send('Feature', 'watch', [{options: {success: cb}}])",
            R"([["vorn_cb_1","Feature","watch"]])" },
        // exec's own callback comes first; one given inside its arguments is named by it too.
        { "vorn.bridge.exec('nativeUI', 'prompt', ['_', [cb]])",
            R"([["vorn_cb_1","nativeUI","prompt"],["vorn_cb_2","nativeUI","prompt"]])" },
        // The first call that gives it names it.
        { "vorn.bridge.send('A', 'first', [[cb]]); vorn.bridge.send('B', 'second', [cb])",
            R"([["vorn_cb_1","A","first"]])" },
        // Deeper than the walk looks, or in a call that only mentions a longer text.
        { "vorn.bridge.send('Deep', 'call', [[[[[cb]]]]])", R"([["vorn_cb_1","",""]])" },
        { "vorn.bridge.send('Text', 'call', [[cb + 'x']])", R"([["vorn_cb_1","",""]])" },
        { "", R"([["vorn_cb_1","",""]])" },
    };
    for (auto& c : cases) {
        PageLibrary page;
        page.run(std::string("var cb = vorn.bridge.callbackId(function () {}); ") + c.call);
        EXPECT_EQ(page.run("JSON.stringify(vorn.bridge.pendingCalls())"), c.pending) << c.call;
    }

    // A large argument is walked no further than its first values, and the call still goes.
    PageLibrary page;
    page.run("var cb = vorn.bridge.callbackId(function () {}); var big = [];"
             "for (var i = 0; i < 100000; i++) { big.push('v' + i); } big.push(cb);"
             "vorn.bridge.send('Big', 'call', big)");
    EXPECT_EQ(page.run("JSON.stringify(vorn.bridge.pendingCalls())"), R"([["vorn_cb_1","",""]])");
    EXPECT_EQ(page.run("sent.length"), "1");
}

// An answer tells native code whether the page ever made its callback id: only ids it never made
// (an answer addressed by a call's misplaced argument) are news; forgotten ones are not.
TEST(PageLibrary, AnAnswerSaysWhetherThePageMadeItsId)
{
    struct Case {
        const char* id;
        const char* made;
    };
    const Case cases[] = {
        { "vorn_cb_1", "true" }, // held, and answered now
        { "vorn_cb_2", "true" }, // a kept one, held still
        { "vorn_cb_1", "true" }, // answered before, so forgotten
        { "vorn_cb_3", "false" }, // not made yet
        { "vorn_cb_02", "false" },
        { "vorn_cb_", "false" },
        { "_doc/notes.zip", "false" },
        { "", "false" },
    };
    PageLibrary page;
    page.run("var heard = 0; vorn.bridge.callbackId(function () { heard += 1; });"
             "vorn.bridge.callbackId(function () { heard += 1; }, null, true);");
    for (auto& c : cases) {
        EXPECT_EQ(page.run(std::string("String(vorn.bridge.callbackFromNative('") + c.id
                      + "', {status: 1, message: null, keepCallback: false}))"),
            c.made)
            << c.id;
    }
    EXPECT_EQ(page.run("heard"), "2");
    EXPECT_EQ(page.run("String(vorn.bridge.callbackFromNative(7, {status: 1}))"), "false");
}
