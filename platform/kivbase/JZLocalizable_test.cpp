#include "platform/kivbase/JZLocalizable.h"

#include "platform/base/NSBundle.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

namespace {

std::string textsTable(std::string_view key, std::string_view text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + std::string(key)
        + "</key><string>" + std::string(text) + "</string></dict></plist>\n";
}

class JZLocalizableTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        JZLocalizable::useBundleTables();
        NSBundle::setMainBundlePath("");
    }
    static std::string user(const char* key)
    {
        return JZLocalizable::userLocalizedStringForKey(nsstr(key))->utf8();
    }
    static std::string developer(const char* key)
    {
        return JZLocalizable::devLocalizedStringForKey(nsstr(key))->utf8();
    }
};

} // namespace

TEST_F(JZLocalizableTest, TextsComeFromTheMainBundlesTablesWhenPresent)
{
    TemporaryFolder both;
    both.write("JZLocalizable.bundle/User.strings", textsTable("_KWME_cancelButtonTitle", "Cancel"));
    both.write(
        "JZLocalizable.bundle/Developer.strings", textsTable("No image data", "The image has no data"));
    TemporaryFolder userOnly;
    userOnly.write("JZLocalizable.bundle/User.strings", textsTable("_KWME_cancelButtonTitle", "Abbrechen"));
    TemporaryFolder none;

    NSBundle::setMainBundlePath(both.path());
    EXPECT_EQ(user("_KWME_cancelButtonTitle"), "Cancel");
    EXPECT_EQ(developer("No image data"), "The image has no data");
    // Each audience has its own table.
    EXPECT_EQ(developer("_KWME_cancelButtonTitle"), "_KWME_cancelButtonTitle");
    EXPECT_EQ(user("No image data"), "No image data");
    EXPECT_EQ(user("Done"), "Done");
    EXPECT_EQ(JZLocalizable::userLocalizedStringForKey(nullptr)->utf8(), "");

    // The main bundle moved: its own tables (or none) answer.
    NSBundle::setMainBundlePath(userOnly.path());
    EXPECT_EQ(user("_KWME_cancelButtonTitle"), "Abbrechen");
    EXPECT_EQ(developer("No image data"), "No image data");
    NSBundle::setMainBundlePath(none.path());
    EXPECT_EQ(user("_KWME_cancelButtonTitle"), "_KWME_cancelButtonTitle");
}

TEST_F(JZLocalizableTest, InstalledTablesStandInForTheBundlesUntilPutBack)
{
    TemporaryFolder folder;
    folder.write("JZLocalizable.bundle/User.strings", textsTable("Done", "Fertig"));
    NSBundle::setMainBundlePath(folder.path());
    JZLocalizable::setTables(NSDictionary::dictionary({ { nsstr("Done"), nsstr("Klaar") } }), nullptr);
    EXPECT_EQ(user("Done"), "Klaar");
    EXPECT_EQ(developer("Done"), "Done");
    JZLocalizable::setTables(nullptr, nullptr);
    EXPECT_EQ(user("Done"), "Done");
    JZLocalizable::useBundleTables();
    EXPECT_EQ(user("Done"), "Fertig");
}
