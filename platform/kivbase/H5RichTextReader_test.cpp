#include "platform/base/NSNumber.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/H5RichTextReader.h"

#include <gtest/gtest.h>

namespace {

std::string plainOf(const char* html)
{
    return H5RichTextReader::attributedString(nsstr(html).get(), nullptr)->string()->utf8();
}

TEST(H5RichTextReader, TextOfMarkup)
{
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "<b>a</b><i>b</i><u>c</u>", "abc" },
        { "one<br>two<br/>three", "one\ntwo\nthree" },
        { "<p>first</p><p>second</p>", "first\nsecond\n" },
        { "&lt;b&gt; &amp; &quot;q&quot; &#65;&#x42; &unknown; & alone", "<b> & \"q\" AB &unknown; & alone" },
        { "&#xD800; &#0; &#1114112;", "&#xD800; &#0; &#1114112;" },
        { "</b>closed first<b>never closed", "closed firstnever closed" },
        { "<script>x</script><!-- c -->y", "xy" },
        { "cut <b", "cut <b" },
        { "<font color=red size=7>big</font>", "big" },
    };
    for (auto& c : cases)
        EXPECT_EQ(plainOf(c.html), c.text) << c.html;
}

TEST(H5RichTextReader, AttributesAndDefaults)
{
    auto style = NSDictionary::dictionary({ { nsstr("fontSize"), NSNumber::numberWithInt(20) },
        { nsstr("color"), nsstr("#000000") }, { nsstr("align"), nsstr("center") } });
    auto text = H5RichTextReader::attributedString(
        nsstr("a<b>b</b><font size='3' color='#ff0000'>c</font><span style='font-size: 9px; "
              "text-decoration: underline'>d</span><u><s>e</s></u>")
            .get(),
        style.get());
    ASSERT_EQ(text->string()->utf8(), "abcde");
    auto font
        = [&](size_t at) { return rt::dynamicCast<UIFont>(text->attributeAtIndex(NSFontAttributeName, at)); };
    EXPECT_EQ(font(0)->pointSize(), 20);
    EXPECT_EQ(font(2)->pointSize(), 16);
    EXPECT_EQ(font(3)->pointSize(), 9);
    EXPECT_TRUE(text->attributeAtIndex(NSUnderlineStyleAttributeName, 3));
    EXPECT_TRUE(text->attributeAtIndex(NSUnderlineStyleAttributeName, 4));
    EXPECT_TRUE(text->attributeAtIndex(NSStrikethroughStyleAttributeName, 4));
    EXPECT_FALSE(text->attributeAtIndex(NSUnderlineStyleAttributeName, 0));
    auto red = rt::dynamicCast<UIColor>(text->attributeAtIndex(NSForegroundColorAttributeName, 2));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->CGColor().rgba()[0], 1);
    EXPECT_EQ(red->CGColor().rgba()[1], 0);
    EXPECT_TRUE(text->attributeAtIndex(NSParagraphStyleAttributeName, 0));
}

TEST(H5RichTextReader, DeepNestingIsCut)
{
    std::string html;
    for (int i = 0; i < 10000; ++i)
        html += "<b>";
    html += "deep";
    EXPECT_EQ(plainOf(html.c_str()), "deep");
    EXPECT_EQ(H5RichTextReader::attributedString(nullptr, nullptr)->length(), 0u);
}

} // namespace
