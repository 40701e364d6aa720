#include "platform/kivbase/QNDUIDriverPhotos.h"
#include "platform/kivbase/QNDUIDriverPluginEngine_test.h"

#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;

namespace {

// An answer's JSON: the message given, or a failure.
std::string ok(const std::string& message)
{
    return R"({"status":1,"message":)" + message + R"(,"keepCallback":false})";
}

std::string failed(int code, const std::string& message)
{
    return R"({"status":2,"message":{"code":)" + std::to_string(code) + R"(,"message":")" + message
        + R"("},"keepCallback":false})";
}

class PhotosDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        m_folder.write("app/manifest.json",
            R"({"id": "phd", "name": "Photos driver", "version": "1.0", "launch_path": "index.html",
  "features": {"UIDriver": "QNDUIDriverPlugin"}})");
        m_folder.write("app/index.html", "<html></html>");
        paths::setHomeDirectory(m_folder / "data");
        photos::resetLibrary();
        m_frame = startEngine(m_folder / "app", "SilentEngine");
        ASSERT_TRUE(m_frame);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            m_answers[callbackId] = json;
        });
        m_window = rt::make<UIWindow>();
        m_root = rt::make<UIViewController>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        for (const char* name : { "a.JPG", "b.JPG", "c.JPG" }) {
            photos::AssetRecord record;
            record.localIdentifier = std::string("A") + char('1' + m_added++);
            record.filename = name;
            record.mediaType = PHAssetMediaTypeImage;
            record.pixelWidth = 30;
            record.pixelHeight = 20;
            record.creationDate = 1700000000.5;
            record.missing = true;
            photos::addAsset(record);
        }
        dsp::runUntilIdle();
    }
    void TearDown() override
    {
        if (m_root->presentedViewController())
            m_root->dismissViewController(false);
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        dsp::runUntilIdle();
        photos::resetLibrary();
        paths::setHomeDirectory("");
        UIApplication::resetForTests();
    }

    // Sends a perform message and answers the answer's JSON, moving the virtual clock (taps take
    // time) until it comes.
    std::string perform(const std::string& arguments)
    {
        m_answers.erase("c");
        m_frame->handleScriptMessage(R"(["UIDriver","perform",["c",)" + arguments + "]]");
        dsp::runUntilIdle();
        for (int step = 0; step < 1000 && !m_answers.count("c"); ++step)
            dsp::advance(10ms);
        return m_answers.count("c") ? m_answers["c"] : "(no answer)";
    }
    void presentPicker()
    {
        PHPhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(m_root.get());
        dsp::runUntilIdle();
        ASSERT_TRUE(PHLimitedPickerController::presentedPicker());
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<UIWindow> m_window;
    rt::Ref<UIViewController> m_root;
    std::map<std::string, std::string> m_answers;
    int m_added { 0 };
};

TEST_F(PhotosDriverTest, ListsAndDeletesTheLibrarysAssets)
{
    auto one = photos::assetRecord("A1");
    ASSERT_TRUE(one);
    one->localIdentifier = "N1";
    one->filename.reset();
    one->mediaType = PHAssetMediaTypeVideo;
    one->duration = 2.5;
    photos::addAsset(*one);
    // Whatever the access: a denied application sees nothing, the driver sees everything.
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    EXPECT_EQ(perform(R"("photoLibrary",{})"),
        ok(R"([{"id":"A1","filename":"a.JPG","mediaType":1,"pixelWidth":30,"pixelHeight":20,"creationDate":1700000000.5,"duration":0},)"
           R"({"id":"A2","filename":"b.JPG","mediaType":1,"pixelWidth":30,"pixelHeight":20,"creationDate":1700000000.5,"duration":0},)"
           R"({"id":"A3","filename":"c.JPG","mediaType":1,"pixelWidth":30,"pixelHeight":20,"creationDate":1700000000.5,"duration":0},)"
           R"({"id":"N1","filename":null,"mediaType":2,"pixelWidth":30,"pixelHeight":20,"creationDate":1700000000.5,"duration":2.5}])"));

    const std::pair<const char*, std::string> deletions[] = {
        { R"("deletePhotoAssets",{"ids":["A2","nobody","N1"]})", ok("2") },
        { R"("deletePhotoAssets",{"ids":["A2"]})", ok("0") },
        { R"("deletePhotoAssets",{"ids":"A1"})", failed(2, R"(\"ids\" is an array of texts)") },
        { R"("deletePhotoAssets",{"ids":["A1",7]})", failed(2, R"(\"ids\" is an array of texts)") },
        { R"("deletePhotoAssets",{})", failed(2, R"(\"ids\" is an array of texts)") },
    };
    for (auto& [message, answer] : deletions)
        EXPECT_EQ(perform(message), answer) << message;
    std::vector<std::string> left;
    for (auto& record : photos::allAssetRecords())
        left.push_back(record.localIdentifier);
    EXPECT_EQ(left, (std::vector<std::string> { "A1", "A3" }));
}

struct PromptCase {
    const char* name;
    const char* arguments;
    // The answer's JSON message (status 1), or the failure.
    std::string answer;
    // What the waiting request hears; nothing when it is still waiting.
    std::optional<PHAuthorizationStatus> heard;
    std::vector<std::string> allowed {};
};

void PrintTo(const PromptCase& prompt, std::ostream* out)
{
    *out << prompt.name;
}

const PromptCase kPromptCases[] = {
    { "Grant", R"({"service":"photos","answer":"grant"})", "3", PHAuthorizationStatusAuthorized },
    { "Deny", R"({"service":"photos","answer":"deny"})", "2", PHAuthorizationStatusDenied },
    // Kept as the picker keeps them: photos of the library only, in its order.
    { "LimitedWithTheChosenPhotos", R"({"service":"photos","answer":"limited","ids":["A3","Z9","A1"]})", "4",
        PHAuthorizationStatusLimited, { "A1", "A3" } },
    { "LimitedWithNothingChosen", R"({"service":"photos","answer":"limited"})", "4",
        PHAuthorizationStatusLimited },
    // A service this build does not ask for, and answers the prompt does not have.
    { "UnknownService", R"({"service":"contacts","answer":"grant"})",
        R"x({"code":2,"message":"no permission prompt of the service \"contacts\" (there are: photos, camera)"})x",
        std::nullopt },
    { "MissingService", R"({"answer":"grant"})",
        R"x({"code":2,"message":"no permission prompt of the service \"\" (there are: photos, camera)"})x",
        std::nullopt },
    { "UnknownAnswer", R"({"service":"photos","answer":"later"})",
        R"({"code":2,"message":"\"answer\" is grant, limited or deny, not \"later\""})", std::nullopt },
    { "IdsWithoutLimited", R"({"service":"photos","answer":"grant","ids":["A1"]})",
        R"({"code":2,"message":"\"ids\" go with the answer limited"})", std::nullopt },
    { "IdsThatAreNoTexts", R"({"service":"photos","answer":"limited","ids":[1]})",
        R"({"code":2,"message":"\"ids\" is an array of texts"})", std::nullopt },
};

class PhotosPromptAnswers : public PhotosDriverTest, public ::testing::WithParamInterface<PromptCase> { };

TEST_P(PhotosPromptAnswers, ReachTheWaitingRequest)
{
    const auto& param = GetParam();
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    std::atomic<long> heard { -1 };
    PHPhotoLibrary::requestAuthorizationForAccessLevel(
        PHAccessLevelReadWrite, [&](PHAuthorizationStatus status) { heard = status; });
    dsp::runUntilIdle();
    ASSERT_EQ(photos::pendingAuthorizationRequests(), 1u);
    std::string answer = perform(std::string(R"("answerPermissionPrompt",)") + param.arguments);
    if (param.heard) {
        EXPECT_EQ(answer, ok(param.answer));
        photos::libraryQueue().sync([] {});
        EXPECT_EQ(heard.load(), long(*param.heard));
        EXPECT_EQ(photos::pendingAuthorizationRequests(), 0u);
        if (*param.heard == PHAuthorizationStatusLimited) {
            EXPECT_EQ(photos::limitedIdentifiers(), param.allowed);
        }
    } else {
        EXPECT_EQ(answer, R"({"status":2,"message":)" + param.answer + R"(,"keepCallback":false})");
        EXPECT_EQ(photos::pendingAuthorizationRequests(), 1u);
        EXPECT_EQ(heard.load(), -1);
        // Answered, so that nothing waits past the test.
        photos::answerPendingAuthorization(PHAuthorizationStatusDenied);
        photos::libraryQueue().sync([] {});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PhotosPromptAnswers, ::testing::ValuesIn(kPromptCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotosDriverTest, APromptIsAwaitedUntilTheLimit)
{
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    // Asked a second after the driver began to wait: answered then.
    m_frame->handleScriptMessage(
        R"(["UIDriver","perform",["p","answerPermissionPrompt",{"service":"photos","answer":"grant","timeout":3}]])");
    std::atomic<long> heard { -1 };
    dsp::performAfter(1s,
        [&] { PHPhotoLibrary::requestAuthorization([&](PHAuthorizationStatus status) { heard = status; }); });
    dsp::advance(990ms);
    EXPECT_EQ(m_answers.count("p"), 0u);
    dsp::advance(30ms);
    EXPECT_EQ(m_answers["p"], ok("3"));
    photos::libraryQueue().sync([] {});
    EXPECT_EQ(heard.load(), long(PHAuthorizationStatusAuthorized));

    // Nothing asks: code 3 once the limit has passed, not before.
    m_frame->handleScriptMessage(
        R"(["UIDriver","perform",["q","answerPermissionPrompt",{"service":"photos","answer":"deny","timeout":2}]])");
    dsp::advance(1900ms);
    EXPECT_EQ(m_answers.count("q"), 0u);
    dsp::advance(200ms);
    EXPECT_EQ(m_answers["q"], failed(3, "no photo library permission prompt is pending"));
    EXPECT_EQ(PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite),
        PHAuthorizationStatusAuthorized);
}

struct ChooseCase {
    const char* name;
    std::vector<std::string> allowedBefore;
    const char* arguments;
    std::string answer;
    std::vector<std::string> allowedAfter;
    // Whether the picker is still on screen afterwards.
    bool stillShown { false };
};

void PrintTo(const ChooseCase& choose, std::ostream* out)
{
    *out << choose.name;
}

const ChooseCase kChooseCases[] = {
    { "DoneWithAnotherChoice", { "A2" }, R"({"ids":["A3","A1"]})", ok(R"(["A1","A3"])"), { "A1", "A3" } },
    { "DoneWithTheSameChoice", { "A2" }, R"({"ids":["A2"]})", ok(R"(["A2"])"), { "A2" } },
    { "DoneWithNothing", { "A1", "A2" }, R"({"ids":[]})", ok("[]"), {} },
    { "Cancel", { "A2" }, R"({"ids":["A1"],"cancel":true})", ok(R"(["A2"])"), { "A2" } },
    { "AnIdThePickerDoesNotShow", { "A2" }, R"({"ids":["A1","Z9"]})",
        failed(2, R"(the picker shows no photo \"Z9\")"), { "A2" }, true },
    { "CancelThatIsNoBoolean", { "A2" }, R"({"ids":[],"cancel":"yes"})",
        failed(2, R"(\"cancel\" is true or false)"), { "A2" }, true },
    { "NoIds", { "A2" }, R"({})", failed(2, R"(\"ids\" is an array of texts)"), { "A2" }, true },
};

class PhotosPickerChoices : public PhotosDriverTest, public ::testing::WithParamInterface<ChooseCase> { };

TEST_P(PhotosPickerChoices, TapTheCellsThenDoneOrCancel)
{
    const auto& param = GetParam();
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers(param.allowedBefore);
    presentPicker();
    auto picker = PHLimitedPickerController::presentedPicker();
    size_t changes = photos::appliedChangeCount();
    EXPECT_EQ(perform(std::string(R"("chooseLimitedPhotos",)") + param.arguments), param.answer);
    EXPECT_EQ(photos::limitedIdentifiers(), param.allowedAfter);
    EXPECT_EQ(photos::appliedChangeCount(), changes + (param.allowedAfter != param.allowedBefore ? 1 : 0));
    EXPECT_EQ(PHLimitedPickerController::presentedPicker() == picker, param.stillShown);
    // Taps, not calls: the cells show what was tapped.
    if (!param.stillShown && std::string(param.arguments).find("cancel") == std::string::npos) {
        for (auto& cell : picker->cells())
            EXPECT_EQ(cell->accessibilityValue(),
                std::count(param.allowedAfter.begin(), param.allowedAfter.end(), cell->assetIdentifier())
                    ? "checked"
                    : "unchecked")
                << cell->assetIdentifier();
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, PhotosPickerChoices, ::testing::ValuesIn(kChooseCases),
    [](const auto& info) { return std::string(info.param.name); });

// The grid is longer than the screen: a cell below the fold is scrolled into sight, then tapped.
TEST_F(PhotosDriverTest, ACellBelowTheFoldIsScrolledToThenTapped)
{
    for (int i = 4; i <= 40; ++i) {
        photos::AssetRecord record;
        record.localIdentifier = "A" + std::to_string(i);
        record.filename = "more.JPG";
        record.mediaType = PHAssetMediaTypeImage;
        record.missing = true;
        photos::addAsset(record);
    }
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    presentPicker();
    auto last = PHLimitedPickerController::presentedPicker()->cellForIdentifier("A40");
    ASSERT_TRUE(last);
    ASSERT_FALSE(UIKitDriver::isOnScreen(*last));
    EXPECT_EQ(perform(R"("chooseLimitedPhotos",{"ids":["A40","A1"]})"), ok(R"(["A1","A40"])"));
    EXPECT_EQ(last->accessibilityValue(), "checked");
}

TEST_F(PhotosDriverTest, ThePickerIsAwaitedUntilTheLimit)
{
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    m_frame->handleScriptMessage(
        R"(["UIDriver","perform",["p","chooseLimitedPhotos",{"ids":["A2"],"timeout":3}]])");
    dsp::performAfter(1s, [&] {
        PHPhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(m_root.get());
    });
    dsp::advance(2500ms);
    EXPECT_EQ(m_answers["p"], ok(R"(["A2"])"));

    m_frame->handleScriptMessage(
        R"(["UIDriver","perform",["q","chooseLimitedPhotos",{"ids":[],"timeout":1}]])");
    dsp::advance(900ms);
    EXPECT_EQ(m_answers.count("q"), 0u);
    dsp::advance(200ms);
    EXPECT_EQ(m_answers["q"], failed(3, "no limited-library picker is shown"));
}

} // namespace
