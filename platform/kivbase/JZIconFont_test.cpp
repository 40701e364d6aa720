// The icon font ships in the main bundle and loads as a family the pages can draw the codes in.
#include "platform/base/NSBundle.h"
#include "platform/base/NSFileManager.h"
#include "platform/kivbase/H5CoreTool.h"
#include "platform/kivbase/JZIconFont.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(JZIconFontTest, ShippedFileLoadsAsAFamilyAndIsMissingOutsideTheBundle)
{
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    auto path = JZIconFont::iconFontPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));
    auto family = H5CoreTool::dynamicLoadFont(path);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->utf8(), "DejaVu Sans");

    auto empty = std::filesystem::temp_directory_path() / "jziconfont-empty-bundle";
    std::filesystem::create_directories(empty);
    NSBundle::setMainBundlePath(empty.string());
    EXPECT_EQ(JZIconFont::iconFontPath(), "");
    NSBundle::setMainBundlePath("");
}
