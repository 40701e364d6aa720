#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ParseCase {
    const char* name;
    std::vector<const char*> arguments;
    // Nothing when the arguments must be refused.
    std::optional<std::optional<double>> scriptLimit;
    std::optional<double> timeout {};
    bool showHelp { false };
};

const ParseCase kParseCases[] = {
    { "DefaultScriptLimitIsTenSeconds", {}, std::optional<double>(10) },
    { "ScriptLimitTakesFractions", { "--script-limit", "0.5" }, std::optional<double>(0.5) },
    { "ZeroScriptLimitMeansNone", { "--script-limit", "0" }, std::optional<double>() },
    { "NegativeScriptLimitIsRefused", { "--script-limit", "-1" }, std::nullopt },
    { "WordScriptLimitIsRefused", { "--script-limit", "10s" }, std::nullopt },
    { "MissingScriptLimitIsRefused", { "--script-limit" }, std::nullopt },
    { "ZeroTimeoutIsRefused", { "--timeout", "0" }, std::nullopt },
    { "TimeoutAndLimitTogether", { "--timeout", "3", "--script-limit", "1" }, std::optional<double>(1), 3 },
    { "HelpWinsOverLaterArguments", { "--help", "--no-such-option" }, std::optional<double>(10), {}, true },
    { "ShortHelp", { "-h" }, std::optional<double>(10), {}, true },
    { "UnknownBeforeHelpIsRefused", { "--no-such-option", "--help" }, std::nullopt },
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(CommandLineParse, ReadsOrRefusesTheArguments)
{
    const auto& param = GetParam();
    auto line = CommandLine::parse(param.arguments, "default-app");
    ASSERT_EQ(line.ok(), param.scriptLimit.has_value()) << (line ? std::string() : line.error().message);
    if (!line) {
        EXPECT_FALSE(line.error().message.empty());
        return;
    }
    EXPECT_EQ(line->scriptLimitSeconds, *param.scriptLimit);
    EXPECT_EQ(line->timeoutSeconds, param.timeout);
    EXPECT_EQ(line->showHelp, param.showHelp);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineParse, ::testing::ValuesIn(kParseCases),
    [](const auto& info) { return info.param.name; });

} // namespace

TEST(CommandLineAudio, MicrophoneAndRecordPermission)
{
    std::vector<const char*> arguments { "--microphone", "tone.wav", "--record-permission", "ask-deny" };
    auto line = CommandLine::parse(arguments, "default-app");
    ASSERT_TRUE(line) << line.error().message;
    EXPECT_EQ(line->microphoneFile, "tone.wav");
    EXPECT_EQ(line->recordPermission, CommandLine::RecordPermission::AskDenies);

    auto defaults = CommandLine::parse(std::vector<const char*> {}, "default-app");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->microphoneFile.empty());
    EXPECT_FALSE(defaults->recordPermission);

    for (auto bad :
        { std::vector<const char*> { "--record-permission", "maybe" },
            std::vector<const char*> { "--record-permission" }, std::vector<const char*> { "--microphone" } })
        EXPECT_FALSE(CommandLine::parse(bad, "default-app")) << bad[0];
}

TEST(CommandLineModules, FolderOrNothing)
{
    auto line = CommandLine::parse(std::vector<const char*> { "--modules", "mods" }, "default-app");
    ASSERT_TRUE(line) << line.error().message;
    EXPECT_EQ(line->modulesFolder, "mods");
    EXPECT_TRUE(CommandLine::parse(std::vector<const char*> {}, "default-app")->modulesFolder.empty());
    EXPECT_FALSE(CommandLine::parse(std::vector<const char*> { "--modules" }, "default-app"));
}

namespace {

struct CameraCase {
    const char* name;
    std::vector<const char*> arguments;
    // Nothing when the arguments must be refused.
    std::optional<std::optional<CommandLine::CameraPermission>> permission;
    const char* back { "" };
    const char* front { "" };
};

using CameraPermission = CommandLine::CameraPermission;

const CameraCase kCameraCases[] = {
    { "NoCameraByDefault", {}, std::optional<CameraPermission>() },
    { "BackAndFrontFiles", { "--camera", "street.mp4", "--front-camera", "face.jpg" },
        std::optional<CameraPermission>(), "street.mp4", "face.jpg" },
    { "FrontOnly", { "--front-camera", "face.jpg" }, std::optional<CameraPermission>(), "", "face.jpg" },
    { "Granted", { "--camera-permission", "granted" }, std::optional(CameraPermission::Granted) },
    { "Denied", { "--camera-permission", "denied" }, std::optional(CameraPermission::Denied) },
    { "Restricted", { "--camera-permission", "restricted" }, std::optional(CameraPermission::Restricted) },
    { "AskGrant", { "--camera-permission", "ask-grant" }, std::optional(CameraPermission::AskGrants) },
    { "AskDeny", { "--camera-permission", "ask-deny" }, std::optional(CameraPermission::AskDenies) },
    // "ask" is a word of its own, not the start of the others.
    { "AskLeftToTheDriver", { "--camera-permission", "ask" }, std::optional(CameraPermission::Ask) },
    { "AuthorizedIsNoWordOfIt", { "--camera-permission", "authorized" }, std::nullopt },
    { "CaseMatters", { "--camera-permission", "Granted" }, std::nullopt },
    { "PermissionWithoutValue", { "--camera-permission" }, std::nullopt },
    { "CameraWithoutFile", { "--camera" }, std::nullopt },
    { "FrontCameraWithEmptyFile", { "--front-camera", "" }, std::nullopt },
};

class CommandLineCamera : public ::testing::TestWithParam<CameraCase> { };

TEST_P(CommandLineCamera, FilesAndPermission)
{
    const auto& param = GetParam();
    auto line = CommandLine::parse(param.arguments, "default-app");
    ASSERT_EQ(line.ok(), param.permission.has_value()) << (line ? std::string() : line.error().message);
    if (!line) {
        EXPECT_NE(line.error().message.find(param.arguments[0]), std::string::npos) << line.error().message;
        return;
    }
    EXPECT_EQ(line->cameraPermission, *param.permission);
    EXPECT_EQ(line->cameraFile, param.back);
    EXPECT_EQ(line->frontCameraFile, param.front);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineCamera, ::testing::ValuesIn(kCameraCases),
    [](const auto& info) { return info.param.name; });

} // namespace
TEST(CommandLinePhotos, FolderAndEveryPermissionSpelling)
{
    using P = CommandLine::PhotosPermission;
    const std::pair<const char*, P> states[] = { { "authorized", P::Authorized }, { "limited", P::Limited },
        { "denied", P::Denied }, { "restricted", P::Restricted }, { "ask-grant", P::AskGrants },
        { "ask-limited", P::AskLimits }, { "ask-deny", P::AskDenies }, { "ask", P::Ask } };
    for (auto [word, state] : states) {
        auto line = CommandLine::parse(
            std::vector<const char*> { "--photos", "pics", "--photos-permission", word }, "default-app");
        ASSERT_TRUE(line) << word << ": " << line.error().message;
        EXPECT_EQ(line->photosFolder, "pics");
        EXPECT_EQ(line->photosPermission, state) << word;
    }
    auto defaults = CommandLine::parse(std::vector<const char*> {}, "default-app");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->photosFolder.empty());
    EXPECT_FALSE(defaults->photosPermission);

    const std::pair<std::vector<const char*>, const char*> refused[] = {
        { { "--photos" }, "--photos needs a value" },
        { { "--photos", "" }, "--photos needs a value" },
        { { "--photos-permission" }, "--photos-permission needs a value" },
        // The record permission's words are not the library's.
        { { "--photos-permission", "granted" }, "not \"granted\"" },
        { { "--photos-permission", "Authorized" }, "not \"Authorized\"" },
        { { "--photos-permission", "ask-" }, "not \"ask-\"" },
    };
    for (auto& [arguments, part] : refused) {
        auto line = CommandLine::parse(arguments, "default-app");
        ASSERT_FALSE(line) << arguments.back();
        EXPECT_NE(line.error().message.find(part), std::string::npos) << line.error().message;
    }
}
