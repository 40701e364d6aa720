// Keyed coding of what attributed text and images hold: colours, fonts, paragraph styles, images
// and attributed strings carrying them. Hand-made archives stand for files from elsewhere.
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/PropertyList.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace keyeddrawingtest {

// Writes whatever it is given; archived under its own name, then read back as the class whose
// name of the same length replaces it in the bytes.
class KeyedDrawingFakeText final : public rt::Object {
    RT_CLASS_NAMED(KeyedDrawingFakeText, "ZZAttributedString", rt::Object)
public:
    std::vector<std::pair<std::string, rt::Id>> m_entries;
    void encodeWithCoder(NSCoder* coder)
    {
        auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
        for (auto& [key, value] : m_entries)
            archiver->encodeObject(value.get(), key);
    }
};

RT_IMPLEMENT(KeyedDrawingFakeText)
{
    cls.method<&KeyedDrawingFakeText::encodeWithCoder>("encodeWithCoder:");
}

} // namespace keyeddrawingtest

namespace {

using keyeddrawingtest::KeyedDrawingFakeText;

rt::Id keyedDrawingReadAs(const rt::Object* fake, std::string_view className)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(fake);
    EXPECT_TRUE(data);
    if (!data)
        return nullptr;
    std::string bytes(data->bytes().begin(), data->bytes().end());
    std::string fakeName(fake->isa()->instanceSide()->name());
    EXPECT_EQ(fakeName.size(), className.size());
    for (size_t at = bytes.find(fakeName); at != std::string::npos; at = bytes.find(fakeName, at))
        bytes.replace(at, fakeName.size(), className);
    return NSKeyedUnarchiver::unarchiveObjectWithBytes(
        { reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() });
}

rt::Id keyedDrawingRoundTrip(const rt::Object* root)
{
    auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(data);
    return data ? NSKeyedUnarchiver::unarchiveObjectWithData(data.get()) : nullptr;
}

rt::Id keyedDrawingUid(long long index)
{
    return NSDictionary::dictionary({ { nsstr("CF$UID"), NSNumber::numberWithLongLong(index) } });
}

// An archive whose root (UID 1) is a record of `className` with `entries` (the class at UID 2,
// further objects from UID 3 on).
rt::Id keyedDrawingHandMade(
    const char* className, std::vector<NSDictionary::Entry> entries, std::vector<rt::Id> more = {})
{
    entries.emplace_back(nsstr("$class"), keyedDrawingUid(2));
    std::vector<rt::Id> objects { nsstr("$null"), rt::make<NSDictionary>(std::move(entries)),
        NSDictionary::dictionary({ { nsstr("$classname"), nsstr(className) },
            { nsstr("$classes"), NSArray::array({ nsstr(className), nsstr("NSObject") }) } }) };
    for (auto& object : more)
        objects.push_back(object);
    auto plist = NSDictionary::dictionary({
        { nsstr("$archiver"), nsstr("NSKeyedArchiver") },
        { nsstr("$version"), NSNumber::numberWithLongLong(100000) },
        { nsstr("$top"), NSDictionary::dictionary({ { nsstr("root"), keyedDrawingUid(1) } }) },
        { nsstr("$objects"), rt::make<NSArray>(std::move(objects)) },
    });
    auto data
        = NSPropertyListSerialization::dataWithPropertyList(plist.get(), NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(data);
    return data ? NSKeyedUnarchiver::unarchiveObjectWithData(data.get()) : nullptr;
}

rt::Ref<UIImage> keyedDrawingImage(double scale)
{
    EXPECT_TRUE(UIGraphicsBeginImageContextWithOptions({ 3, 2 }, ImageOpacity::Transparent, scale));
    auto* context = UIGraphicsGetCurrentContext();
    context->setFillColor(CGColorCreateGenericRGB(1, 0, 0, 1));
    context->fillRect({ { 0, 0 }, { 2, 1 } });
    context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 0.5));
    context->fillRect({ { 1, 1 }, { 2, 1 } });
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

TEST(KeyedDrawingValues, ColoursComeBackInTheirModel)
{
    auto pattern = UIColor::colorWithPatternImage(keyedDrawingImage(2));
    ASSERT_TRUE(pattern);
    auto dynamic = UIColor::colorWithDynamicProvider([](long style) {
        return style == 2 ? UIColor::whiteColor() : UIColor::colorWithRed(0.1, 0.2, 0.3, 1);
    });
    struct Case {
        const char* name;
        rt::Ref<UIColor> color;
    } cases[] {
        { "rgb", UIColor::colorWithRed(235 / 255.0, 51 / 255.0, 16 / 255.0, 1) },
        { "grey", UIColor::whiteColor() },
        { "extended", UIColor::colorWithRed(1.25, -0.5, 0, 0.25) },
        { "dynamic", dynamic },
    };
    for (const auto& test : cases) {
        auto back = rt::dynamicCast<UIColor>(keyedDrawingRoundTrip(test.color.get()));
        ASSERT_TRUE(back) << test.name;
        EXPECT_EQ(back->CGColor(), test.color->CGColor()) << test.name;
        EXPECT_EQ(back->isDynamic(), test.color->isDynamic()) << test.name;
        EXPECT_EQ(
            back->resolvedColorWithStyle(2)->CGColor(), test.color->resolvedColorWithStyle(2)->CGColor())
            << test.name;
    }
    // White as a grey and white as RGB stay different colours.
    auto rgbWhite = rt::dynamicCast<UIColor>(keyedDrawingRoundTrip(UIColor::colorWithRed(1, 1, 1, 1).get()));
    ASSERT_TRUE(rgbWhite);
    EXPECT_FALSE(rgbWhite->isEqual(UIColor::whiteColor().get()));

    auto patternBack = rt::dynamicCast<UIColor>(keyedDrawingRoundTrip(pattern.get()));
    ASSERT_TRUE(patternBack);
    ASSERT_TRUE(patternBack->CGColor().isPattern());
    EXPECT_EQ(patternBack->CGColor().patternScale, 2);
    EXPECT_EQ(patternBack->CGColor().pattern->width(), pattern->CGColor().pattern->width());
}

TEST(KeyedDrawingValues, FontsComeBackByNameOrAsTheSystemFace)
{
    for (auto font : { UIFont::systemFontOfSize(35), UIFont::boldSystemFontOfSize(16),
             UIFont::italicSystemFontOfSize(9.5), UIFont::monospacedDigitSystemFontOfSize(20, 0) }) {
        auto back = rt::dynamicCast<UIFont>(keyedDrawingRoundTrip(font.get()));
        ASSERT_TRUE(back) << font->describe();
        EXPECT_TRUE(back->isEqual(font.get())) << font->describe();
        EXPECT_EQ(back->features(), font->features());
    }
    // A face this machine lacks is the system face of its weight.
    auto stranger = rt::dynamicCast<UIFont>(keyedDrawingHandMade("UIFont",
        { { nsstr("UIFontName"), nsstr("Helvetica-Neue-Nowhere") },
            { nsstr("UIFontPointSize"), NSNumber::numberWithDouble(20) },
            { nsstr("UIFontBold"), NSNumber::numberWithBool(true) } }));
    ASSERT_TRUE(stranger);
    EXPECT_TRUE(stranger->isEqual(UIFont::boldSystemFontOfSize(20).get()));
    // Sizes that are no size.
    for (double size :
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e9 })
        EXPECT_FALSE(keyedDrawingHandMade("UIFont",
            { { nsstr("UIFontName"), nsstr("DejaVuSans") },
                { nsstr("UIFontPointSize"), NSNumber::numberWithDouble(size) } }))
            << size;
}

TEST(KeyedDrawingValues, UnreadableColoursAndImagesAreNothing)
{
    double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const char* className;
        std::vector<NSDictionary::Entry> entries;
        std::vector<rt::Id> more;
    } cases[] {
        { "red not a number", "UIColor",
            { { nsstr("UIColorComponentCount"), NSNumber::numberWithInt(4) },
                { nsstr("UIRed"), NSNumber::numberWithDouble(nan) },
                { nsstr("UIAlpha"), NSNumber::numberWithDouble(1) } } },
        { "alpha infinite", "UIColor",
            { { nsstr("UIColorComponentCount"), NSNumber::numberWithInt(2) },
                { nsstr("UIAlpha"), NSNumber::numberWithDouble(std::numeric_limits<double>::infinity()) } } },
        { "unknown model", "UIColor", { { nsstr("UIColorComponentCount"), NSNumber::numberWithInt(3) } } },
        { "pattern without image", "UIColor",
            { { nsstr("UIColorComponentCount"), NSNumber::numberWithInt(1) } } },
        { "pattern of a text", "UIColor",
            { { nsstr("UIColorComponentCount"), NSNumber::numberWithInt(1) },
                { nsstr("UIPatternImage"), keyedDrawingUid(3) } },
            { nsstr("not an image") } },
        { "image of no data", "UIImage", {} },
        { "image of other bytes", "UIImage",
            { { nsstr("UIImageData"),
                rt::Id(
                    NSData::dataWithBytes(std::vector<uint8_t> { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a })) } } },
        { "image data of a text", "UIImage", { { nsstr("UIImageData"), keyedDrawingUid(3) } },
            { nsstr("png") } },
        { "line spacing not a number", "NSParagraphStyle",
            { { nsstr("NSLineSpacing"), NSNumber::numberWithDouble(nan) } } },
        { "line spacing past the limit", "NSParagraphStyle",
            { { nsstr("NSLineSpacing"), NSNumber::numberWithDouble(1e7) } } },
    };
    for (auto& test : cases)
        EXPECT_FALSE(keyedDrawingHandMade(test.className, test.entries, test.more)) << test.name;

    // A paragraph style's unknown numbers read as the defaults.
    auto style = rt::dynamicCast<NSParagraphStyle>(keyedDrawingHandMade("NSParagraphStyle",
        { { nsstr("NSAlignment"), NSNumber::numberWithInt(99) },
            { nsstr("NSLineBreakMode"), NSNumber::numberWithInt(-4) },
            { nsstr("NSLineSpacing"), NSNumber::numberWithDouble(-3) } }));
    ASSERT_TRUE(style);
    EXPECT_TRUE(style->isEqual(NSParagraphStyle::defaultParagraphStyle().get()));
}

TEST(KeyedDrawingValues, ImagesTravelAsPNGWithTheirScale)
{
    auto image = keyedDrawingImage(2);
    ASSERT_TRUE(image);
    auto back = rt::dynamicCast<UIImage>(keyedDrawingRoundTrip(image.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), image->size());
    EXPECT_TRUE(back->hasSamePixelsAs(*image));
    // An image without pixels has nothing to write: no archive rather than one that reads as nothing.
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(rt::make<UIImage>().get()));
}

TEST(KeyedDrawingValues, AttributedTextKeepsFontsColoursAndParagraphStyles)
{
    auto style = rt::make<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    style->setAlignment(NSTextAlignmentCenter);
    auto text = rt::make<NSMutableAttributedString>(u"Hi 😀 你好",
        NSDictionary::dictionary({ { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(35) },
            { nsstr(NSParagraphStyleAttributeName), style },
            { nsstr(NSForegroundColorAttributeName), UIColor::whiteColor() } }));
    text->addAttribute(
        nsstr(NSForegroundColorAttributeName), UIColor::colorWithRed(0.1, 0.5, 0.9, 1), { 3, 2 });
    auto back = rt::dynamicCast<NSAttributedString>(keyedDrawingRoundTrip(text.get()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualToAttributedString(text));
    EXPECT_EQ(back->runs().size(), 3u);
    auto backStyle
        = rt::dynamicCast<NSParagraphStyle>(back->attributeAtIndex(NSParagraphStyleAttributeName, 0));
    ASSERT_TRUE(backStyle);
    EXPECT_EQ(backStyle->lineSpacing(), 8);
    EXPECT_EQ(backStyle->alignment(), NSTextAlignmentCenter);

    auto empty
        = rt::dynamicCast<NSAttributedString>(keyedDrawingRoundTrip(rt::make<NSAttributedString>().get()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    // A shadow does not code itself, so text carrying one has no archive.
    auto shadowed = NSAttributedString::attributedString(
        "x", NSDictionary::dictionary({ { nsstr(NSShadowAttributeName), rt::make<NSShadow>() } }));
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(shadowed.get()));
}

TEST(KeyedDrawingValues, AttributedTextRunsMustCoverTheText)
{
    auto attributes = [](size_t count) {
        std::vector<rt::Id> list;
        for (size_t i = 0; i < count; ++i)
            list.push_back(NSDictionary::dictionary(
                { { nsstr("k"), NSNumber::numberWithLongLong(static_cast<long long>(i)) } }));
        return rt::Id(rt::make<NSArray>(std::move(list)));
    };
    auto lengths = [](std::vector<long long> values) {
        std::vector<rt::Id> list;
        for (long long value : values)
            list.push_back(NSNumber::numberWithLongLong(value));
        return rt::Id(rt::make<NSArray>(std::move(list)));
    };
    struct Case {
        const char* name;
        rt::Id attributes;
        rt::Id lengths;
        bool reads;
    } cases[] {
        { "exact", attributes(2), lengths({ 2, 3 }), true },
        { "short", attributes(2), lengths({ 2, 2 }), false },
        { "long", attributes(2), lengths({ 2, 4 }), false },
        { "zero run", attributes(3), lengths({ 2, 0, 3 }), false },
        { "negative run", attributes(2), lengths({ 7, -2 }), false },
        { "huge run", attributes(2), lengths({ 2, std::numeric_limits<long long>::max() }), false },
        { "counts differ", attributes(1), lengths({ 2, 3 }), false },
        { "no runs", nullptr, nullptr, false },
        { "runs of numbers", lengths({ 5 }), lengths({ 5 }), false },
        { "lengths of texts", attributes(1), rt::Id(NSArray::array({ nsstr("5") })), false },
    };
    for (auto& test : cases) {
        auto fake = rt::make<KeyedDrawingFakeText>();
        fake->m_entries = { { "NSString", nsstr("hello") }, { "NSAttributes", test.attributes },
            { "NSAttributeInfo", test.lengths } };
        auto read = rt::dynamicCast<NSAttributedString>(keyedDrawingReadAs(fake.get(), "NSAttributedString"));
        EXPECT_EQ(bool(read), test.reads) << test.name;
        if (read)
            EXPECT_EQ(read->runs().size(), 2u);
    }
    // Attribute names that are no texts are dropped; the run stays.
    auto fake = rt::make<KeyedDrawingFakeText>();
    fake->m_entries = { { "NSString", nsstr("ab") },
        { "NSAttributes",
            rt::Id(NSArray::array({ rt::Id(rt::make<NSDictionary>(std::vector<NSDictionary::Entry> {
                { NSNumber::numberWithInt(1), nsstr("x") }, { nsstr("name"), nsstr("y") } })) })) },
        { "NSAttributeInfo", lengths({ 2 }) } };
    auto read = rt::dynamicCast<NSAttributedString>(keyedDrawingReadAs(fake.get(), "NSAttributedString"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->runs().front().attributes->count(), 1u);
    EXPECT_TRUE(read->attributeAtIndex("name", 1));
}
