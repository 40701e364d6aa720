#include "platform/base/NSURL.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, ComponentsOfWellFormedTexts)
{
    auto u = NSURL::URLWithString("HTTP://User@Example.com:8080/a/b%20c.html?x=1#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "http");
    EXPECT_EQ(u->host(), "example.com");
    EXPECT_EQ(u->port(), 8080);
    EXPECT_EQ(u->path(), "/a/b c.html");
    EXPECT_EQ(u->query(), "x=1");
    EXPECT_EQ(u->fragment(), "frag");
    EXPECT_EQ(u->lastPathComponent(), "b c.html");
    EXPECT_EQ(u->pathExtension(), "html");
    EXPECT_EQ(u->absoluteStringWithoutFragment(), "HTTP://User@Example.com:8080/a/b%20c.html?x=1");
    for (const char* bad : { "a b", "http://x/%zz", "http://x/%4", "http://host:99999/", "\xE4\xB8\xAD" })
        EXPECT_FALSE(NSURL::URLWithString(bad)) << bad;
}

TEST(Url, ANameSplitsAtItsLastDotUnlessTheDotLeads)
{
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;
    };
    const Case cases[] = {
        { "clip.mov", "clip", "mov" },
        { "clip.backup.mov", "clip.backup", "mov" },
        { "no-extension", "no-extension", "" },
        { ".hidden", ".hidden", "" },
        { ".hidden.txt", ".hidden", "txt" },
        { "trailing.", "trailing", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSURL::deletingPathExtension(c.name), c.stem);
        EXPECT_EQ(NSURL::fileURLWithPath(std::string("/a.d/") + c.name)->pathExtension(), c.extension);
    }
}

TEST(Url, ReferencesResolveAgainstABase)
{
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    // The normal and abnormal examples of RFC 3986 section 5.4.
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "g.", "http://a/b/c/g." },
        { "g/../h", "http://a/b/c/h" },
        { "file:///x/y", "file:///x/y" },
    };
    for (auto& c : cases) {
        auto resolved = NSURL::URLWithString(c.reference, base.get());
        ASSERT_TRUE(resolved) << c.reference;
        EXPECT_EQ(resolved->absoluteString(), c.expected) << c.reference;
    }
}

TEST(Url, FileUrls)
{
    auto u = NSURL::fileURLWithPath("/tmp/dir with space/x.txt");
    EXPECT_EQ(u->absoluteString(), "file:///tmp/dir%20with%20space/x.txt");
    EXPECT_TRUE(u->isFileURL());
    EXPECT_EQ(u->path(), "/tmp/dir with space/x.txt");
    EXPECT_EQ(u->URLByDeletingLastPathComponent()->path(), "/tmp/dir with space");
    EXPECT_EQ(u->URLByDeletingLastPathComponent()->URLByAppendingPathComponent("y z")->path(),
        "/tmp/dir with space/y z");
    auto page
        = NSURL::URLWithString("../img/a.png", NSURL::fileURLWithPath("/app/www/pages/index.html").get());
    EXPECT_EQ(page->path(), "/app/www/img/a.png");
}

// A file's path is bytes: any path, UTF-8 or not, comes back from its file URL as it went in. Other
// URLs keep a path that does not decode to UTF-8 as it is written.
TEST(Url, AFileURLGivesBackItsPathWhateverItsBytes)
{
    for (const std::string path : { "/tmp/caf\xC3\xA9 1.jpg", "/tmp/caf\xE9 1.jpg", "/tmp/\xFF\xFE/%.jpg" }) {
        auto u = NSURL::fileURLWithPath(path);
        EXPECT_EQ(u->path(), path) << u->absoluteString();
        EXPECT_EQ(NSURL::URLWithString(u->absoluteString())->path(), path);
    }
    EXPECT_EQ(NSURL::URLWithString("http://h/caf%E9")->path(), "/caf%E9");
}

} // namespace
