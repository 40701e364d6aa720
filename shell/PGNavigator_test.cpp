#include "platform/base/NSBundle.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTDeviceInfo.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDLOG.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/web/UIWebView.h"
#include "shell/AppFixture_test.h"
#include "shell/PGNavigator.h"

#include <atomic>
#include <mutex>
#include <thread>

// Stand-ins, under the names the navigator asks, for the plug-ins that answer permission states.
namespace {
std::string g_navigatorCameraState = g_qnd_string_authorized;
rt::Id g_navigatorPushState;
} // namespace

class PGCamera final : public rt::Object {
    RT_CLASS(PGCamera, rt::Object)
public:
    static rt::Ref<NSString> authorizationStatusForVideoType() { return nsstr(g_navigatorCameraState); }
};
RT_IMPLEMENT(PGCamera)
{
    cls.classMethod<&PGCamera::authorizationStatusForVideoType>("authorizationStatusForVideoType");
}
class PGGallery final : public rt::Object {
    RT_CLASS(PGGallery, rt::Object)
public:
    static rt::Ref<NSString> authorizationStatus() { return nsstr(g_qnd_string_denied); }
};
RT_IMPLEMENT(PGGallery)
{
    cls.classMethod<&PGGallery::authorizationStatus>("authorizationStatus");
}
class PGPush final : public rt::Object {
    RT_CLASS(PGPush, rt::Object)
public:
    static rt::Id notificationAuthorized() { return g_navigatorPushState; }
};
RT_IMPLEMENT(PGPush)
{
    cls.classMethod<&PGPush::notificationAuthorized>("notificationAuthorized");
}
// A method of the right name and the wrong shape answers no state.
class PGRecord final : public rt::Object {
    RT_CLASS(PGRecord, rt::Object)
public:
    static long authorizationStatusForRecord() { return 1; }
};
RT_IMPLEMENT(PGRecord)
{
    cls.classMethod<&PGRecord::authorizationStatusForRecord>("authorizationStatusForRecord");
}

namespace {

class PGNavigatorTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        UIDevice::resetForTests();
        UIScreen::resetForTests();
        PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kNotchedPhone);
        QNDCore::setRootViewEdgeInsets({});
        m_folder.write("app/manifest.json",
            R"({"id": "nav", "name": "Nav", "version": "1.0.0", "launch_path": "index.html",
                "features": {"Navigator": "PGNavigator"}, "safearea": {"bottom": 2}})");
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_answersLock);
            m_answers.push_back(callbackId + " " + json);
        });
        launch();
        dsp::runUntilIdle();
        auto core = QNDCore::Instance();
        ASSERT_TRUE(core && core->activeApp());
        m_app = core->activeApp();
        m_navigator
            = rt::dynamicCast<PGNavigator>(m_app->appWindow()->launchFrame()->pluginForFeature("Navigator"));
        ASSERT_TRUE(m_navigator);
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_navigator = nullptr;
        m_app = nullptr;
        AppFixture::TearDown();
        UIDevice::resetForTests();
        UIScreen::resetForTests();
        NSBundle::setMainBundlePath("");
    }

    static rt::Ref<PGMethod> call(const char* name, std::vector<rt::Id> arguments = {})
    {
        return PGMethod::method(
            nsstr("Navigator"), nsstr(name), rt::make<NSArray>(std::move(arguments)), nullptr);
    }
    std::string sync(const char* name, std::vector<rt::Id> arguments = {})
    {
        auto data = m_navigator->syncExecMethod(call(name, std::move(arguments)));
        return data ? std::string(data->view()) : std::string("(none)");
    }
    bool async(const char* name, std::vector<rt::Id> arguments = {})
    {
        return m_navigator->execMethod(call(name, std::move(arguments)));
    }
    std::vector<std::string> takeAnswers()
    {
        std::lock_guard guard(m_answersLock);
        return std::exchange(m_answers, {});
    }

    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<PGNavigator> m_navigator;
    std::mutex m_answersLock;
    std::vector<std::string> m_answers;
};

TEST(PGNavigatorSafeArea, InsetsFollowOrientationNotchEdgesAndPadTitleBar)
{
    constexpr UIEdgeInsets phone { 44, 0, 34, 0 };
    constexpr UIEdgeInsets landscape { 0, 44, 21, 44 };
    constexpr UIEdgeInsets plain { 20, 0, 0, 0 };
    constexpr long off = QNDSafeAreaEdges::kOff;
    struct Case {
        const char* name;
        PGSafeAreaState state;
        PGSafeAreaInsets insets;
    };
    const Case cases[] = {
        { "portrait, notched", { 1, true, phone }, { 44, 0, 34, 0, 44, 0, 34, 0 } },
        { "upside down, notched", { 2, true, phone }, { 44, 0, 34, 0, 44, 0, 34, 0 } },
        { "portrait, notch on an old system", { 1, false, phone }, { 20, 0, 0, 0, 20, 0, 0, 0 } },
        { "portrait, no notch", { 1, true, plain }, { 20, 0, 0, 0, 20, 0, 0, 0 } },
        { "portrait, bottom edge off", { 1, true, phone, { 0, 0, off, 0 } }, { 44, 0, 0, 0, 44, 0, 34, 0 } },
        { "portrait, top off but not immersed", { 1, true, phone, { off, 0, 0, 0 } },
            { 44, 0, 34, 0, 44, 0, 34, 0 } },
        { "portrait, top off and immersed", { 1, true, phone, { off, 0, 0, 0 }, true },
            { 0, 0, 34, 0, 44, 0, 34, 0 } },
        { "portrait, immersed in full screen", { 1, true, phone, { off, 0, 0, 0 }, true, true },
            { 44, 0, 34, 0, 44, 0, 34, 0 } },
        { "landscape right, notched", { 3, true, landscape }, { 0, 44, 21, 44, 0, 44, 21, 44 } },
        { "landscape left, left and right off", { 4, true, landscape, { 0, off, 0, off } },
            { 0, 0, 21, 0, 0, 44, 21, 44 } },
        { "landscape, pad with title bar", { 3, true, { 24, 0, 20, 0 }, {}, false, false, true },
            { 20, 0, 20, 0, 24, 0, 20, 0 } },
        { "landscape, pad with title bar, top off",
            { 3, true, { 24, 0, 20, 0 }, { off, 0, 0, 0 }, false, false, true },
            { 0, 0, 20, 0, 24, 0, 20, 0 } },
        { "landscape, no notch", { 3, true, plain }, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "landscape, no notch, pad with title bar", { 4, true, plain, {}, false, false, true },
            { 20, 0, 0, 0, 20, 0, 0, 0 } },
        { "unknown orientation", { 0, true, phone }, {} },
    };
    for (auto& c : cases) {
        auto got = PGNavigator::safeAreaInsetsFor(c.state);
        EXPECT_EQ(got, c.insets) << c.name << ": " << got.top << " " << got.left << " " << got.bottom << " "
                                 << got.right << " / " << got.deviceTop << " " << got.deviceLeft << " "
                                 << got.deviceBottom << " " << got.deviceRight;
    }
}

TEST_F(PGNavigatorTest, SafeAreaOfTheDefaultPhoneWithTheApplicationsBottomEdgeOff)
{
    EXPECT_EQ(sync("getSafeAreaInsets"),
        R"(json:{"top":44,"left":0,"bottom":0,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})");
}

TEST_F(PGNavigatorTest, SafeAreaAnswerFollowsTheScreenAndOrientationFromCallToCall)
{
    const std::string portrait
        = R"(json:{"top":44,"left":0,"bottom":0,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})";
    EXPECT_EQ(sync("getSafeAreaInsets"), portrait);
    EXPECT_EQ(sync("getSafeAreaInsets"), portrait) << "asked again unchanged";
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::LandscapeRight);
    UIScreen::setMainScreen({ 812, 375 }, 3, { 0, 44, 21, 44 });
    EXPECT_EQ(sync("getSafeAreaInsets"),
        R"(json:{"top":0,"left":44,"bottom":0,"right":44,"deviceTop":0,"deviceLeft":44,"deviceBottom":21,"deviceRight":44})");
    UIScreen::setMainScreen({ 812, 375 }, 3, { 0, 30, 21, 30 });
    EXPECT_EQ(sync("getSafeAreaInsets"),
        R"(json:{"top":0,"left":30,"bottom":0,"right":30,"deviceTop":0,"deviceLeft":30,"deviceBottom":21,"deviceRight":30})");
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
    UIScreen::setMainScreen({ 375, 812 }, 3, { 44, 0, 34, 0 });
    EXPECT_EQ(sync("getSafeAreaInsets"), portrait) << "back to the first screen";
}

TEST_F(PGNavigatorTest, OrientationInDegrees)
{
    const std::pair<UIInterfaceOrientation, const char*> cases[] = {
        { UIInterfaceOrientation::Portrait, "number:0" },
        { UIInterfaceOrientation::PortraitUpsideDown, "number:180" },
        { UIInterfaceOrientation::LandscapeRight, "number:90" },
        { UIInterfaceOrientation::LandscapeLeft, "number:-90" },
        { UIInterfaceOrientation::Unknown, "number:0" },
    };
    for (auto& [orientation, answer] : cases) {
        UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
        EXPECT_EQ(sync("getOrientation"), answer) << static_cast<long>(orientation);
    }
}

TEST_F(PGNavigatorTest, InterfaceStateReadOffTheMainThreadIsReadOnIt)
{
    std::string answer;
    std::atomic<bool> answered { false };
    std::thread caller([&] {
        answer = sync("getSafeAreaInsets");
        answered = true;
    });
    // The caller waits for the main thread, which this loop is.
    while (!answered)
        dsp::runOnce();
    caller.join();
    EXPECT_TRUE(answer.starts_with("json:{\"top\":44")) << answer;
}

TEST_F(PGNavigatorTest, StatusBarStyleWordsAreTrimmedAndReadInAnyCase)
{
    struct Case {
        const char* word;
        long before, after;
    };
    const Case cases[] = {
        { "  LIGHT \n", 0, 1 },
        { "uistatusbarstyleblackopaque", 0, 1 },
        { "UIStatusBarStyleBlackTranslucent", 0, 1 },
        { "\tDark", 1, 0 },
        { "UIStatusBarStyleDefault", 1, 0 },
        { "purple", 1, 1 },
        { "", 0, 0 },
    };
    for (auto& c : cases) {
        QNDCore::setStatusBarStyle(c.before);
        m_app->setStatusBarStyle(-5);
        async("setStatusBarStyle", { nsstr(c.word) });
        EXPECT_EQ(QNDCore::getStatusBarStyle(), c.after) << c.word;
        // Every word copies the engine's style into the application, an unknown one too.
        EXPECT_EQ(m_app->statusBarStyle(), c.after) << c.word;
        EXPECT_EQ(sync("getStatusBarStyle"), c.after ? "string:light" : "string:dark");
    }
    m_app->setStatusBarStyle(-5);
    async("setStatusBarStyle", { NSNumber::numberWithInt(1) });
    EXPECT_EQ(m_app->statusBarStyle(), -5) << "a number is no word";
    QNDCore::Instance()->coreWindow()->setBarVisble(true);
    async("setStatusBarStyle", { nsstr("light") });
    EXPECT_EQ(QNDCore::getStatusBarStyle(), 0) << "the engine's own bar keeps its style";
    EXPECT_EQ(sync("isImmersedStatusbar"), "false");
}

TEST_F(PGNavigatorTest, StatusBarHeightImmersionAndNotch)
{
    QNDCore::Instance()->updateSafeArea();
    EXPECT_EQ(sync("getStatusbarHeight"), "number:44");
    EXPECT_EQ(sync("hasNotchInScreen"), "true");
    PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kPlainPhone);
    EXPECT_EQ(sync("getStatusbarHeight"), "number:20");
    EXPECT_EQ(sync("hasNotchInScreen"), "true") << "the screen's bottom inset still shows a notch";
    UIScreen::setMainScreen({ 320, 568 }, 2, { 20, 0, 0, 0 });
    QNDCore::Instance()->updateSafeArea();
    EXPECT_EQ(sync("hasNotchInScreen"), "false");
    QNDCore::setRootViewEdgeInsets({ 47.9, 0, 0, 0 });
    EXPECT_EQ(sync("getStatusbarHeight"), "number:47");
    EXPECT_EQ(sync("isImmersedStatusbar"), "false");
    m_app->setStatusBarMode(2);
    EXPECT_EQ(sync("isImmersedStatusbar"), "true");
}

TEST_F(PGNavigatorTest, PermissionsByNameInAnyCase)
{
    const std::pair<const char*, const char*> cases[] = {
        { "camera", "string:authorized" },
        { "GALLERY", "string:denied" },
        { "Notifition", "string:unknown" }, // no state recorded yet
        { "record", "string:unknown" }, // a method that answers no text
        { "CONTACTS", "string:unknown" },
        { "location", "string:unknown" },
        { "FOO", "string:unsupported" },
        { "NOTIFICATION", "string:unsupported" },
    };
    for (auto& [name, answer] : cases)
        EXPECT_EQ(sync("checkPermission", { nsstr(name) }), answer) << name;
    EXPECT_EQ(sync("checkPermission", { NSNumber::numberWithInt(1) }), "string:unsupported");
    EXPECT_EQ(sync("checkPermission"), "string:unsupported");
    g_navigatorPushState = nsstr(g_qnd_string_notDetermined);
    EXPECT_EQ(sync("checkPermission", { nsstr("NOTIFITION") }), "string:undetermined");
    g_navigatorPushState = nullptr;
    g_navigatorCameraState = "something else";
    EXPECT_EQ(sync("checkPermission", { nsstr("CAMERA") }), "string:unknown");
    g_navigatorCameraState = g_qnd_string_authorized;

    async("requestPermission", { nsstr("CAMERA"), nsstr("cb1") });
    async("requestPermission", { nsstr("CAMERA") });
    async("requestPermission", { nsstr("CAMERA"), NSNumber::numberWithInt(3) });
    // A call that left out the name still reaches the page's callback id, now first.
    async("requestPermission", { nsstr("vorn_cb_4") });
    EXPECT_EQ(takeAnswers(),
        (std::vector<std::string> {
            R"(cb1 {"status":1,"message":{"result":"unsupported"},"keepCallback":false})",
            R"(vorn_cb_4 {"status":1,"message":{"result":"unsupported"},"keepCallback":false})" }));
}

TEST(PGNavigatorSignature, ApplicationIdentifierOfAProvisioningProfile)
{
    const std::pair<std::string, std::string> cases[] = {
        { std::string("0\x82\x1d\x9f\x06\t*\x86H\n<?xml version=\"1.0\"?>\n<plist><dict>\n", 40)
                + "\t<key>Entitlements</key>\n\t<dict>\n\t\t<key>application-identifier</key>\n"
                  "\t\t<string>AB12CD34EF.com.quorbit.demo</string>\n\t</dict>\n</dict></plist>\n",
            "com.quorbit.demo" },
        { "<key>application-identifier</key>\r\n<string>TEAM.a.b</string>\r\n", "a.b" },
        { "<key>application-identifier</key>\n<string>NODOT</string>\n", "" },
        { "<key>application-identifier</key>", "" },
        { "<key>application-identifier</key>\n<string>TEAM.unclosed\n", "" },
        { "no identifier here\n", "" },
    };
    for (auto& [profile, identifier] : cases)
        EXPECT_EQ(PGNavigator::applicationIdentifierOfProvision(profile), identifier) << profile;
}

TEST_F(PGNavigatorTest, SignatureIsTheMD5OfTheIdentifierFromTheProfileElseTheBundle)
{
    TemporaryFolder bundle;
    NSBundle::setMainBundlePath(bundle.path());
    EXPECT_EQ(sync("getSignature"), "string:" + JZStringHelpers::convertToMD5("com.quorbit.shellapp"));
    // What md5sum prints for the text.
    EXPECT_EQ(JZStringHelpers::convertToMD5("com.quorbit.shellapp"), "bafd9a858b1a5ad43013e60ce54fc72f");
    bundle.write("embedded.mobileprovision",
        "<key>application-identifier</key>\n\t<string>AB12CD34EF.com.quorbit.demo</string>\n");
    NSBundle::setMainBundlePath(bundle.path());
    EXPECT_EQ(sync("getSignature"), "string:" + JZStringHelpers::convertToMD5("com.quorbit.demo"));
    bundle.write("embedded.mobileprovision", "nothing of use");
    EXPECT_EQ(sync("getSignature"), "string:");
}

TEST_F(PGNavigatorTest, FullScreenSendsTheEventWithTheFlag)
{
    async("setFullscreen", { NSNumber::numberWithBool(true) });
    EXPECT_EQ(sync("isFullScreen"), "true");
    async("setFullscreen", { NSNumber::numberWithInt(0) });
    EXPECT_EQ(sync("isFullScreen"), "false");
    async("setFullscreen", { nsstr("true") });
    EXPECT_EQ(sync("isFullScreen"), "false") << "a text is no flag";
    std::vector<long> flags;
    for (auto& event : QNDCore::Instance()->recordedEvents()) {
        if (event.event == QNDSysEvent::FullScreen)
            flags.push_back(rt::dynamicCast<NSNumber>(event.object)->longValue());
    }
    EXPECT_EQ(flags, (std::vector<long> { 1, 0 }));
}

TEST_F(PGNavigatorTest, BackgroundSplashAndBackground)
{
    EXPECT_EQ(sync("isBackground"), "false");
    QNDCore::handleSysEvent(QNDSysEvent::EnterBackground, nullptr);
    EXPECT_EQ(sync("isBackground"), "true");
    QNDCore::handleSysEvent(QNDSysEvent::WillEnterForeground, nullptr);
    EXPECT_EQ(sync("isBackground"), "false");

    EXPECT_EQ(sync("hasSplashscreen"), "true");
    async("closeSplashscreen");
    EXPECT_EQ(QNDLOG::sharedLogger()->debugLines().back(), "JSWindow_closeSplashscreen");
    dsp::advance(std::chrono::milliseconds(99));
    EXPECT_EQ(sync("hasSplashscreen"), "true");
    dsp::advance(std::chrono::milliseconds(1));
    EXPECT_EQ(sync("hasSplashscreen"), "false");

    EXPECT_EQ(sync("getStatusBarBackground"), "null:");
    async("setStatusBarBackground", { nsstr("#FF0000") });
    EXPECT_EQ(sync("getStatusBarBackground"), "string:#ff0000");
    ASSERT_TRUE(m_app->appWindow()->statusbarColor());
    EXPECT_EQ(CSSColor(m_app->appWindow()->statusbarColor().get()), "#ff0000");
    EXPECT_EQ(sync("isRoot"), "false");
    PTDeviceInfo::setIsRoot(true);
    EXPECT_EQ(sync("isRoot"), "true");
    PTDeviceInfo::setIsRoot(false);
    EXPECT_EQ(sync("isSimulator"), "false");
}

TEST_F(PGNavigatorTest, UserAgentWithAndWithoutTheCheck)
{
    std::string standard(UIWebView::kDefaultUserAgent);
    EXPECT_EQ(sync("getUserAgent"), "string:" + standard);
    EXPECT_EQ(sync("setUserAgent", { nsstr("Quorbit/1.0") }), "null:");
    EXPECT_EQ(sync("getUserAgent"), "string:" + standard + " Quorbit/1.0");
    EXPECT_EQ(UIWebView::userAgent(), standard + " Quorbit/1.0");
    EXPECT_EQ(sync("setUserAgent", { nsstr("Bare/2"), nsstr("no") }), "null:");
    EXPECT_EQ(sync("getUserAgent"), "string:Bare/2");
    EXPECT_EQ(sync("setUserAgent", { nsstr("Bare/3"), NSNumber::numberWithInt(0) }), "null:");
    EXPECT_EQ(sync("getUserAgent"), "string:Bare/3");
    EXPECT_EQ(sync("setUserAgent", { NSNumber::numberWithInt(5) }), "null:");
    EXPECT_EQ(sync("getUserAgent"), "string:Bare/3");
    UIWebView::setUserAgent(standard);
}

TEST_F(PGNavigatorTest, ShortcutAnswersStatusTwoAndOpensTheLoopbackPage)
{
    auto application = UIApplication::sharedApplication();
    async("createShortcut", { NSDictionary::dictionary({ { nsstr("name"), nsstr("A b&c") } }), nsstr("cb") });
    ASSERT_EQ(application->openedURLs().size(), 1u);
    std::string opened = application->openedURLs()[0];
    EXPECT_TRUE(opened.starts_with("http://127.0.0.1:13131/shortcut.html?%7B%0A")) << opened;
    EXPECT_NE(opened.find("A%20b%26c"), std::string::npos) << opened;
    EXPECT_NE(opened.find("%22appid%22"), std::string::npos) << opened;
    EXPECT_EQ(QNDCore::Instance()->shortcutServerStartCount(), 1u);
    EXPECT_TRUE(QNDCore::Instance()->isCreateShortCut());
    EXPECT_EQ(takeAnswers(),
        std::vector<std::string> {
            R"(cb {"status":2,"message":{"result":"unknown","sure":false},"keepCallback":false})" });

    application->setOpenURLAnswer("http", false);
    async("createShortcut", { nsstr("not options") });
    async("createShortcut", { rt::Id(NSNull::null()), nsstr("cb2") });
    async("createShortcut", { nsstr("vorn_cb_5") });
    EXPECT_EQ(takeAnswers(),
        (std::vector<std::string> {
            R"(cb2 {"status":2,"message":{"code":-1,"result":"unknown","sure":false},"keepCallback":false})",
            R"(vorn_cb_5 {"status":2,"message":{"code":-1,"result":"unknown","sure":false},"keepCallback":false})" }));
    EXPECT_EQ(application->openedURLs().size(), 1u);

    // A tidelet application that the engine refuses shortcuts ends without a word.
    QNDCore::Instance()->setIsCanCreateShortCut(false);
    m_app->setIsTidelet(true);
    async("createShortcut", { rt::Id(NSNull::null()), nsstr("cb3") });
    EXPECT_TRUE(takeAnswers().empty());
}

TEST_F(PGNavigatorTest, CookiesOfAURL)
{
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    async("removeAllCookie");
    async("setCookie", { nsstr("http://a.test/x/page"), nsstr("a=1") });
    async("setCookie", { nsstr("http://a.test/"), nsstr("b=2; Max-Age=3600") });
    async("setCookie", { nsstr("http://b.test/"), nsstr("c=3") });
    async("setCookie", { nsstr("no url at all"), nsstr("d=4") });
    async("setCookie", { nsstr("http://a.test/"), NSNumber::numberWithInt(1) });
    EXPECT_EQ(sync("getCookie", { nsstr("http://a.test/x/") }), "string:a=1; b=2");
    EXPECT_EQ(sync("getCookie", { nsstr("http://a.test/") }), "string:b=2");
    EXPECT_EQ(sync("getCookie", { nsstr("http://c.test/") }), "null:");
    EXPECT_EQ(sync("getCookie", { NSNumber::numberWithInt(3) }), "null:");
    EXPECT_EQ(sync("getCookie", { nsstr("") }), "null:");
    async("removeSessionCookie");
    EXPECT_EQ(sync("getCookie", { nsstr("http://a.test/x/") }), "string:b=2");
    EXPECT_EQ(sync("getCookie", { nsstr("http://b.test/") }), "null:");
    async("setCookie", { nsstr("http://b.test/"), nsstr("c=3") });
    async("removeCookie", { nsstr("http://a.test/") });
    EXPECT_EQ(sync("getCookie", { nsstr("http://a.test/x/") }), "null:");
    EXPECT_EQ(store->cookies()->count(), 1u);
    async("removeAllCookie");
    EXPECT_EQ(store->cookies()->count(), 0u);
}

TEST_F(PGNavigatorTest, ClosingTheFrameForgetsItAndTheApplication)
{
    m_navigator->onAppFrameWillClose(nullptr);
    EXPECT_FALSE(m_navigator->JSFrameContext());
    EXPECT_FALSE(m_navigator->appContext());
    EXPECT_EQ(sync("isBackground"), "false");
    EXPECT_EQ(sync("getUserAgent"), "string:");
}

} // namespace

namespace {

// What the manifest's "safearea" and "statusBarMode" change: an edge of 2 switches the bottom
// inset off by itself, the top one only for a page immersed under the status bar (statusBarMode 2)
// and not in full screen. The window draws no status bar, so the launch page covers the screen
// from its top edge in either mode.
struct ManifestEdgesCase {
    const char* name;
    const char* manifestKeys;
    const char* insets;
    const char* immersed;
};

void PrintTo(const ManifestEdgesCase& edges, std::ostream* out)
{
    *out << edges.name;
}

class PGNavigatorManifestEdges : public AppFixture, public ::testing::WithParamInterface<ManifestEdgesCase> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        UIScreen::resetForTests();
        PTDeviceOSInfo::setDeviceType(PTDeviceOSInfo::kNotchedPhone);
        QNDCore::setRootViewEdgeInsets({});
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        UIScreen::resetForTests();
    }
};

TEST_P(PGNavigatorManifestEdges, AnswerTheInsetsAndLeaveThePageAtTheTop)
{
    const auto& edges = GetParam();
    m_folder.write("app/manifest.json",
        std::string(
            R"({"id": "edges", "launch_path": "index.html", "features": {"Navigator": "PGNavigator"})")
            + edges.manifestKeys + "}");
    launch();
    dsp::runUntilIdle();
    auto core = QNDCore::Instance();
    ASSERT_TRUE(core && core->activeApp());
    auto frame = core->activeApp()->appWindow()->launchFrame();
    ASSERT_TRUE(frame);
    auto navigator = frame->pluginForFeature("Navigator");
    ASSERT_TRUE(navigator);
    auto sync = [&](const char* name) {
        auto data = navigator->syncExecMethod(
            PGMethod::method(nsstr("Navigator"), nsstr(name), rt::make<NSArray>(), nullptr));
        return data ? std::string(data->view()) : std::string("(none)");
    };
    EXPECT_EQ(sync("getSafeAreaInsets"), std::string("json:") + edges.insets);
    EXPECT_EQ(sync("isImmersedStatusbar"), edges.immersed);
    auto page = frame->convertRectToView(frame->bounds(), nullptr);
    EXPECT_EQ(page.origin.y, 0);
    EXPECT_EQ(page.size.height, 812);
}

INSTANTIATE_TEST_SUITE_P(Manifests, PGNavigatorManifestEdges,
    ::testing::Values(
        ManifestEdgesCase { "Default", "",
            R"({"top":44,"left":0,"bottom":34,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "false" },
        ManifestEdgesCase { "BottomOff", R"(, "safearea": {"bottom": 2})",
            R"({"top":44,"left":0,"bottom":0,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "false" },
        ManifestEdgesCase { "TopOffAloneKeepsTheTop", R"(, "safearea": {"top": 2})",
            R"({"top":44,"left":0,"bottom":34,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "false" },
        ManifestEdgesCase { "ImmersedAloneKeepsTheTop", R"(, "settings": {"statusBarMode": 2})",
            R"({"top":44,"left":0,"bottom":34,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "true" },
        ManifestEdgesCase { "TopOffWhenImmersed",
            R"(, "safearea": {"top": 2}, "settings": {"statusBarMode": 2})",
            R"({"top":0,"left":0,"bottom":34,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "true" },
        ManifestEdgesCase { "FullScreenKeepsTheTop",
            R"(, "safearea": {"top": 2}, "settings": {"statusBarMode": 2, "fullScreen": true})",
            R"({"top":44,"left":0,"bottom":34,"right":0,"deviceTop":44,"deviceLeft":0,"deviceBottom":34,"deviceRight":0})",
            "true" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
