#include "platform/base/NSBundle.h"

#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

namespace {

// A folder laid out as a packaged program's: resources at the top, a resource bundle with a
// sub-folder, and a file just outside the folder that no resource name may reach.
struct BundleFolders {
    TemporaryFolder outer;
    std::string folder;

    BundleFolders()
    {
        folder = outer / "app";
        outer.write("secret.txt", "outside");
        outer.write("app/icon.png", "png");
        outer.write("app/README", "no type");
        outer.write("app/QuendraApi.bundle/feature.plist", "plist");
        outer.write("app/QuendraApi.bundle/sounds/beep.caf", "caf");
        outer.write("app/JZMediaEditingController.bundle/stickers/1.png", "sticker");
    }
};

constexpr std::string_view kStringsTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>Done</key><string>Fertig</string>
    <key>Empty</key><string></string>
    <key>Number</key><integer>3</integer>
</dict>
</plist>
)";

} // namespace

TEST(NSBundleTest, ResourcesAreFoundByNameTypeAndDirectoryAndNeverOutsideTheFolder)
{
    BundleFolders app;
    auto bundle = NSBundle::bundleWithPath(app.folder);
    ASSERT_TRUE(bundle);
    struct Case {
        std::string name, type, directory;
        std::optional<std::string> relative; // the path found below the folder, or nothing
    };
    const Case cases[] = {
        { "icon", "png", "", "icon.png" },
        { "README", "", "", "README" },
        { "icon", "jpg", "", std::nullopt },
        { "feature", "plist", "QuendraApi.bundle", "QuendraApi.bundle/feature.plist" },
        { "feature", "plist", "QuendraApi.bundle/", "QuendraApi.bundle//feature.plist" },
        { "beep", "caf", "QuendraApi.bundle/sounds", "QuendraApi.bundle/sounds/beep.caf" },
        { "sounds/beep", "caf", "QuendraApi.bundle", "QuendraApi.bundle/sounds/beep.caf" },
        { "QuendraApi.bundle/feature", "plist", "", "QuendraApi.bundle/feature.plist" },
        // Folders are resources too: resource bundles and sticker folders are looked up so.
        { "JZMediaEditingController", "bundle", "", "JZMediaEditingController.bundle" },
        { "stickers", "", "JZMediaEditingController.bundle", "JZMediaEditingController.bundle/stickers" },
        { "feature", "plist", "sounds", std::nullopt },
        { "", "png", "", std::nullopt },
        { "../secret", "txt", "", std::nullopt },
        { "secret", "txt", "..", std::nullopt },
        { "secret", "txt", "QuendraApi.bundle/../..", std::nullopt },
        { "icon", "png", "/", std::nullopt },
        { app.outer.path() + "/secret", "txt", "", std::nullopt },
        { "secret", "txt", app.outer.path(), std::nullopt },
        { "icon", "../app/icon.png", "", std::nullopt },
        { std::string("icon\0.png", 9), "", "", std::nullopt },
        { "icon", std::string("png\0", 4), "", std::nullopt },
        { "icon", "png", std::string(".\0", 2), std::nullopt },
    };
    for (const auto& c : cases) {
        auto found = bundle->pathForResource(c.name, c.type, c.directory);
        std::optional<std::string> expected;
        if (c.relative)
            expected = app.folder + "/" + *c.relative;
        EXPECT_EQ(found, expected) << "name " << c.name << " type " << c.type << " directory " << c.directory;
    }
    EXPECT_EQ(bundle->pathForResource("icon", "png"), app.folder + "/icon.png");
}

TEST(NSBundleTest, BundlesAreFoldersAndEveryClassLivesInTheMainBundle)
{
    BundleFolders app;
    EXPECT_TRUE(NSBundle::bundleWithPath(app.folder + "/QuendraApi.bundle"));
    EXPECT_FALSE(NSBundle::bundleWithPath(app.folder + "/icon.png"));
    EXPECT_FALSE(NSBundle::bundleWithPath(app.folder + "/missing.bundle"));
    EXPECT_FALSE(NSBundle::bundleWithPath(""));
    EXPECT_FALSE(NSBundle::bundleWithPath(std::string_view("/tmp\0/x", 7)));

    auto inner = NSBundle::bundleWithPath(
        *NSBundle::bundleWithPath(app.folder)->pathForResource("JZMediaEditingController", "bundle"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(
        inner->pathForResource("stickers", ""), app.folder + "/JZMediaEditingController.bundle/stickers");

    NSBundle::setMainBundlePath(app.folder);
    EXPECT_EQ(NSBundle::bundleForClass(NSBundle::staticClass()), NSBundle::mainBundle());
    EXPECT_EQ(NSBundle::mainBundle()->bundlePath()->utf8(), app.folder);
    NSBundle::setMainBundlePath("");
}

TEST(NSBundleTest, LocalizedStringsComeFromTheTableElseTheValueElseTheKey)
{
    TemporaryFolder folder;
    folder.write("Localizable.strings", kStringsTable);
    folder.write("Picker.strings", kStringsTable);
    folder.write("Broken.strings", "<plist><dict><key>Done</key>");
    folder.write("List.strings", "<plist><array><string>Done</string></array></plist>");
    folder.write("sub/Nested.strings", kStringsTable);
    auto bundle = NSBundle::bundleWithPath(folder.path());
    ASSERT_TRUE(bundle);
    struct Case {
        const char* key;
        const char* value; // nullptr for nothing
        std::string_view table;
        std::string expected;
    };
    const Case cases[] = {
        { "Done", nullptr, "", "Fertig" },
        { "Done", "Finished", "", "Fertig" },
        { "Done", nullptr, "Picker", "Fertig" },
        { "Missing", "Fallback", "", "Fallback" },
        { "Missing", "", "", "Missing" },
        { "Missing", nullptr, "", "Missing" },
        // A table's empty text is still its text; a text that is not one is no text.
        { "Empty", "Fallback", "", "" },
        { "Number", nullptr, "", "Number" },
        { "Number", "Fallback", "", "Fallback" },
        { "Done", "Fallback", "Absent", "Fallback" },
        { "Done", nullptr, "Broken", "Done" },
        { "Done", nullptr, "List", "Done" },
        // Tables are files of the bundle's own folder.
        { "Done", nullptr, "sub/Nested", "Done" },
        { "Done", nullptr, "../Localizable", "Done" },
        { nullptr, "Fallback", "", "Fallback" },
        { nullptr, nullptr, "", "" },
    };
    for (const auto& c : cases) {
        auto text = bundle->localizedStringForKey(
            c.key ? nsstr(c.key) : nullptr, c.value ? nsstr(c.value) : nullptr, c.table);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->utf8(), c.expected)
            << (c.key ? c.key : "(nothing)") << " " << (c.value ? c.value : "(nothing)") << " " << c.table;
    }
}

TEST(NSBundleTest, AStringsTableIsReadOnce)
{
    TemporaryFolder folder;
    folder.write("Localizable.strings", kStringsTable);
    auto bundle = NSBundle::bundleWithPath(folder.path());
    EXPECT_EQ(bundle->localizedStringForKey(nsstr("Done"), nullptr, "")->utf8(), "Fertig");
    folder.write("Localizable.strings", "");
    EXPECT_EQ(bundle->localizedStringForKey(nsstr("Done"), nullptr, "Localizable")->utf8(), "Fertig");
    // A new bundle object of the folder reads it again.
    EXPECT_EQ(
        NSBundle::bundleWithPath(folder.path())->localizedStringForKey(nsstr("Done"), nullptr, "")->utf8(),
        "Done");
}
