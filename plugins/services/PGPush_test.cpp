#include "plugins/services/PGPush.h"
#include "plugins/services/PGPushIcon.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZH5ScreenAdvertisingBrowser.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreNotifications.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/usernotifications/UNUserNotificationCenter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

// A web engine that only records the scripts its frame evaluates.
class PushRecordingEngine final : public H5WEWebEngine {
    RT_CLASS(PushRecordingEngine, H5WEWebEngine)
public:
    PushRecordingEngine() = default;
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion) override
    {
        scripts().push_back(script->utf8());
    }
    static std::vector<std::string>& scripts()
    {
        static std::vector<std::string> all;
        return all;
    }
};
RT_IMPLEMENT(PushRecordingEngine) { }

// A push platform's server class, looked up by name by getClientInfoAsync.
class PGPushServerAct final : public H5Server {
    RT_CLASS(PGPushServerAct, H5Server)
public:
    PGPushServerAct() = default;
};
RT_IMPLEMENT(PGPushServerAct) { }

namespace {

// What getPushServer answers while a test plays a push platform.
rt::Id g_pushServer;
rt::Id pushServerOf(PGPush*)
{
    return g_pushServer;
}

rt::Id json(std::string_view text)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingOptions::FragmentsAllowed);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed.value() : nullptr;
}

std::string jsonText(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(value, NSJSONWritingOptions::SortedKeys);
    return written.ok() ? written.value() : "(no JSON)";
}

// The delivery script of a record given as its JSON text.
std::string scriptFor(std::string_view cb, std::string_view type, std::string_view record)
{
    auto quoted = NSJSONSerialization::dataWithJSONObject(
        nsstr(record).get(), NSJSONWritingOptions::FragmentsAllowed);
    return "setTimeout(function(){var cbHandle = vorn.push.__Mkey__Push__  || __Mkey__Push__; "
           "cbHandle.execCallback_Push(\""
        + std::string(cb) + "\",\"" + std::string(type) + "\", JSON.parse(" + quoted.value() + ") )},0);";
}

// A running application named "Pusher" whose feature "Push" is the plug-in; scripts that reach the
// page are recorded.
class PGPushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        UNUserNotificationCenter::resetForTests();
        PGPush::resetProcessStateForTests();
        PushRecordingEngine::scripts().clear();
        m_folder.write("app/manifest.json",
            R"({"id": "pusher", "name": "Pusher", "version": "1.0", "launch_path": "index.html",
                "features": {"Push": "PGPush"}})");
        m_folder.write("app/index.html", "<html></html>");
        m_folder.write("app/icon.png", "picture");
        m_folder.write("secret.png", "outside");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "PushRecordingEngine");
        ASSERT_TRUE(m_frame);
        m_push = rt::dynamicCast<PGPush>(m_frame->pluginForFeature("Push"));
        ASSERT_TRUE(m_push);
        setAnswerObserver([this](const std::string&, const std::string& cb, const std::string& answer) {
            m_answers.push_back(cb + " " + answer);
        });
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_push = nullptr;
        m_frame = nullptr;
        QNDCore::destoryEngine();
        UNUserNotificationCenter::resetForTests();
        paths::setHomeDirectory("");
    }
    void call(std::string_view method, std::string_view arguments)
    {
        m_frame->handleScriptMessage(
            "[\"Push\",\"" + std::string(method) + "\"," + std::string(arguments) + "]");
    }
    void listen(std::string_view cb, std::string_view type)
    {
        call("addEventListener", "[\"pusher\",\"" + std::string(cb) + "\",\"" + std::string(type) + "\"]");
    }
    static void remote(std::string_view userInfo)
    {
        QNDCore::handleSysEvent(QNDSysEvent::RemoteNotification, json(userInfo));
    }
    std::vector<std::string> takeScripts() { return std::exchange(PushRecordingEngine::scripts(), {}); }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<PGPush> m_push;
    std::vector<std::string> m_answers;
};

TEST(PGPushPackaging, MessagesBecomeRecordsAsTheirKindSays)
{
    struct Case {
        const char* label;
        const char* message;
        const char* type;
        const char* record;
        bool silent;
    } cases[] = {
        { "silent: content-available without a body is a receive whatever the type",
            R"({"aps": {"content-available": 1, "alert": "plain"}, "k": 1})", "click",
            R"({"aps":{"alert":"plain","content-available":1},"content":"","payload":{"k":1},"title":"","type":"receive"})",
            true },
        { "silent without anything else has a null payload", R"({"aps": {"content-available": 1}})",
            "receive",
            R"({"aps":{"content-available":1},"content":"","payload":null,"title":"","type":"receive"})",
            true },
        { "a body", R"({"aps": {"alert": {"body": "hi"}}, "payload": "{\"a\":1}"})", "click",
            R"({"aps":{"alert":{"body":"hi"}},"content":"hi","payload":{"a":1},"title":"","type":"click"})",
            false },
        { "loc-key formatted with loc-args",
            R"({"aps": {"alert": {"loc-key": "%@ sent %@", "loc-args": ["Ann", "2"]}}})", "receive",
            R"({"aps":{"alert":{"loc-args":["Ann","2"],"loc-key":"%@ sent %@"}},"content":"Ann sent 2","payload":null,"title":"","type":"receive"})",
            false },
        { "a payload text that is no JSON stays text",
            R"({"aps": {"alert": "plain"}, "payload": "not json"})", "receive",
            R"({"aps":{"alert":"plain"},"content":"plain","payload":"not json","title":"","type":"receive"})",
            false },
        { "no aps: the three keys are copied", R"({"title": "T", "content": "C", "payload": {"p": 1}})",
            "click", R"({"aps":null,"content":"C","payload":{"p":1},"title":"T","type":"click"})", false },
        { "no aps otherwise: the message's JSON", R"({"x": "y"})", "receive",
            R"({"aps":null,"content":"{\"x\":\"y\"}","payload":{"x":"y"},"title":"","type":"receive"})",
            false },
        { "a text holding a dictionary", R"("{\"title\": \"T\", \"content\": \"C\", \"payload\": 1}")",
            "receive", R"({"aps":null,"content":"C","payload":1,"title":"T","type":"receive"})", false },
        { "a plain text", R"("hello")", "click",
            R"({"aps":null,"content":"hello","payload":"hello","title":"","type":"click"})", false },
        { "any other value", "12", "click",
            R"({"aps":null,"content":"","payload":null,"title":"","type":"click"})", false },
    };
    for (auto& c : cases) {
        bool silent = false;
        auto record = PGPush::packageApsMessage2JSPushMessage(json(c.message), c.type, &silent, nullptr);
        EXPECT_EQ(jsonText(record.get()), c.record) << c.label;
        EXPECT_EQ(silent, c.silent) << c.label;
    }
}

TEST(PGPushPackaging, VersionTwoFieldsAndFormats)
{
    EXPECT_TRUE(PGPush::kivpush20(json(R"({"kivpush_version": "2"})").get()));
    EXPECT_TRUE(PGPush::kivpush20(json(R"({"kivpush_version": 2})").get()));
    EXPECT_FALSE(PGPush::kivpush20(json(R"({"kivpush_version": 3})").get()));
    EXPECT_TRUE(PGPush::kivpush20ForceNotification(
        json(R"({"kivpush_version": "2", "force_notification": true})").get()));
    EXPECT_FALSE(PGPush::kivpush20ForceNotification(json(R"({"kivpush_version": "2"})").get()));
    auto record = PGPush::buildForceNotificationPayload(
        rt::dynamicCast<NSDictionary>(json(R"({"title": "old", "subtitle": "kept"})")).get(),
        rt::dynamicCast<NSDictionary>(json(R"({"title": "T", "path": "/p"})")).get());
    EXPECT_EQ(jsonText(record.get()),
        R"({"aps":null,"content":null,"force_notification":null,"kivpush_version":null,"path":"\/p","payload":null,"subtitle":"kept","title":"T","type":null})");
    // Delivery lifts the push platform's fields out of the aps.
    auto lifted = PGPush::deliveryRecord(rt::dynamicCast<NSDictionary>(
        json(
            R"({"aps": {"kivpush_version": 2, "kivpush_data": {"path": "/x"}, "alert": "a"}, "type": "receive"})"))
                                             .get());
    EXPECT_EQ(jsonText(lifted.get()),
        R"({"aps":{"alert":"a"},"force_notification":null,"kivpush_version":2,"path":"\/x","type":"receive"})");
    auto args = rt::dynamicCast<NSArray>(json(R"(["a", 2])"));
    EXPECT_EQ(PGPush::stringWithFormatArgs("%2$@-%1$@ %d%% %@", args.get()), "2-a a% 2");
    EXPECT_EQ(
        PGPush::getHexStringForData(NSData::dataWithBytes(std::vector<uint8_t> { 0x01, 0xab, 0xff }).get()),
        "01abff");
}

TEST_F(PGPushTest, ActiveNotificationsReachReceiveListenersAndInactiveOnesClickListeners)
{
    listen("cbR", "receive");
    listen("cbC", "click");
    remote(R"({"aps": {"alert": {"body": "one"}}})");
    EXPECT_EQ(takeScripts(),
        std::vector<std::string> { scriptFor("cbR", "receive",
            R"({"aps":{"alert":{"body":"one"}},"content":"one","payload":null,"title":"Pusher","type":"receive"})") });
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view("UIApplicationWillResignActiveNotification"));
    remote(R"({"aps": {"alert": {"body": "two"}}})");
    EXPECT_EQ(takeScripts(),
        std::vector<std::string> { scriptFor("cbC", "click",
            R"({"aps":{"alert":{"body":"two"}},"content":"two","payload":null,"title":"Pusher","type":"click"})") });
    // A silent one is a receive even while inactive.
    remote(R"({"aps": {"content-available": 1}, "k": "v"})");
    auto scripts = takeScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find("\"cbR\",\"receive\""), std::string::npos) << scripts[0];
}

TEST_F(PGPushTest, CallbackIdsAndTypesStayDataInTheScript)
{
    // A page's callback id that tries to close the text and run code travels as a JSON text.
    listen("x');alert(1);('", "receive");
    remote(R"({"aps": {"alert": "'</script>\u2028"}})");
    auto scripts = takeScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(R"(execCallback_Push("x');alert(1);('","receive", )"), std::string::npos)
        << scripts[0];
}

TEST_F(PGPushTest, QueuedMessagesWaitForTheirListenerInOrder)
{
    remote(R"({"aps": {"alert": "r1"}})");
    remote(R"({"aps": {"alert": "r2"}})");
    remote(R"({"aps": {"alert": "r3"}})");
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view("UIApplicationWillResignActiveNotification"));
    remote(R"({"aps": {"alert": "c1"}})");
    remote(R"({"aps": {"alert": "c2"}})");
    EXPECT_TRUE(takeScripts().empty());
    EXPECT_EQ(m_push->getRemoteMessageWithType("receive").size(), 3u);
    EXPECT_EQ(m_push->getRemoteMessageWithType("click").size(), 1u);
    listen("cbR", "receive");
    auto scripts = takeScripts();
    ASSERT_EQ(scripts.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(scripts[i].find(R"(\"content\":\"r)" + std::to_string(i + 1)), std::string::npos)
            << scripts[i];
    EXPECT_TRUE(m_push->getRemoteMessageWithType("receive").empty());
    // A type argument that differs in letter case registers for receive; only the last click waits.
    listen("cbC", "CLICK");
    EXPECT_TRUE(takeScripts().empty());
    listen("cbC2", "click");
    scripts = takeScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(R"(\"content\":\"c2)"), std::string::npos) << scripts[0];
    listen("cbC3", "click");
    EXPECT_TRUE(takeScripts().empty());
}

TEST_F(PGPushTest, AMessageForAGoneFrameIsQueuedNotLost)
{
    // The listener names a frame that is not (or no longer) open: nothing was evaluated, so the
    // message waits for a listener that can take it.
    call("addEventListener", R"(["closed-frame", "cbGone", "receive"])");
    remote(R"({"aps": {"alert": "kept"}})");
    EXPECT_TRUE(takeScripts().empty());
    EXPECT_EQ(m_push->getRemoteMessageWithType("receive").size(), 1u);
    listen("cbR", "receive");
    EXPECT_EQ(takeScripts().size(), 1u);
}

TEST_F(PGPushTest, ForcedVersionTwoMessagesShowAsNotificationsWhenActive)
{
    listen("cbR", "receive");
    listen("cbC", "click");
    const char* forced
        = R"({"kivpush_version": "2", "force_notification": true, "title": "T", "content": "C", "path": "/p"})";
    remote(forced);
    EXPECT_TRUE(takeScripts().empty());
    auto scheduled = UIApplication::sharedApplication()->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0]->alertTitle()->utf8(), "T");
    EXPECT_EQ(scheduled[0]->alertBody()->utf8(), "C");
    // Clicked, the same message is delivered with the eight copied keys.
    m_push->onRevRemoteNotificationIsReceive(json(forced), false);
    EXPECT_EQ(takeScripts(),
        std::vector<std::string> { scriptFor("cbC", "click",
            R"({"aps":null,"content":"C","force_notification":true,"kivpush_version":"2","path":"\/p","payload":null,"title":"T","type":"click"})") });
}

TEST_F(PGPushTest, CreateMessageSchedulesRequestsWithIdsCoverDelayAndIcon)
{
    auto center = UNUserNotificationCenter::currentNotificationCenter();
    call("createMessage",
        R"(["first", {"k": 1}, {"delay": 0, "sound": "NONE", "title": "T", "icon": "_www/icon.png"}])");
    call("createMessage", R"(["second", "p", {"delay": 5, "cover": true}])");
    call("createMessage", R"(["third", 7, {"icon": "/etc/hostname"}])");
    auto pending = center->pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0]->identifier(), "JZPushID2321");
    EXPECT_EQ(pending[1]->identifier(), "JZPushID2322");
    // The first was replaced by the cover message, which kept its id.
    auto first = pending[0]->content();
    EXPECT_EQ(first->body()->utf8(), "second");
    EXPECT_TRUE(first->hasSound());
    EXPECT_EQ(jsonText(first->userInfo().get()), R"({"payload":"p"})");
    auto third = pending[1]->content();
    EXPECT_EQ(jsonText(third->userInfo().get()), "{}");
    // An absolute icon outside the application's places is no attachment.
    EXPECT_TRUE(third->attachments().empty());
    EXPECT_EQ(PGPush::localMessageCounter(), 2);

    UNUserNotificationCenter::resetForTests();
    center = UNUserNotificationCenter::currentNotificationCenter();
    call("createMessage", R"(["iconic", null, {"delay": 0, "sound": "NoNe", "icon": "_www/icon.png"}])");
    pending = center->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    auto content = pending[0]->content();
    EXPECT_FALSE(content->hasSound());
    ASSERT_EQ(content->attachments().size(), 1u);
    EXPECT_EQ(content->attachments()[0]->URL()->path(),
        paths::join(paths::temporaryDirectory(), "localNotificationImage.png"));
    // A delay of 0 fires after one second.
    dsp::advance(std::chrono::milliseconds(999));
    EXPECT_EQ(center->pendingRequests().size(), 1u);
    dsp::advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(center->pendingRequests().empty());
    // Shown in front (the plug-in is the centre's delegate) with badge, sound and alert.
    EXPECT_EQ(center->lastPresentationOptions(), 7u);
}

TEST_F(PGPushTest, AFirstCoverMessageUsesIdZero)
{
    call("createMessage", R"(["c", null, {"cover": true}])");
    auto pending = UNUserNotificationCenter::currentNotificationCenter()->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]->identifier(), "JZPushID2320");
}

TEST_F(PGPushTest, OpenedLocalNotificationsReachClickListenersWithPathOnce)
{
    listen("cbC", "click");
    call("createMessage",
        R"(["body", {"k": 1}, {"title": "T", "subtitle": "S", "path": "/here", "force_notification": true}])");
    dsp::advance(std::chrono::seconds(1));
    ASSERT_TRUE(UNUserNotificationCenter::currentNotificationCenter()->openLastNotification());
    EXPECT_EQ(takeScripts(),
        std::vector<std::string> { scriptFor("cbC", "click",
            R"({"aps":null,"content":"body","force_notification":true,"path":"\/here","payload":{"k":1},"subtitle":"S","title":"T"})") });
    UNUserNotificationCenter::currentNotificationCenter()->openLastNotification();
    auto again = takeScripts();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].find("path"), std::string::npos) << again[0];
}

TEST_F(PGPushTest, ClientInformation)
{
    EXPECT_EQ(
        m_frame->handleSyncScriptMessage(R"(["Push","getClientInfo",[]])")->view(), R"(json:{"token":""})");
    QNDCore::handleSysEvent(
        QNDSysEvent::DeviceToken, NSData::dataWithBytes(std::vector<uint8_t> { 0x0a, 0xff }));
    EXPECT_EQ(m_frame->handleSyncScriptMessage(R"(["Push","getClientInfo",[]])")->view(),
        R"(json:{"token":"0aff"})");
    call("getClientInfoAsync", R"(["cbA"])");
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0],
        R"(cbA {"status":2,"message":{"code":-1,"message":"no push platform"},"keepCallback":false})");
}

TEST_F(PGPushTest, AReplacedClientInfoRequestIsAnsweredNotDropped)
{
    g_pushServer = rt::make<PGPushServerAct>();
    rt::replaceFunction<&pushServerOf>(PGPush::staticClass(), "getPushServer");
    call("getClientInfoAsync", R"(["cb1"])");
    call("getClientInfoAsync", R"(["cb2"])");
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0],
        R"(cb1 {"status":2,"message":{"code":-1,"message":"no push platform"},"keepCallback":false})");
    m_push->onRevDeviceToken(nullptr);
    ASSERT_EQ(m_answers.size(), 2u);
    EXPECT_EQ(m_answers[1], R"(cb2 {"status":1,"message":{"token":""},"keepCallback":false})");
    g_pushServer = nullptr;
}

TEST_F(PGPushTest, PushActions)
{
    std::vector<std::string> posted;
    auto* center = NSNotificationCenter::defaultCenter();
    auto t1 = center->addObserverForName(nsstr(QNDCoreAppPushActionClicked), nullptr, [&](NSNotification* n) {
        posted.push_back("clicked " + rt::dynamicCast<NSString>(n->object())->utf8());
    });
    auto t2 = center->addObserverForName(nsstr(QNDCoreAppPushActionStartAppKey), nullptr,
        [&](NSNotification* n) { posted.push_back("start " + jsonText(n->object().get())); });
    auto application = UIApplication::sharedApplication();
    application->setOpenURLAnswer("myapp", true);
    struct Case {
        const char* label;
        const char* payload;
        std::vector<std::string> posted;
        std::vector<std::string> opened;
    } cases[] = {
        { "a deep link that opens wins",
            R"({"tid": 7, "dplk": "myapp://x", "click_action": "browser", "url": "https://a/"})",
            { "clicked 7" }, { "myapp://x" } },
        { "browser", R"({"dplk": "other://x", "click_action": "BROWSER", "url": "https://a/"})",
            { "clicked 0" }, { "https://a/" } },
        { "tidelet without an application does nothing",
            R"({"click_action": "tidelet", "url": "https://a/"})", { "clicked 0" }, {} },
        { "tidelet", R"({"click_action": "tidelet", "appid": "A", "parameters": {"p": 1}})",
            { "clicked 0", R"(start {"appid":"A","p":1})" }, {} },
        { "the default without an application opens the page", R"({"url": "https://b/"})", { "clicked 0" },
            { "https://b/" } },
        { "the default starts the application", R"({"appid": "B", "url": "https://b/"})",
            { "clicked 0", R"(start {"appid":"B"})" }, {} },
        { "an id given as a text", R"({"tid": "42", "url": "https://c/"})", { "clicked 42" },
            { "https://c/" } },
        { "a signed text id", R"({"tid": " -7", "url": "https://c/"})", { "clicked -7" }, { "https://c/" } },
        { "a text id without digits", R"({"tid": "none", "url": "https://c/"})", { "clicked 0" },
            { "https://c/" } },
    };
    for (auto& c : cases) {
        posted.clear();
        size_t before = application->openedURLs().size();
        m_push->procressPushActions(rt::dynamicCast<NSDictionary>(json(c.payload)));
        dsp::runUntilIdle();
        EXPECT_EQ(posted, c.posted) << c.label;
        std::vector<std::string> opened(
            application->openedURLs().begin() + long(before), application->openedURLs().end());
        EXPECT_EQ(opened, c.opened) << c.label;
    }
    // "url" opens the in-app browser until it closes.
    auto window = rt::make<UIWindow>();
    window->setRootViewController(rt::make<UIViewController>());
    window->makeKeyAndVisible();
    m_push->procressPushActions(
        rt::dynamicCast<NSDictionary>(json(R"({"click_action": "url", "url": "https://ad/"})")));
    dsp::runUntilIdle();
    ASSERT_TRUE(m_push->navigationController());
    auto browsers = JZH5ScreenAdvertisingBrowser::liveBrowsers();
    ASSERT_FALSE(browsers.empty());
    EXPECT_EQ(browsers.back()->loadedURLs(), std::vector<std::string> { "https://ad/" });
    browsers.back()->close();
    EXPECT_FALSE(m_push->navigationController());
    center->removeObserver(t1.get());
    center->removeObserver(t2.get());
}

TEST_F(PGPushTest, AdvertisingNotificationsAreNeverDeliveredToScripts)
{
    listen("cbC", "click");
    listen("cbR", "receive");
    std::vector<std::string> clicks;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(QNDCoreAppDidClickADNotificationKey), nullptr,
        [&](NSNotification* n) { clicks.push_back(jsonText(n->object().get())); });
    m_push->createLocalActionMessage(
        rt::dynamicCast<NSDictionary>(json(R"({"content": "ad", "delay": 0, "appid": "X"})")).get());
    auto center = UNUserNotificationCenter::currentNotificationCenter();
    dsp::advance(std::chrono::seconds(1));
    center->openLastNotification();
    dsp::runUntilIdle();
    EXPECT_TRUE(takeScripts().empty());
    EXPECT_EQ(clicks, std::vector<std::string> { R"({"appid":"X","content":"ad","delay":0})" });
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(PGPushTest, PermissionTexts)
{
    auto center = UNUserNotificationCenter::currentNotificationCenter();
    // None until the first settings read completes (the navigator reports unknown).
    EXPECT_FALSE(PGPush::notificationAuthorized());
    auto readSettings = [] {
        PGPush::refreshPushAuthored();
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(5),
            [] { return bool(PGPush::notificationAuthorized()); });
    };
    center->setSettings(2, 2, 1, 0);
    readSettings();
    EXPECT_EQ(PGPush::notificationAuthorized()->utf8(), "authorized");
    EXPECT_EQ(PGPush::notificationAlertAuthorized()->utf8(), "authorized");
    EXPECT_EQ(PGPush::notificationBadgeAuthorized()->utf8(), "denied");
    EXPECT_EQ(PGPush::notificationSoundAuthorized()->utf8(), "denied");
    // A setting above 2 leaves its text as it was.
    center->setSettings(1, 3, 3, 2);
    PGPush::resetProcessStateForTests();
    center->setSettings(2, 2, 2, 2);
    readSettings();
    center->setSettings(1, 3, 3, 1);
    PGPush::refreshPushAuthored();
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(5),
        [] { return PGPush::notificationAuthorized()->utf8() == "denied"; });
    EXPECT_EQ(PGPush::notificationAlertAuthorized()->utf8(), "authorized");
    EXPECT_EQ(PGPush::notificationSoundAuthorized()->utf8(), "denied");
    center->setSettings(0, 0, 0, 0);
    PGPush::refreshPushAuthored();
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(5),
        [] { return PGPush::notificationAuthorized()->utf8() == "notDetermined"; });
    EXPECT_EQ(PGPush::notificationAuthorized()->utf8(), "notDetermined");
}

TEST_F(PGPushTest, TheServerRegistersOnceAndFansOutTokens)
{
    auto server = rt::make<PGPushServer>();
    server->onCreate();
    server->registerForRemoteNotificationTypes();
    EXPECT_EQ(UIApplication::sharedApplication()->remoteRegistrationCount(), 1u);
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter()->authorizationRequestCount(), 1u);
    auto error = NSError::error("test", 3);
    QNDCore::handleSysEvent(QNDSysEvent::RegisterRemoteFailed, error);
    EXPECT_EQ(server->pushErrorInfo().get(), error.get());
    server->onDestroy();
}

TEST(PGPushIcon, SuggestedNamesAreOneSafeComponent)
{
    struct Case {
        const char* disposition;
        const char* url;
        const char* name;
    } cases[] = {
        { "attachment; filename=\"../../evil.png\"", "https://h/a.png", "evil.png" },
        { "", "https://h/dir/pic.png?x=1", "pic.png" },
        { "", "https://h/", "localNotificationImage.png" },
        { "attachment; filename=..", "https://h/x", "localNotificationImage.png" },
        { "", "https://h", "localNotificationImage.png" },
    };
    for (auto& c : cases)
        EXPECT_EQ(PGPushIcon::safeSuggestedName(c.disposition, c.url, "localNotificationImage.png"), c.name)
            << c.url;
}

TEST(PGPushIcon, ADownloadedIconStaysInItsFolder)
{
    dsp::VirtualClockScope clock;
    TemporaryFolder folder;
    httplib::Server server;
    server.Get("/icon", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"../../../escape.png\"");
        response.set_content("png bytes", "image/png");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    std::string written;
    bool done = false;
    PGPushIcon::download("http://127.0.0.1:" + std::to_string(port) + "/icon", folder / "lib/inner",
        "localNotificationImage.png", [&](std::string path) {
            written = path;
            done = true;
        });
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(20), [&] { return done; });
    server.stop();
    serving.join();
    EXPECT_EQ(written, folder / "lib/inner/escape.png");
    EXPECT_EQ(TemporaryFolder::read(folder / "lib/inner/escape.png"), "png bytes");
}

} // namespace

namespace {

TEST(PGPushColdStart, MessagesBeforeThePagesFirstCallWaitForTheirListener)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    PGPush::resetProcessStateForTests();
    PushRecordingEngine::scripts().clear();
    TemporaryFolder folder;
    folder.write("app/manifest.json",
        R"({"id": "early", "name": "Early", "version": "1.0", "launch_path": "index.html", "features": {"Push": "PGPush"}})");
    folder.write("app/index.html", "<html></html>");
    paths::setHomeDirectory(folder / "data");
    auto frame = startEngine(folder / "app", "PushRecordingEngine");
    ASSERT_TRUE(frame);
    // The page has not called Push yet when the messages come.
    QNDCore::handleSysEvent(QNDSysEvent::RemoteNotification, json(R"({"aps": {"alert": "early one"}})"));
    QNDCore::handleSysEvent(QNDSysEvent::RemoteNotification, json(R"({"aps": {"alert": "early two"}})"));
    EXPECT_TRUE(PushRecordingEngine::scripts().empty());
    frame->handleScriptMessage(R"(["Push","addEventListener",["early","cb","receive"]])");
    auto scripts = std::exchange(PushRecordingEngine::scripts(), {});
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find(R"(\"content\":\"early one)"), std::string::npos) << scripts[0];
    EXPECT_NE(scripts[1].find(R"(\"content\":\"early two)"), std::string::npos) << scripts[1];
    frame = nullptr;
    QNDCore::destoryEngine();
    paths::setHomeDirectory("");
}

TEST(PGPushColdStart, TheLaunchNotificationWaitsForTheFirstClickListenerOnce)
{
    dsp::VirtualClockScope clock;
    UIApplication::resetForTests();
    PGPush::resetProcessStateForTests();
    PushRecordingEngine::scripts().clear();
    TemporaryFolder folder;
    folder.write("app/manifest.json",
        R"({"id": "cold", "name": "Cold", "version": "1.0", "launch_path": "index.html", "features": {"Push": "PGPush"}})");
    folder.write("app/index.html", "<html></html>");
    paths::setHomeDirectory(folder / "data");
    QNDCore::setApplicationFolder(folder / "app");
    QNDCore::setWebEngineClassName("PushRecordingEngine");
    auto options = NSDictionary::dictionary({ { nsstr(UIApplicationLaunchOptionsRemoteNotificationKey),
        json(R"({"aps": {"alert": {"body": "woke"}}})") } });
    ASSERT_TRUE(QNDCore::initEngineWihtOptions(options, 0, nullptr));
    QNDCore::Instance()->start();
    auto frame = QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
    ASSERT_TRUE(frame);
    frame->handleScriptMessage(R"(["Push","addEventListener",["cold","cb1","click"]])");
    EXPECT_FALSE(QNDCore::Instance()->cmd()->push());
    auto scripts = std::exchange(PushRecordingEngine::scripts(), {});
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(R"(\"content\":\"woke)"), std::string::npos) << scripts[0];
    frame->handleScriptMessage(R"(["Push","addEventListener",["cold","cb2","click"]])");
    EXPECT_TRUE(PushRecordingEngine::scripts().empty());
    frame = nullptr;
    QNDCore::destoryEngine();
    paths::setHomeDirectory("");
}

} // namespace
