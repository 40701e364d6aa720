#include "plugins/services/JZSAppShareView.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIAlertView.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

// Services of the panel's feature list: one with a native client, one without, and a weibo one.
class PanelWeixin final : public PGShare {
    RT_CLASS(PanelWeixin, PGShare)
public:
    PanelWeixin() = default;
    void doInit() override
    {
        // Signed in from an earlier run.
        type = "weixin";
        nativeClient = true;
        authenticated = true;
    }
    rt::Id getToken() override { return nsstr("t"); }
    bool sendDelegate(
        rt::Ref<PGShareMessage> message, rt::Ref<PGJSRequest>, std::string, std::string) override
    {
        sent().push_back(message);
        return true;
    }
    static std::vector<rt::Ref<PGShareMessage>>& sent()
    {
        static std::vector<rt::Ref<PGShareMessage>> all;
        return all;
    }
};
RT_IMPLEMENT(PanelWeixin) { }

class PanelQQ final : public PGShare {
    RT_CLASS(PanelQQ, PGShare)
public:
    PanelQQ() = default;
    void doInit() override { type = "qq"; }
};
RT_IMPLEMENT(PanelQQ) { }

class PanelWeibo final : public PGShare {
    RT_CLASS(PanelWeibo, PGShare)
public:
    PanelWeibo() = default;
    void doInit() override { type = "sinaweibo"; }
};
RT_IMPLEMENT(PanelWeibo) { }

namespace {

std::string jsonText(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(
        value, NSJSONWritingOptions::SortedKeys | NSJSONWritingOptions::WithoutEscapingSlashes);
    return written.ok() ? written.value() : "(none)";
}

class JZSAppShareViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("bundle/QuendraApi.bundle/feature.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Share</key><dict><key>extend</key><dict>
<key>weixin</key><string>PanelWeixin</string><key>qq</key><string>PanelQQ</string>
<key>sinaweibo</key><string>PanelWeibo</string><key>bad</key><string>NoSuchClass</string>
</dict></dict></dict></plist>)");
        paths::setHomeDirectory(m_folder / "home");
        JZSAPPShareManager::setMainBundlePath(m_folder / "bundle");
        JZSAppShareView::setShortLinkService("");
        JZSAppShareView::setAppPageHost("");
        PanelWeixin::sent().clear();
        m_panel = rt::make<JZSAppShareView>();
    }
    void TearDown() override
    {
        JZSAPPShareManager::setMainBundlePath("");
        JZSAppShareView::setShortLinkService("");
        JZSAppShareView::setAppPageHost("");
        paths::setHomeDirectory("");
    }
    std::string message(long type)
    {
        std::string id;
        auto made = m_panel->messageForType(type, &id);
        return id + " " + jsonText(made.get());
    }
    std::vector<std::string> buttons()
    {
        std::vector<std::string> titles;
        auto& sheet = m_panel->actionSheet();
        for (long i = 0; sheet && i < sheet->numberOfButtons(); ++i)
            titles.push_back(sheet->buttonTitleAtIndex(i).value_or("?"));
        return titles;
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<JZSAppShareView> m_panel;
};

TEST_F(JZSAppShareViewTest, ContentShareOffersKeptServicesAndBuildsItsMessages)
{
    m_panel->showSharePanelContent(nullptr, nsstr("ignored"), nsstr("Look"), nsstr("https://a/b"));
    // QQ has no native client, so it is not kept.
    EXPECT_EQ(buttons(),
        (std::vector<std::string> {
            "Cancel", "WeChat friends", "WeChat Moments", "Sina Weibo", "More sharing" }));
    EXPECT_EQ(message(0), R"(weixin {"extra":{"scene":"WXSceneTimeline"},"title":"\"Look\" https://a/b"})");
    EXPECT_EQ(message(1),
        R"(weixin {"content":"Look","extra":{"scene":"WXSceneSession"},"href":"https://a/b","title":"Look"})");
    EXPECT_EQ(message(2), R"(sinaweibo {"content":"\"Look\" https://a/b","title":"Look"})");
    EXPECT_EQ(message(3), R"(qq {"content":"Look","href":"https://a/b","pictures":["file://"]})");
    // Choosing a button sends; cancel sends nothing.
    m_panel->actionSheetClickedButtonAtIndex(m_panel->actionSheet().get(), 0);
    dsp::advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(PanelWeixin::sent().empty());
    m_panel->actionSheetClickedButtonAtIndex(m_panel->actionSheet().get(), 1);
    dsp::advance(std::chrono::milliseconds(200));
    ASSERT_EQ(PanelWeixin::sent().size(), 1u);
    EXPECT_EQ(PanelWeixin::sent()[0]->scene, 1);
    EXPECT_EQ(PanelWeixin::sent()[0]->href->utf8(), "https://a/b");
}

TEST_F(JZSAppShareViewTest, ApplicationShareWithoutLinkUsesTheAppPage)
{
    JZSAppShareView::setAppPageHost("http://apps.example");
    m_panel->showSharePanelApp(nullptr, nsstr("Demo"), nsstr("A1"), nsstr("/icon.png"), nullptr, nullptr);
    EXPECT_EQ(buttons(),
        (std::vector<std::string> { "Cancel", "WeChat friends", "WeChat Moments", "More sharing" }));
    std::string page = "http://apps.example/s/A1?from=share&instant";
    std::string invitation = m_panel->invitation();
    EXPECT_NE(invitation.find("Demo"), std::string::npos);
    EXPECT_EQ(message(1),
        R"(weixin {"content":")" + invitation + R"(","extra":{"scene":"WXSceneSession"},"href":")" + page
            + R"(","title":"Demo"})");
    EXPECT_EQ(message(0),
        R"(weixin {"extra":{"scene":"WXSceneTimeline"},"title":")" + invitation + " " + page + R"("})");
    EXPECT_EQ(message(3),
        R"(qq {"content":")" + invitation + R"(","href":")" + page + R"(","pictures":["file:///icon.png"]})");
    EXPECT_EQ(message(4),
        R"( {"content":")" + invitation + R"(","href":")" + page + R"(","pictures":["file:///icon.png"]})");
}

TEST_F(JZSAppShareViewTest, TheShortLinkReplacesTheGivenLinkOnlyWhenTheServiceIsSet)
{
    httplib::Server server;
    std::vector<std::string> requests;
    std::mutex lock;
    server.Post("/sd/reg", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            requests.push_back(request.get_param_value("appid") + "|" + request.get_param_value("wap") + "|"
                + request.get_param_value("stream") + "|" + request.get_param_value("deviceid"));
        }
        response.set_content(R"({"surl": "http://s.example/x"})", "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    // Unset: no request, the given link serves.
    m_panel->showSharePanelApp(
        nullptr, nsstr("Demo"), nsstr("A1"), nsstr("/i.png"), nsstr("https://l/1"), nsstr("Hi"));
    dsp::runUntil(dsp::Clock::now() + std::chrono::milliseconds(300), [] { return false; });
    EXPECT_EQ(m_panel->shareHref(), "https://l/1");
    EXPECT_EQ(message(1),
        R"(weixin {"content":"Hi","extra":{"scene":"WXSceneSession"},"href":"https://l/1","title":"Demo"})");

    JZSAppShareView::setShortLinkService("http://127.0.0.1:" + std::to_string(port));
    m_panel->showSharePanelApp(
        nullptr, nsstr("Demo"), nsstr("A1"), nsstr("/i.png"), nsstr("https://l/1?a=b"), nullptr);
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(20),
        [&] { return m_panel->shareHref() == "http://s.example/x"; });
    server.stop();
    serving.join();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "A1|https://l/1?a=b|url=https%3A%2F%2Fl%2F1%3Fa%3Db|");
    EXPECT_EQ(message(1),
        R"(weixin {"content":"Hi","extra":{"scene":"WXSceneSession"},"href":"http://s.example/x","title":"Demo"})");
    EXPECT_EQ(
        message(0), R"(weixin {"extra":{"scene":"WXSceneTimeline"},"title":"\"Hi\" http://s.example/x"})");
}

} // namespace
