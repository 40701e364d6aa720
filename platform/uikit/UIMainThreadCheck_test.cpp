#include "platform/uikit/UIMainThreadCheck.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Thread.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIKitDriver.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::vector<std::string> violationSummary()
{
    std::vector<std::string> lines;
    for (const auto& violation : UIMainThreadViolations())
        lines.push_back(violation.site + " " + violation.thread + " " + std::to_string(violation.count));
    return lines;
}

} // namespace

TEST(MainThreadCheck, OffMainChangesAreRecordedAndLoggedOncePerSite)
{
    UIResetMainThreadViolations();
    devlog::Capture log;
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    auto layer = rt::make<CALayer>();
    auto control = rt::make<UIControl>(CGRectMake(0, 0, 10, 10));
    // The same changes on the main thread are nobody's business.
    view->setFrame(CGRectMake(1, 1, 10, 10));
    layer->setOpacity(0.5f);
    control->setEnabled(false);
    EXPECT_TRUE(UIMainThreadViolations().empty());

    std::thread worker([&] {
        dsp::setCurrentThreadName("loader");
        view->setFrame(CGRectMake(2, 2, 10, 10));
        view->setFrame(CGRectMake(3, 3, 10, 10));
        layer->setOpacity(0.25f);
        control->setEnabled(true);
    });
    worker.join();
    // The view's frame moves its layer: one violation, at the call the page made.
    EXPECT_EQ(violationSummary(),
        (std::vector<std::string> { "-[UIView setFrame:] loader 2", "-[CALayer setOpacity:] loader 1",
            "-[UIControl setEnabled:] loader 1" }));
    // The change itself still happens.
    EXPECT_EQ(view->frame().origin.x, 3);
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "Main Thread Checker: UI API called on a background thread: -[UIView setFrame:]",
            "Main Thread Checker: UI API called on a background thread: -[CALayer setOpacity:]",
            "Main Thread Checker: UI API called on a background thread: -[UIControl setEnabled:]" }));

    UIResetMainThreadViolations();
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST(MainThreadCheck, DriverActionAnswersAndResets)
{
    UIResetMainThreadViolations();
    devlog::Capture log;
    auto layer = rt::make<CALayer>();
    std::thread([&] { layer->setCornerRadius(4); }).join();

    struct Case {
        const char* name;
        rt::Ref<NSDictionary> arguments;
        std::string answer;
        size_t leftAfter;
    };
    const Case cases[] = {
        { "read", nullptr, "-[CALayer setCornerRadius:] 1", 1 },
        { "read and reset", NSDictionary::dictionary({ { nsstr("reset"), NSNumber::numberWithBool(true) } }),
            "-[CALayer setCornerRadius:] 1", 0 },
        { "nothing left", nullptr, "", 0 },
        { "a reset that is no flag", NSDictionary::dictionary({ { nsstr("reset"), nsstr("yes") } }),
            "error 2 \"reset\" is true or false", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> answers;
        UIKitDriverCall call;
        call.arguments = c.arguments;
        call.reply = [&answers](UIKitDriverCall::Answer answer) {
            if (!answer) {
                answers.push_back(
                    "error " + std::to_string(long(answer.error().code)) + " " + answer.error().message);
                return;
            }
            auto list = rt::dynamicCast<NSArray>(answer.value());
            ASSERT_TRUE(list);
            std::string text;
            for (size_t i = 0; i < list->count(); ++i) {
                auto entry = rt::dynamicCast<NSDictionary>(list->objectAtIndex(i));
                ASSERT_TRUE(entry);
                auto site = rt::dynamicCast<NSString>(entry->objectForKey("site"));
                auto count = rt::dynamicCast<NSNumber>(entry->objectForKey("count"));
                ASSERT_TRUE(site && count && entry->objectForKey("thread"));
                text += site->utf8() + " " + std::to_string(count->longValue());
            }
            answers.push_back(text);
        };
        uikitdriver::mainThreadViolationsAction(call);
        EXPECT_EQ(answers, (std::vector<std::string> { c.answer }));
        EXPECT_EQ(UIMainThreadViolations().size(), c.leftAfter);
    }
}
