#include "plugins/services/PGShare.h"
#include "plugins/services/QNDScriptedShareService.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

// A service whose test decides when and how each sign-in and send ends.
class ShareDouble final : public PGShare {
    RT_CLASS(ShareDouble, PGShare)
public:
    ShareDouble() = default;
    void doInit() override
    {
        type = "double";
        note = "Double";
    }
    rt::Id getToken() override { return token; }
    bool authorizeWithURL(rt::Ref<NSString>, rt::Ref<PGJSRequest> request, std::string, std::string) override
    {
        ++authorizations;
        pendingAuth = request;
        return true;
    }
    bool sendDelegate(
        rt::Ref<PGShareMessage> message, rt::Ref<PGJSRequest> request, std::string, std::string) override
    {
        sends.push_back(message);
        pendingSends.push_back(request);
        return true;
    }
    rt::Ref<PGAuthorizeView> getAuthorizeControl() override { return rt::make<PGAuthorizeView>(); }

    rt::Id token;
    int authorizations { 0 };
    rt::Ref<PGJSRequest> pendingAuth;
    std::vector<rt::Ref<PGShareMessage>> sends;
    std::vector<rt::Ref<PGJSRequest>> pendingSends;
};
RT_IMPLEMENT(ShareDouble) { }

namespace {

rt::Id shareJSON(std::string_view text)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingOptions::FragmentsAllowed);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed.value() : nullptr;
}

class PGShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        m_folder.write("app/manifest.json", R"({"id": "sharer", "name": "Sharer", "version": "1.0",
            "launch_path": "index.html", "features": {"Share": {"class": "PGShareManager", "extends": {
              "double": "ShareDouble", "scripted": "QNDScriptedShareService", "missing": "NoSuchClass",
              "plain": "NSString", "scriptedOutcome": {"authorize": "succeed", "send": "succeed"}}}}})");
        m_folder.write("app/index.html", "<html></html>");
        std::filesystem::copy_file(
            std::string(ZYL_TEST_SOURCE_DIR) + "/testdata/turned6.jpg", m_folder / "app/pic.png");
        m_folder.write("app/broken.png", "not a picture");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "H5WEWebEngine");
        ASSERT_TRUE(m_frame);
        setAnswerObserver([this](const std::string&, const std::string& cb, const std::string& answer) {
            std::lock_guard guard(m_lock);
            m_answers.push_back(cb + " " + answer);
        });
        m_manager = rt::dynamicCast<PGShareManager>(m_frame->pluginForFeature("Share"));
        ASSERT_TRUE(m_manager);
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_manager = nullptr;
        m_frame = nullptr;
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
    }
    void call(std::string_view method, std::string_view arguments)
    {
        m_frame->handleScriptMessage(
            "[\"Share\",\"" + std::string(method) + "\"," + std::string(arguments) + "]");
    }
    std::vector<std::string> answers()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_answers, {});
    }
    rt::Ref<ShareDouble> double_()
    {
        call("getServices", R"(["cbList"])");
        answers();
        return rt::dynamicCast<ShareDouble>(m_manager->getShareObjectByType("DOUBLE"));
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<PGShareManager> m_manager;
    std::mutex m_lock;
    std::vector<std::string> m_answers;
};

TEST_F(PGShareTest, ServicesAreMadeByClassNameAndListed)
{
    call("getServices", R"(["cb"])");
    EXPECT_EQ(answers(),
        std::vector<std::string> {
            R"(cb {"status":1,"message":[{"authenticated":false,"nativeClient":false,"accessToken":"","description":"Double","id":"double"},{"authenticated":false,"nativeClient":true,"accessToken":"","description":"Scripted share service","id":"scripted"}],"keepCallback":false})" });
    EXPECT_TRUE(m_manager->shareLoaded());
    EXPECT_EQ(m_manager->services().size(), 2u);
}

TEST_F(PGShareTest, UnknownServicesAreAnswered)
{
    double_();
    call("authorize", R"(["cb1", "nobody"])");
    call("send", R"(["cb2", "nobody", {}])");
    call("send", R"(["cb3"])");
    call("launchMiniProgram", R"(["cb4", "nobody"])");
    call("openCustomerServiceChat", R"(["cb5", "double"])");
    call("forbid", R"(["nobody"])");
    auto heard = answers();
    ASSERT_EQ(heard.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(heard[i].find(R"("status":2,"message":{"code":640018,)"), std::string::npos) << heard[i];
    EXPECT_NE(heard[3].find(R"({"code":-3,)"), std::string::npos) << heard[3];
    EXPECT_NE(heard[4].find(R"({"code":-3,)"), std::string::npos) << heard[4];
}

TEST_F(PGShareTest, SendsBeforeSignInAreEachToldOnceAndSentAfterIt)
{
    auto service = double_();
    ASSERT_TRUE(service);
    call("send", R"(["s1", "double", {"content": "one"}])");
    call("send", R"(["s2", "double", {"content": "two"}])");
    // Nothing reaches the service within the call that queued it.
    EXPECT_TRUE(answers().empty());
    dsp::advance(std::chrono::milliseconds(100));
    dsp::advance(std::chrono::milliseconds(1));
    auto heard = answers();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].substr(0, 3), "s1 ");
    EXPECT_EQ(heard[1].substr(0, 3), "s2 ");
    EXPECT_NE(heard[0].find(R"("code":64003)"), std::string::npos) << heard[0];
    EXPECT_NE(heard[1].find(R"("code":64003)"), std::string::npos) << heard[1];
    // Sign-in sends the first, and the second once the first is done.
    call("authorize", R"(["a1", "double"])");
    ASSERT_TRUE(service->pendingAuth);
    service->token = nsstr("tok");
    service->pendingAuth->onSuccess(nullptr);
    EXPECT_EQ(answers(),
        std::vector<std::string> {
            R"(a1 {"status":1,"message":{"authenticated":true,"nativeClient":false,"accessToken":"tok","description":"Double","id":"double"},"keepCallback":false})" });
    dsp::advance(std::chrono::milliseconds(101));
    ASSERT_EQ(service->sends.size(), 1u);
    EXPECT_EQ(service->sends[0]->content->utf8(), "one");
    service->pendingSends[0]->onSuccess(nullptr);
    EXPECT_EQ(answers(), std::vector<std::string> { R"(s1 {"status":1,"message":0,"keepCallback":false})" });
    dsp::advance(std::chrono::milliseconds(101));
    ASSERT_EQ(service->sends.size(), 2u);
    service->pendingSends[1]->onFailure(NSError::error("svc", 64001,
        NSDictionary::dictionary({ { nsstr("NSLocalizedDescription"), nsstr("User canceled sharing") } }))
                                            .get());
    auto failed = answers();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find(R"("code":64001)"), std::string::npos) << failed[0];
    EXPECT_EQ(service->queuedSends(), 0u);
    // Signed in, authorize answers at once without the service.
    call("authorize", R"(["a2", "double"])");
    EXPECT_EQ(service->authorizations, 1);
    EXPECT_EQ(answers().size(), 1u);
    call("forbid", R"(["double"])");
    EXPECT_FALSE(service->authenticated);
    EXPECT_TRUE(QNDCore::Instance()->isOauth_Pay_Share());
}

TEST_F(PGShareTest, AFailedSignInDropsTheQueueWithoutAnswers)
{
    auto service = double_();
    call("send", R"(["s1", "double", {"content": "one"}])");
    call("authorize", R"(["a1", "double"])");
    call("authorize", R"(["a2", "double"])");
    EXPECT_EQ(service->authorizations, 2);
    service->pendingAuth->onFailure(NSError::error("svc", 640016).get());
    auto heard = answers();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].substr(0, 3), "a2 ");
    EXPECT_EQ(service->queuedSends(), 0u);
    dsp::advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(answers().empty());
}

TEST(PGShareMessageTest, WordsAndPictures)
{
    struct Case {
        const char* message;
        long scene;
        long interface;
        const char* msgType;
    } cases[] = {
        { R"({"extra": {"scene": "wxscenefavorite"}})", 2, 0, "none" },
        { R"({})", 1, 0, "none" },
        { R"({"extra": {"scene": "WXSenceTimeline"}, "interface": "SLIENT", "type": "text"})", 0, 1, "text" },
        { R"({"extra": {"scene": "other"}, "interface": "silent"})", 1, 0, "none" },
        { R"({"interface": "Editable", "type": 3})", 1, 2, "none" },
    };
    for (auto& c : cases) {
        auto message = PGShareMessage::msgWithDict(shareJSON(c.message));
        ASSERT_TRUE(message) << c.message;
        EXPECT_EQ(message->scene, c.scene) << c.message;
        EXPECT_EQ(message->interface, c.interface) << c.message;
        EXPECT_EQ(message->msgType, c.msgType) << c.message;
    }
    EXPECT_FALSE(PGShareMessage::msgWithDict(shareJSON("[1]")));
    auto geo = PGShareMessage::msgWithDict(
        shareJSON(R"({"geo": {"latitude": 1.5, "longitude": "2"}, "pictures": []})"));
    EXPECT_EQ(geo->latitude->utf8(), "1.5");
    EXPECT_EQ(geo->longitude->utf8(), "2");
    EXPECT_FALSE(geo->pictures);
    auto service = rt::make<PGShare>();
    auto thumbOnly = service->getMsgWithDict(shareJSON(R"({"thumbs": ["t.png"]})"));
    EXPECT_EQ(thumbOnly->sendPict->utf8(), "t.png");
    EXPECT_EQ(service->errorMsgWithCode(640014)->utf8(), "Repeated verification request");
    EXPECT_EQ(service->errorMsgWithCode(64001)->utf8(), "User canceled sharing");
    EXPECT_EQ(service->errorMsgWithCode(640016)->utf8(), "User does not exist");
}

TEST_F(PGShareTest, ControlsReportTheirServiceEvents)
{
    auto service = double_();
    call("create", R"(["c1", "cbC", true, 1, 2, 30, 40])");
    auto control = m_manager->control("c1");
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isHidden());
    call("setVisible", R"(["c1", false])");
    EXPECT_TRUE(control->isHidden());
    call("setVisible", R"(["c1", "true"])");
    EXPECT_FALSE(control->isHidden());
    call("create", R"(["c1", "cbOther", false, 0, 0, 1, 1])");
    EXPECT_TRUE(control->isHidden());
    EXPECT_EQ(control->frame().size.width, 30);
    call("load", R"(["c1", "double"])");
    ASSERT_TRUE(control->authorizeView());
    control->authorizeView()->postOnloadedEvt();
    control->authorizeView()->postOnauthenticatedEvt();
    service->accessToken = nullptr;
    control->onauthenticated();
    control->authorizeView()->postOnErrorEvt(NSError::error("svc", 7).get());
    auto heard = answers();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], R"(cbC {"status":1,"message":{"evt":"load"},"keepCallback":true})");
    EXPECT_EQ(heard[1],
        R"(cbC {"status":1,"message":{"evt":"auth","type":"double","authenticated":true,"accessToken":""},"keepCallback":true})");
    EXPECT_EQ(heard[2],
        R"(cbC {"status":1,"message":{"evt":"auth","type":"double","authenticated":true},"keepCallback":true})");
    EXPECT_NE(heard[3].find(R"("status":2,"message":{"code":7,)"), std::string::npos) << heard[3];
    EXPECT_NE(heard[3].find(R"("keepCallback":true)"), std::string::npos) << heard[3];
    EXPECT_FALSE(service->authenticated);
}

TEST_F(PGShareTest, TheSystemSheetSharesTextImagesAndLink)
{
    auto window = rt::make<UIWindow>();
    window->setRootViewController(rt::make<UIViewController>());
    window->makeKeyAndVisible();
    auto waitForSheet = [] {
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10),
            [] { return bool(UIActivityViewController::shownSheet()); });
        return UIActivityViewController::shownSheet();
    };
    call("sendWithSystem", R"(["cbBad", 5])");
    EXPECT_EQ(answers(),
        std::vector<std::string> {
            R"(cbBad {"status":2,"message":{"code":-1,"message":"Parameter error"},"keepCallback":false})" });
    call("sendWithSystem",
        R"(["cbA", {"content": "text", "href": "https://x/", "thumbs": ["pic.png", "broken.png"], "pictures": ["pic.png", "pic.png"]}])");
    // The pictures are read on another thread: nothing is shown within the call.
    EXPECT_FALSE(UIActivityViewController::shownSheet());
    auto sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    // The thumbnails only; a file that is no picture is left out.
    EXPECT_EQ(sheet->activityItems()->count(), 3u);
    sheet->finish("com.example.copy", true);
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(2), [&] { return !answers().empty() || false; });
    call("sendWithSystem", R"(["cbB", {"content": "again"}])");
    sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->finish("", false);
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(2), [] { return false; });
    auto heard = answers();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(),
        R"(cbB {"status":2,"message":{"code":-2,"message":"user cancelled"},"keepCallback":false})");
}

// The pictures a page names are read where they really are: a link shipped in the package or made
// in _doc, or a file URL, that leads out of the application's places is left out like a path outside.
TEST_F(PGShareTest, TheSystemSheetLeavesOutPicturesOutsideThePlaces)
{
    namespace fs = std::filesystem;
    auto window = rt::make<UIWindow>();
    window->setRootViewController(rt::make<UIViewController>());
    window->makeKeyAndVisible();
    TemporaryFolder outside;
    std::string secret = outside.path() + "/secret.png";
    fs::copy_file(m_folder / "app/pic.png", secret);
    std::string documents = QNDCore::Instance()->activeApp()->appInfo()->documentPath()->utf8();
    fs::create_directories(documents);
    fs::create_symlink(secret, m_folder / "app/link.png");
    fs::create_symlink(secret, documents + "/link.png");
    fs::create_symlink(m_folder / "app/pic.png", documents + "/inside.png");
    const std::pair<std::string, bool> cases[] = {
        { "link.png", false },
        { "_www/link.png", false },
        { "_doc/link.png", false },
        { "file://" + secret, false },
        { "_doc/inside.png", true },
        { "file://" + documents + "/inside.png", true },
    };
    for (const auto& [picture, shared] : cases) {
        call("sendWithSystem", R"(["cb", {"content": "text", "thumbs": [")" + picture + R"("]}])");
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10),
            [] { return bool(UIActivityViewController::shownSheet()); });
        auto sheet = UIActivityViewController::shownSheet();
        ASSERT_TRUE(sheet) << picture;
        EXPECT_EQ(sheet->activityItems()->count(), shared ? 2u : 1u) << picture;
        sheet->finish("", false);
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(2), [] { return false; });
        answers();
    }
}

TEST_F(PGShareTest, ServicesExistFromTheApplicationsStart)
{
    // No page has listed the services: sign-in and sends reach them all the same.
    EXPECT_FALSE(m_manager->shareLoaded());
    EXPECT_EQ(m_manager->services().size(), 2u);
    call("send", R"(["s1", "scripted", {"content": "x"}])");
    call("authorize", R"(["a1", "scripted"])");
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(1), [] { return false; });
    auto heard = answers();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NE(heard[0].find(R"(a1 {"status":1,"message":{"authenticated":true)"), std::string::npos)
        << heard[0];
    EXPECT_EQ(heard[1], R"(s1 {"status":1,"message":0,"keepCallback":false})");
    // Listing them afterwards makes no second set.
    call("getServices", R"(["cbList"])");
    EXPECT_EQ(m_manager->services().size(), 2u);
}

TEST_F(PGShareTest, TheScriptedServiceFollowsItsExtends)
{
    call("getServices", R"(["cbList"])");
    call("send", R"(["s1", "scripted", {"content": "x"}])");
    call("authorize", R"(["a1", "scripted"])");
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(1), [] { return false; });
    auto heard = answers();
    // The sign-in answers in the next turn, before the queued send's first attempt: the send goes out.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_NE(
        heard[1].find(
            R"(a1 {"status":1,"message":{"authenticated":true,"nativeClient":true,"accessToken":"scripted-token")"),
        std::string::npos)
        << heard[1];
    EXPECT_EQ(heard[2], R"(s1 {"status":1,"message":0,"keepCallback":false})");
}

} // namespace
