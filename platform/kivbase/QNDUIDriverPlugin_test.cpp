#include "platform/kivbase/QNDUIDriverPlugin.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDUIDriverPluginEngine_test.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;

RT_IMPLEMENT(SilentEngine) { }

namespace {

class UIDriverPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        m_folder.write("app/manifest.json",
            R"({"id": "drv", "name": "Driver", "version": "1.0", "launch_path": "index.html",
  "features": {"UIDriver": "QNDUIDriverPlugin"}})");
        m_folder.write("app/index.html", "<html></html>");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "SilentEngine");
        ASSERT_TRUE(m_frame);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            m_answers[callbackId] = json;
        });
        m_window = rt::make<UIWindow>(CGRectMake(0, 0, 100, 50));
        m_window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
        UIApplication::resetForTests();
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<UIWindow> m_window;
    std::map<std::string, std::string> m_answers;
};

TEST_F(UIDriverPluginTest, RunsActionsByNameAndAnswersTheirResults)
{
    m_frame->handleScriptMessage(R"(["UIDriver","perform",["d1","describe",null]])");
    EXPECT_EQ(m_answers["d1"], R"({"status":1,"message":"UIWindow {0, 0, 100, 50}\n","keepCallback":false})");

    // A target that shows later: the answer waits for it on the clock.
    m_frame->handleScriptMessage(
        R"(["UIDriver","perform",["w1","waitFor",{"target":{"id":"late"},"timeout":3}]])");
    auto label = rt::make<UILabel>(CGRectMake(0, 0, 40, 20));
    label->setText("Hi");
    label->setAccessibilityIdentifier("late");
    dsp::performAfter(1s, [&] { m_window->addSubview(label); });
    dsp::advance(990ms);
    EXPECT_EQ(m_answers.count("w1"), 0u);
    dsp::advance(20ms);
    EXPECT_EQ(m_answers["w1"],
        R"({"status":1,"message":"UILabel {0, 0, 40, 20} label=\"Hi\" id=\"late\"","keepCallback":false})");

    m_frame->handleScriptMessage(R"(["UIDriver","perform",["s1","snapshot",{"path":"_doc/shots/w.png"}]])");
    EXPECT_EQ(m_answers["s1"], R"({"status":1,"message":{"width":300,"height":150},"keepCallback":false})");
    EXPECT_TRUE(std::filesystem::exists(m_folder / "data/apps/drv/doc/shots/w.png"));
}

TEST_F(UIDriverPluginTest, RefusesUnknownActionsBadArgumentsAndPathsOutsideTheWritableRoots)
{
    struct Case {
        const char* message;
        const char* answer;
    };
    const Case cases[] = {
        { R"(["UIDriver","perform",["c","fly",{}]])",
            R"({"status":2,"message":{"code":1,"message":"no driver action fly"},"keepCallback":false})" },
        { R"(["UIDriver","perform",["c",7,{}]])",
            R"({"status":2,"message":{"code":1,"message":"no driver action without a name"},"keepCallback":false})" },
        { R"(["UIDriver","perform",["c","describe",[1]]])",
            R"({"status":2,"message":{"code":2,"message":"the action's arguments are an object"},"keepCallback":false})" },
        { R"(["UIDriver","perform",["c","snapshot",{"path":"_www/w.png"}]])",
            R"({"status":2,"message":{"code":2,"message":"cannot write at _www/w.png"},"keepCallback":false})" },
        { R"(["UIDriver","perform",["c","snapshot",{"path":"_doc/../../../w.png"}]])",
            R"({"status":2,"message":{"code":2,"message":"cannot write at _doc/../../../w.png"},"keepCallback":false})" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_answers.clear();
        m_frame->handleScriptMessage(c.message);
        dsp::runUntilIdle();
        EXPECT_EQ(m_answers["c"], c.answer);
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder / "w.png"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "data/w.png"));
}

TEST_F(UIDriverPluginTest, AnswersTheApplicationsNamedImagesFromTheMainBundle)
{
    auto png = UIImagePNGRepresentation(
        UIImage::imageWithCGImage(CGImage::filled(88, 66, { 9, 9, 9, 255 })).get());
    m_folder.write("bundle/JZPGVideo.bundle/player_play@2x.png", png->view());
    m_folder.write("secret@2x.png", png->view());
    NSBundle::setMainBundlePath(m_folder / "bundle");
    const std::pair<const char*, const char*> cases[] = {
        { R"(["UIDriver","perform",["n","namedImage",{"name":"JZPGVideo.bundle/player_play"}]])",
            R"({"status":1,"message":{"width":44,"height":33,"scale":2},"keepCallback":false})" },
        { R"(["UIDriver","perform",["n","namedImage",{"name":"player_play"}]])",
            R"({"status":1,"message":null,"keepCallback":false})" },
        { R"(["UIDriver","perform",["n","namedImage",{"name":"../secret"}]])",
            R"({"status":1,"message":null,"keepCallback":false})" },
        { R"(["UIDriver","perform",["n","namedImage",{"name":7}]])",
            R"({"status":2,"message":{"code":2,"message":"\"name\" is a text"},"keepCallback":false})" },
        { R"(["UIDriver","perform",["n","namedImage",null]])",
            R"({"status":2,"message":{"code":2,"message":"\"name\" is a text"},"keepCallback":false})" },
    };
    for (auto& [message, answer] : cases) {
        m_answers.clear();
        m_frame->handleScriptMessage(message);
        dsp::runUntilIdle();
        EXPECT_EQ(m_answers["n"], answer) << message;
    }
    NSBundle::setMainBundlePath("");
}

TEST_F(UIDriverPluginTest, TypesWithTheKeyboardsKeysAndCompositions)
{
    auto field = rt::make<UITextField>(CGRectMake(0, 0, 100, 30));
    field->setAccessibilityIdentifier("f");
    m_window->addSubview(field);
    const std::pair<const char*, const char*> steps[] = {
        { R"(["UIDriver","perform",["k1","type",{"target":{"id":"f"},"text":"ab"}]])", "ab" },
        { R"(["UIDriver","perform",["k2","deleteBackward",{}]])", "a" },
        { R"(["UIDriver","perform",["k3","setMarkedText",{"text":"ni"}]])", "ani" },
        { R"(["UIDriver","perform",["k4","commitMarkedText",{"text":"你"}]])", "a你" },
    };
    for (auto [message, text] : steps) {
        SCOPED_TRACE(message);
        m_answers.clear();
        m_frame->handleScriptMessage(message);
        dsp::runUntilIdle();
        ASSERT_EQ(m_answers.size(), 1u);
        EXPECT_EQ(m_answers.begin()->second,
            std::string(R"({"status":1,"message":")") + text + R"(","keepCallback":false})");
    }
    m_window->endEditing(true);
}

} // namespace
