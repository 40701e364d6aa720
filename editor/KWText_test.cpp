#include "editor/KWText.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kwtexttest {

// Writes a text's keys with whatever values it is given, under a name as long as "KWText".
class KWTextTestForger final : public rt::Object {
    RT_CLASS_NAMED(KWTextTestForger, "KWFake", rt::Object)
public:
    std::vector<std::pair<std::string, rt::Id>> m_entries;
    void encodeWithCoder(NSCoder* coder)
    {
        auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
        for (auto& [key, value] : m_entries)
            archiver->encodeObject(value.get(), key);
    }
};

} // namespace kwtexttest

RT_IMPLEMENT(kwtexttest::KWTextTestForger)
{
    cls.method<&kwtexttest::KWTextTestForger::encodeWithCoder>("encodeWithCoder:");
}

namespace {

rt::Ref<NSAttributedString> kwTextTestAttributed()
{
    auto style = rt::make<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    return NSAttributedString::attributedStringUTF16(u"Hi 😀\n你好",
        NSDictionary::dictionary({ { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(35) },
            { nsstr(NSParagraphStyleAttributeName), style },
            { nsstr(NSForegroundColorAttributeName), UIColor::whiteColor() } }));
}

rt::Ref<NSDictionary> kwTextTestLayoutData()
{
    return NSDictionary::dictionary({
        { nsstr("KWCGContextDrawTextBackgroundTypeName"), NSNumber::numberWithLongLong(2) },
        { nsstr("KWCGContextDrawTextBackgroundRadiusName"), NSNumber::numberWithDouble(0.18) },
        { nsstr("KWCGContextDrawTextBackgroundColorName"),
            UIColor::colorWithRed(24 / 255.0, 117 / 255.0, 243 / 255.0, 1) },
        { nsstr("KWCGContextDrawTextBackgroundLineUsedRectsName"),
            NSArray::array({ NSValue::valueWithCGRect({ { 5, 8 }, { 120.5, 49 } }),
                NSValue::valueWithCGRect({ { 5, 57 }, { 80, 49 } }) }) },
        { nsstr("KWCGContextDrawTextBackgroundTextContainerSizeName"), NSValue::valueWithCGSize({ 359, 0 }) },
    });
}

rt::Ref<KWText> kwTextTestRead(const rt::Ref<NSData>& data)
{
    return data ? rt::dynamicCast<KWText>(NSKeyedUnarchiver::unarchiveObjectWithData(data.get())) : nullptr;
}

// The archive of the forger, its class name turned into "KWText".
rt::Ref<NSData> kwTextTestForged(std::vector<std::pair<std::string, rt::Id>> entries)
{
    auto forger = rt::make<kwtexttest::KWTextTestForger>();
    forger->m_entries = std::move(entries);
    auto data = NSKeyedArchiver::archivedDataWithRootObject(forger.get());
    EXPECT_TRUE(data);
    std::vector<uint8_t> bytes(data->bytes().begin(), data->bytes().end());
    const std::string from = "KWFake", to = "KWText";
    for (size_t i = 0; i + from.size() <= bytes.size(); ++i)
        if (std::equal(from.begin(), from.end(), bytes.begin() + static_cast<long>(i)))
            std::copy(to.begin(), to.end(), bytes.begin() + static_cast<long>(i));
    return NSData::dataWithBytes(bytes);
}

} // namespace

TEST(KWTextCoding, RoundTripKeepsTextLayoutDataAndRectangle)
{
    struct Case {
        const char* name;
        rt::Ref<KWText> text;
    } cases[] {
        { "full",
            rt::make<KWText>(
                kwTextTestAttributed(), kwTextTestLayoutData(), CGRect { { 0, 0 }, { 130.5, 106 } }) },
        { "fresh", rt::make<KWText>() },
        { "no background", rt::make<KWText>(kwTextTestAttributed(), nullptr, CGRect { { 0, 0 }, { 1, 2 } }) },
        { "empty text",
            rt::make<KWText>(rt::make<NSAttributedString>(), kwTextTestLayoutData(), CGRectNull) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto back = kwTextTestRead(NSKeyedArchiver::archivedDataWithRootObject(test.text.get()));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(test.text.get()));
        EXPECT_EQ(CGRectIsNull(back->usedRect()), CGRectIsNull(test.text->usedRect()));
    }
    EXPECT_TRUE(CGRectIsNull(rt::make<KWText>()->usedRect()));
    EXPECT_TRUE(rt::send<bool>(rt::Id(KWText::staticClass()), rt::sel("supportsSecureCoding")));
}

TEST(KWTextCoding, ValuesOfTheWrongKindReadAsNone)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, rt::Id>> entries;
        bool hasText;
        bool hasData;
        bool nullRect;
    } cases[] {
        { "numbers everywhere",
            { { "attributedText", NSNumber::numberWithInt(3) }, { "layoutData", NSNumber::numberWithInt(4) },
                { "usedRect", NSNumber::numberWithInt(5) } },
            false, false, true },
        { "text as plain string", { { "attributedText", nsstr("plain") } }, false, false, true },
        // An unreadable rectangle text reads as the zero rectangle, as on the platform.
        { "rectangle past doubles", { { "usedRect", nsstr("{{1e999, 1}, {2, 2}}") } }, false, false, false },
        { "rectangle", { { "usedRect", nsstr("{{1, 2}, {3, 4}}") } }, false, false, false },
        { "array for data", { { "layoutData", NSArray::array({ nsstr("x") }) } }, false, false, true },
        // What a damaged reference looks like: each field pointing at the other's object.
        { "fields swapped",
            { { "attributedText", kwTextTestLayoutData() }, { "layoutData", kwTextTestAttributed() },
                { "usedRect", kwTextTestLayoutData() } },
            false, false, true },
        { "all good",
            { { "attributedText", kwTextTestAttributed() }, { "layoutData", kwTextTestLayoutData() } }, true,
            true, true },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto text = kwTextTestRead(kwTextTestForged(test.entries));
        ASSERT_TRUE(text);
        EXPECT_EQ(bool(text->attributedText()), test.hasText);
        EXPECT_EQ(bool(text->layoutData()), test.hasData);
        EXPECT_EQ(CGRectIsNull(text->usedRect()), test.nullRect);
        if (!test.nullRect)
            EXPECT_TRUE(
                std::isfinite(text->usedRect().origin.x) && std::isfinite(text->usedRect().size.width));
    }
}

// A text is drawn on the main thread: one longer than any the bar makes reads as none, however it
// is made up (lines took the layout longest).
TEST(KWTextCoding, TextsPastTheLengthBoundReadAsNone)
{
    const size_t most = KWText::kMaximumArchivedLength;
    struct Case {
        const char* name;
        std::u16string text;
        bool kept;
    } cases[] {
        { "at the bound", std::u16string(most, u'a'), true },
        { "one past", std::u16string(most + 1, u'a'), false },
        { "lines at the bound", std::u16string(most, u'\n'), true },
        { "many lines", std::u16string(30'000, u'\n'), false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto text = rt::make<KWText>(
            NSAttributedString::attributedStringUTF16(test.text,
                NSDictionary::dictionary({ { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(35) } })),
            kwTextTestLayoutData(), CGRect { { 0, 0 }, { 10, 10 } });
        auto back = kwTextTestRead(NSKeyedArchiver::archivedDataWithRootObject(text.get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(bool(back->attributedText()), test.kept);
        if (test.kept) {
            EXPECT_TRUE(back->isEqual(text.get()));
        }
        // The rest of the text reads as it was written.
        EXPECT_TRUE(back->layoutData());
        EXPECT_FALSE(CGRectIsNull(back->usedRect()));
    }
}

TEST(KWTextCoding, DamagedArchivesReadAsATextOrNothing)
{
    auto full
        = rt::make<KWText>(kwTextTestAttributed(), kwTextTestLayoutData(), CGRect { { 0, 0 }, { 130, 106 } });
    auto data = NSKeyedArchiver::archivedDataWithRootObject(full.get());
    ASSERT_TRUE(data);
    std::vector<uint8_t> bytes(data->bytes().begin(), data->bytes().end());
    // Every byte changed in turn, and every cut: each reads as a text or as nothing, never a crash
    // (what a damaged reference to an object of the wrong kind reads as is the table above).
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0x5A;
        NSKeyedUnarchiver::unarchiveObjectWithBytes(damaged);
        NSKeyedUnarchiver::unarchiveObjectWithBytes({ bytes.data(), i });
    }
}
