#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotosFixture_test.h"

#include <gtest/gtest.h>

TEST(PhotoLibrarySmoke, FolderBuildsAndFetches)
{
    phototest::PhotosFixture fixture;
    fixture.writeJPEG("a.jpg", 64, 48);
    ASSERT_EQ(fixture.load(), "");
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto result = PHAsset::fetchAssetsWithOptions(nullptr);
    ASSERT_EQ(result->count(), 1u);
    EXPECT_EQ(result->at<PHAsset>(0)->pixelWidth(), 64);
}
