#include "shell/PhotosOptions.h"

#include "platform/photos/PhotosFixture_test.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

struct PermissionCase {
    const char* word;
    // The read-write status at launch, and what a request then hears (nothing: it stays pending).
    PHAuthorizationStatus atLaunch;
    std::optional<PHAuthorizationStatus> requestHears;
};

void PrintTo(const PermissionCase& permission, std::ostream* out)
{
    *out << (permission.word ? permission.word : "(none)");
}

const PermissionCase kPermissionCases[] = {
    { "authorized", PHAuthorizationStatusAuthorized, PHAuthorizationStatusAuthorized },
    { "limited", PHAuthorizationStatusLimited, PHAuthorizationStatusLimited },
    { "denied", PHAuthorizationStatusDenied, PHAuthorizationStatusDenied },
    { "restricted", PHAuthorizationStatusRestricted, PHAuthorizationStatusRestricted },
    { "ask-grant", PHAuthorizationStatusNotDetermined, PHAuthorizationStatusAuthorized },
    { "ask-limited", PHAuthorizationStatusNotDetermined, PHAuthorizationStatusLimited },
    { "ask-deny", PHAuthorizationStatusNotDetermined, PHAuthorizationStatusDenied },
    { "ask", PHAuthorizationStatusNotDetermined, std::nullopt },
    // Without the option the user grants when asked.
    { nullptr, PHAuthorizationStatusNotDetermined, PHAuthorizationStatusAuthorized },
};

class PhotosPermissionAtLaunch : public ::testing::TestWithParam<PermissionCase> { };

TEST_P(PhotosPermissionAtLaunch, SetsTheStatusAndThePromptsAnswer)
{
    const auto& param = GetParam();
    phototest::PhotosFixture library;
    // What an earlier run of the process left must not show through.
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    photos::setPromptAnswer(photos::PromptAnswer::Ask);
    std::vector<const char*> arguments;
    if (param.word)
        arguments = { "--photos-permission", param.word };
    auto line = CommandLine::parse(arguments, "app");
    ASSERT_TRUE(line);
    EXPECT_EQ(applyPhotosOptions(*line), "");
    EXPECT_EQ(PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite), param.atLaunch);

    std::atomic<long> heard { -1 };
    PHPhotoLibrary::requestAuthorizationForAccessLevel(
        PHAccessLevelReadWrite, [&](PHAuthorizationStatus status) { heard = status; });
    phototest::drainLibraryQueue();
    EXPECT_EQ(heard.load(), param.requestHears ? long(*param.requestHears) : -1L);
    EXPECT_EQ(photos::pendingAuthorizationRequests(), param.requestHears ? 0u : 1u);
    if (!param.requestHears) {
        photos::answerPendingAuthorization(PHAuthorizationStatusDenied);
        phototest::drainLibraryQueue();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, PhotosPermissionAtLaunch, ::testing::ValuesIn(kPermissionCases), [](const auto& info) {
        std::string name = info.param.word ? info.param.word : "none";
        std::erase(name, '-');
        return name;
    });

TEST(PhotosFolderAtLaunch, BuildsTheLibraryOrSaysWhyNot)
{
    phototest::PhotosFixture library;
    library.writeJPEG("a.jpg", 64, 48);
    library.writePNG("b.png", 32, 32);
    auto line
        = CommandLine::parse(std::vector<const char*> { "--photos", library.dir().path().c_str() }, "app");
    ASSERT_TRUE(line);
    EXPECT_EQ(applyPhotosOptions(*line), "");
    EXPECT_EQ(photos::allAssetRecords().size(), 2u);

    // A folder that cannot be used leaves the permission as it was: the run ends anyway.
    photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
    auto missing = CommandLine::parse(
        std::vector<const char*> { "--photos", "/no/such/folder", "--photos-permission", "authorized" },
        "app");
    ASSERT_TRUE(missing);
    EXPECT_NE(applyPhotosOptions(*missing).find("/no/such/folder"), std::string::npos);
    EXPECT_EQ(PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite),
        PHAuthorizationStatusDenied);
}

} // namespace
