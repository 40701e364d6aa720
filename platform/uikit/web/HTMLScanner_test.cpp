#include "platform/uikit/web/HTMLScanner.h"

#include <gtest/gtest.h>

namespace {

using webpage::collapseWhitespace;
using webpage::decodeEntities;
using webpage::isJavaScriptType;
using webpage::scanHTML;

struct ScriptExpectation {
    std::optional<std::string> src;
    std::string text;
    int line;
};

struct ScanCase {
    std::string_view name;
    std::string_view html;
    std::optional<std::string> title;
    std::vector<ScriptExpectation> scripts;
};

TEST(HTMLScanner, FindsTitleAndScriptsInDocumentOrder)
{
    const ScanCase cases[] = {
        { "plain page", "<html><head><title>Hi</title></head><body><script>a()</script></body></html>", "Hi",
            { { std::nullopt, "a()", 1 } } },
        { "src and inline, lines counted",
            "<title>T</title>\n<script src=\"app.js\"></script>\n<script>\nb()\n</script>", "T",
            { { "app.js", "", 2 }, { std::nullopt, "\nb()\n", 3 } } },
        { "upper case tags and attributes", "<TITLE>X</TITLE><SCRIPT SRC='x.js'></SCRIPT>", "X",
            { { "x.js", "", 1 } } },
        { "unquoted src with entity", "<script src=a.js?x=1&amp;y=2></script>", std::nullopt,
            { { "a.js?x=1&y=2", "", 1 } } },
        { "first title wins", "<title>One</title><title>Two</title>", "One", {} },
        { "title entities", "<title>A &amp; B &lt;C&gt; &#169; &#x4e2d; &bogus;</title>",
            "A & B <C> \xC2\xA9 \xE4\xB8\xAD &bogus;", {} },
        { "script text is raw", "<script>if (a < b && c > d) x('</div>')</script>", std::nullopt,
            { { std::nullopt, "if (a < b && c > d) x('</div>')", 1 } } },
        { "closing tag needs a delimiter", "<script>var s = '</scripts>';</script >", std::nullopt,
            { { std::nullopt, "var s = '</scripts>';", 1 } } },
        { "commented out script", "<!-- <script>no()</script> --><script>yes()</script>", std::nullopt,
            { { std::nullopt, "yes()", 1 } } },
        { "script inside raw text elements",
            "<textarea><script>no()</script></textarea><noscript><script>no()</script></noscript>"
            "<style>/* <script>no()</script> */</style><script>yes()</script>",
            std::nullopt, { { std::nullopt, "yes()", 1 } } },
        { "unterminated script runs to the end", "<script>tail()", std::nullopt,
            { { std::nullopt, "tail()", 1 } } },
        { "doctype and processing instruction", "<!DOCTYPE html><?xml version='1.0'?><title>D</title>", "D",
            {} },
        { "stray less-than", "a < b <title>S</title>", "S", {} },
        { "no title element", "<p>text</p>", std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = scanHTML(c.html);
        EXPECT_EQ(scan.title, c.title);
        ASSERT_EQ(scan.scripts.size(), c.scripts.size());
        for (size_t i = 0; i < c.scripts.size(); ++i) {
            EXPECT_EQ(scan.scripts[i].src, c.scripts[i].src);
            EXPECT_EQ(scan.scripts[i].text, c.scripts[i].text);
            EXPECT_EQ(scan.scripts[i].line, c.scripts[i].line);
        }
    }
}

TEST(HTMLScanner, DecodesEntities)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "&quot;q&quot; &apos;a&#39;", "\"q\" 'a'" },
        { "&nbsp;", "\xC2\xA0" },
        { "&#0; &#xD800; &#1114112;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD" },
        { "&#9999999;", "\xEF\xBF\xBD" },
        { "&#99999999999999999999;", "&#99999999999999999999;" },
        { "& alone, &amp without semicolon", "& alone, &amp without semicolon" },
        { "&#x;&#;", "&#x;&#;" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(decodeEntities(input), expected) << input;
}

TEST(HTMLScanner, CollapsesTitleWhitespace)
{
    EXPECT_EQ(collapseWhitespace("  a \n\t b  "), "a b");
    EXPECT_EQ(collapseWhitespace(" \n "), "");
}

TEST(HTMLScanner, TellsJavaScriptTypes)
{
    const std::pair<std::optional<std::string>, bool> cases[] = {
        { std::nullopt, true },
        { "", true },
        { " text/javascript ", true },
        { "TEXT/JAVASCRIPT", true },
        { "application/javascript", true },
        { "application/x-javascript", true },
        { "module", false },
        { "text/template", false },
        { "application/json", false },
        { "text/javascript; charset=utf-8", false },
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(isJavaScriptType(type), expected) << type.value_or("(absent)");
}

} // namespace
