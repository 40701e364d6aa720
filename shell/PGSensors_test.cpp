#include "platform/base/NSDate.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/uikit/UIAccelerometer.h"
#include "platform/uikit/UIDevice.h"
#include "shell/AppFixture_test.h"
#include "shell/CommandLine.h"
#include "shell/PGAccelerometer.h"
#include "shell/PGProximity.h"
#include "shell/SensorFile.h"

#include <mutex>

namespace {

class PGSensorsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        UIDevice::resetForTests();
        UIAccelerometer::resetForTests();
        m_folder.write("app/manifest.json",
            R"({"id": "sensors", "name": "Sensors", "version": "1.0.0", "launch_path": "index.html",
                "features": {"Accelerometer": "PGAccelerometer", "Proximity": "PGProximity"}})");
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_answersLock);
            m_answers.push_back(callbackId + " " + json);
        });
        launch();
        dsp::runUntilIdle();
        auto frame = QNDCore::Instance()->activeApp()->appWindow()->launchFrame();
        m_accelerometer = rt::dynamicCast<PGAccelerometer>(frame->pluginForFeature("Accelerometer"));
        m_proximity = rt::dynamicCast<PGProximity>(frame->pluginForFeature("Proximity"));
        ASSERT_TRUE(m_accelerometer && m_proximity);
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        m_accelerometer = nullptr;
        m_proximity = nullptr;
        AppFixture::TearDown();
        UIDevice::resetForTests();
        UIAccelerometer::resetForTests();
    }

    static bool call(PGPlugin* plugin, const char* name, std::vector<rt::Id> arguments = {})
    {
        return plugin->execMethod(
            PGMethod::method(nsstr("Sensor"), nsstr(name), rt::make<NSArray>(std::move(arguments)), nullptr));
    }
    std::vector<std::string> takeAnswers()
    {
        std::lock_guard guard(m_answersLock);
        return std::exchange(m_answers, {});
    }

    rt::Ref<PGAccelerometer> m_accelerometer;
    rt::Ref<PGProximity> m_proximity;
    std::mutex m_answersLock;
    std::vector<std::string> m_answers;
};

TEST_F(PGSensorsTest, TwoStartsFeedOneStreamToTheSecondCallback)
{
    auto accelerometer = UIAccelerometer::sharedAccelerometer();
    accelerometer->setAcceleration(0, 0, -1);
    call(m_accelerometer.get(), "start", { nsstr("first") });
    call(m_accelerometer.get(), "start", { nsstr("second") });
    EXPECT_EQ(accelerometer->updateInterval(), 0.04);
    dsp::advance(std::chrono::milliseconds(40));
    accelerometer->setAcceleration(0.5, -0.25, 0);
    dsp::advance(std::chrono::milliseconds(40));
    auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(accelerometer->sampleCount(), 2u);
    double ms = currentTimeIntervalSince1970() * 1000;
    EXPECT_TRUE(
        answers[0].starts_with(R"(second {"status":1,"message":{"x":-0,"y":-0,"z":9.81,"timestamp":)"))
        << answers[0];
    EXPECT_TRUE(
        answers[1].starts_with(R"(second {"status":1,"message":{"x":-4.905,"y":2.4525,"z":-0,"timestamp":)"))
        << answers[1];
    EXPECT_TRUE(answers[1].ends_with(R"(},"keepCallback":true})")) << answers[1];
    // Milliseconds since 1970 on the clock, to the second.
    EXPECT_NE(answers[1].find("\"timestamp\":" + std::to_string(static_cast<long long>(ms)).substr(0, 10)),
        std::string::npos)
        << answers[1] << " " << ms;

    call(m_accelerometer.get(), "stop");
    EXPECT_FALSE(m_accelerometer->isRunning());
    EXPECT_FALSE(accelerometer->delegate());
    dsp::advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(takeAnswers().empty());
    call(m_accelerometer.get(), "stop");
    m_accelerometer->onReset();
    EXPECT_TRUE(takeAnswers().empty());
}

TEST_F(PGSensorsTest, AStartTakesTheDeviceBackFromAnotherPagesListener)
{
    auto accelerometer = UIAccelerometer::sharedAccelerometer();
    call(m_accelerometer.get(), "start", { nsstr("cb") });
    auto otherPage = rt::make<rt::Object>();
    accelerometer->setDelegate(rt::Id(otherPage));
    call(m_accelerometer.get(), "start", { nsstr("again") });
    EXPECT_EQ(accelerometer->delegate().get(), static_cast<rt::Object*>(m_accelerometer.get()));
}

TEST_F(PGSensorsTest, ResetStopsTheStream)
{
    call(m_accelerometer.get(), "start", { nsstr("cb") });
    m_accelerometer->onReset();
    dsp::advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(takeAnswers().empty());
    EXPECT_FALSE(UIAccelerometer::sharedAccelerometer()->delegate());
}

TEST_F(PGSensorsTest, CurrentProximityLeavesMonitoringOff)
{
    auto device = UIDevice::currentDevice();
    device->setObjectNear(true);
    call(m_proximity.get(), "getCurrentProximity", { nsstr("once") });
    EXPECT_FALSE(device->isProximityMonitoringEnabled());
    device->setObjectNear(false);
    call(m_proximity.get(), "getCurrentProximity", { nsstr("again") });
    EXPECT_EQ(takeAnswers(),
        (std::vector<std::string> { R"(once {"status":1,"message":0,"keepCallback":false})",
            R"(again {"status":1,"message":-1,"keepCallback":false})" }));
}

TEST_F(PGSensorsTest, ProximityMonitoringStaysOnWhileAnotherPageStreams)
{
    auto device = UIDevice::currentDevice();
    auto otherPage = rt::make<PGProximity>();
    call(otherPage.get(), "start", { nsstr("other") });
    call(m_proximity.get(), "start", { nsstr("s") });
    call(m_proximity.get(), "stop");
    EXPECT_TRUE(device->isProximityMonitoringEnabled()) << "the other page still streams";
    call(otherPage.get(), "stop");
    EXPECT_FALSE(device->isProximityMonitoringEnabled());
}

TEST_F(PGSensorsTest, ProximityStreamsChangesUntilStop)
{
    auto device = UIDevice::currentDevice();
    call(m_proximity.get(), "stop");
    EXPECT_TRUE(takeAnswers().empty()) << "a stop without a start changes nothing";
    call(m_proximity.get(), "start", { nsstr("s") });
    EXPECT_TRUE(device->isProximityMonitoringEnabled());
    device->setObjectNear(true);
    call(m_proximity.get(), "getCurrentProximity", { nsstr("once") });
    EXPECT_TRUE(device->isProximityMonitoringEnabled()) << "the stream goes on";
    device->setObjectNear(false);
    call(m_proximity.get(), "stop");
    EXPECT_FALSE(device->isProximityMonitoringEnabled());
    device->setObjectNear(true);
    EXPECT_EQ(takeAnswers(),
        (std::vector<std::string> { R"(s {"status":1,"message":0,"keepCallback":true})",
            R"(once {"status":1,"message":0,"keepCallback":false})",
            R"(s {"status":1,"message":-1,"keepCallback":true})" }));
}

TEST_F(PGSensorsTest, NoProximitySensorAnswersMinusThree)
{
    UIDevice::currentDevice()->setHasProximitySensor(false);
    call(m_proximity.get(), "getCurrentProximity", { nsstr("once") });
    call(m_proximity.get(), "start", { nsstr("s") });
    EXPECT_FALSE(m_proximity->started());
    auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].starts_with(R"(once {"status":2,"message":{"code":-3,"message":")")) << answers[0];
    EXPECT_TRUE(answers[1].starts_with(R"(s {"status":2,"message":{"code":-3,)")) << answers[1];
    UIDevice::currentDevice()->setObjectNear(true);
    EXPECT_TRUE(takeAnswers().empty());
}

TEST(SensorFile, EventsAndWrongLines)
{
    auto events = parseSensorFile("# face up, then a hand\n0 accel 0 0 -1\n\n  0.5 proximity near\n"
                                  "1.25 proximity far\nno proximity sensor\n2 accel 1e-1 -2 3.5");
    ASSERT_TRUE(events) << events.error().message;
    ASSERT_EQ(events->size(), 5u);
    EXPECT_EQ((*events)[0].kind, SensorEvent::Kind::Acceleration);
    EXPECT_EQ((*events)[0].z, -1);
    EXPECT_EQ((*events)[1].kind, SensorEvent::Kind::Near);
    EXPECT_EQ((*events)[1].seconds, 0.5);
    EXPECT_EQ((*events)[2].kind, SensorEvent::Kind::Far);
    EXPECT_EQ((*events)[3].kind, SensorEvent::Kind::NoProximitySensor);
    EXPECT_EQ((*events)[4].x, 0.1);
    const std::pair<const char*, const char*> wrong[] = {
        { "soon accel 0 0 1", "sensor file line 1: \"soon\" is no time in seconds" },
        { "\n-1 proximity near", "sensor file line 2: \"-1\" is no time in seconds" },
        { "0 accel 0 0", "sensor file line 1: expected" },
        { "0 accel 0 x 1", "sensor file line 1: accel needs three numbers" },
        { "0 accel nan 0 1", "sensor file line 1: accel needs three numbers" },
        { "0 proximity close", "sensor file line 1: expected" },
    };
    for (auto& [text, message] : wrong) {
        auto parsed = parseSensorFile(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_TRUE(parsed.error().message.starts_with(message)) << parsed.error().message;
    }
    std::vector<const char*> arguments { "--sensors", "moves.txt" };
    auto line = CommandLine::parse(arguments, "app");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->sensorFile, "moves.txt");
}

TEST_F(PGSensorsTest, PlayedEventsReachTheSensorsOnTime)
{
    auto events = parseSensorFile("0 accel 1 2 3\n0.5 proximity near\nno proximity sensor");
    ASSERT_TRUE(events);
    UIDevice::currentDevice()->setProximityMonitoringEnabled(true);
    playSensorEvents(*events);
    EXPECT_FALSE(UIDevice::currentDevice()->hasProximitySensor());
    EXPECT_FALSE(UIDevice::currentDevice()->isProximityMonitoringEnabled());
    call(m_accelerometer.get(), "start", { nsstr("cb") });
    dsp::advance(std::chrono::milliseconds(40));
    auto answers = takeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].starts_with(R"(cb {"status":1,"message":{"x":-9.81,"y":-19.62,"z":-29.43)"))
        << answers[0];
    call(m_accelerometer.get(), "stop");
}

// Timed events count from the start notification, however late it comes.
TEST_F(PGSensorsTest, TimedEventsCountFromTheStartNotification)
{
    auto events = parseSensorFile("0.5 proximity near");
    ASSERT_TRUE(events);
    auto device = UIDevice::currentDevice();
    device->setProximityMonitoringEnabled(true);
    playSensorEvents(*events, "SensorTestStart");
    dsp::advance(std::chrono::seconds(2));
    EXPECT_FALSE(device->proximityState()) << "played before the start";
    NSNotificationCenter::defaultCenter()->postNotificationName(std::string_view("SensorTestStart"));
    dsp::advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(device->proximityState());
    dsp::advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(device->proximityState());
    // A second start plays nothing again.
    device->setProximityMonitoringEnabled(false);
    device->setProximityMonitoringEnabled(true);
    NSNotificationCenter::defaultCenter()->postNotificationName(std::string_view("SensorTestStart"));
    dsp::advance(std::chrono::seconds(1));
    EXPECT_TRUE(device->proximityState());
}

} // namespace
