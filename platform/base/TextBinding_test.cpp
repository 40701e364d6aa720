// Members taking or answering texts bind as they are; callers see NSString in and out.
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class Texts final : public rt::Object {
    RT_CLASS(Texts, rt::Object)
public:
    std::string shout(const std::string& text) const { return text + "!"; }
    size_t bytesIn(std::string_view text) const { return text.size(); }
    size_t unitsIn(std::u16string text) const { return text.size(); }
    std::u16string reversed(const std::u16string& text) const { return { text.rbegin(), text.rend() }; }
    std::optional<std::string> nonEmpty(std::string text) const
    {
        if (text.empty())
            return std::nullopt;
        return text;
    }
    bool absent(const std::optional<std::string>& text) const { return !text; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& name() const { return m_name; }

private:
    std::string m_name { "initial" };
};

RT_IMPLEMENT(Texts)
{
    cls.method<&Texts::shout>("shout:")
        .method<&Texts::bytesIn>("bytesIn:")
        .method<&Texts::unitsIn>("unitsIn:")
        .method<&Texts::reversed>("reversed:")
        .method<&Texts::nonEmpty>("nonEmpty:")
        .method<&Texts::absent>("absent:");
    cls.property<&Texts::name, &Texts::setName>("name", rt::Ownership::Copy);
}

std::string textOf(const rt::Ref<NSString>& text)
{
    return text ? text->utf8() : "<nil>";
}

struct Case {
    const char* selector;
    const char* types;
    std::function<void(const rt::Ref<Texts>&)> check;
};

TEST(TextBinding, TextsConvertAtTheBoundary)
{
    const Case cases[] = {
        { "shout:", "@\"NSString\"@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                EXPECT_EQ(textOf(rt::send<rt::Ref<NSString>>(t, rt::sel("shout:"), nsstr("h\xC3\xA9"))),
                    "h\xC3\xA9!");
                // Nothing and a non-text both read as the empty text.
                EXPECT_EQ(
                    textOf(rt::send<rt::Ref<NSString>>(t, rt::sel("shout:"), rt::Ref<NSString>())), "!");
                EXPECT_EQ(textOf(rt::send<rt::Ref<NSString>>(
                              t, rt::sel("shout:"), rt::Id(NSNumber::numberWithInt(3)))),
                    "!");
            } },
        { "bytesIn:", "Q@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                EXPECT_EQ(rt::send<unsigned long>(t, rt::sel("bytesIn:"), nsstr("a\xC3\xA9")), 3u);
                EXPECT_EQ(rt::send<unsigned long>(t, rt::sel("bytesIn:"), rt::Ref<NSString>()), 0u);
            } },
        { "unitsIn:", "Q@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                // One unit for a BMP character, two for one outside it.
                EXPECT_EQ(rt::send<unsigned long>(t, rt::sel("unitsIn:"), nsstr("a\xF0\x9F\x98\x80")), 3u);
            } },
        { "reversed:", "@\"NSString\"@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                auto out
                    = rt::send<rt::Ref<NSString>>(t, rt::sel("reversed:"), NSString::stringWithUTF16(u"abc"));
                ASSERT_TRUE(out);
                EXPECT_EQ(out->utf16(), u"cba");
            } },
        { "nonEmpty:", "@\"NSString\"@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                EXPECT_EQ(textOf(rt::send<rt::Ref<NSString>>(t, rt::sel("nonEmpty:"), nsstr("x"))), "x");
                EXPECT_EQ(rt::send<rt::Ref<NSString>>(t, rt::sel("nonEmpty:"), nsstr("")), nullptr);
                // Answers read as C++ texts release the text that carried them (the leak checker
                // of the sanitizer builds watches this).
                EXPECT_EQ(rt::send<std::optional<std::string>>(t, rt::sel("nonEmpty:"), nsstr("x")), "x");
                EXPECT_EQ(
                    rt::send<std::optional<std::string>>(t, rt::sel("nonEmpty:"), nsstr("")), std::nullopt);
                EXPECT_EQ(rt::send<std::string>(t, rt::sel("nonEmpty:"), nsstr("y")), "y");
            } },
        { "absent:", "B@:@\"NSString\"",
            [](const rt::Ref<Texts>& t) {
                EXPECT_TRUE(rt::send<bool>(t, rt::sel("absent:"), rt::Ref<NSString>()));
                // The empty text is a text, not nothing.
                EXPECT_FALSE(rt::send<bool>(t, rt::sel("absent:"), nsstr("")));
            } },
        { "name", "@\"NSString\"@:",
            [](const rt::Ref<Texts>& t) {
                EXPECT_EQ(textOf(rt::send<rt::Ref<NSString>>(t, rt::sel("name"))), "initial");
                rt::send(t, rt::sel("setName:"), nsstr("next"));
                EXPECT_EQ(t->name(), "next");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        auto texts = rt::make<Texts>();
        auto signature = rt::methodSignatureFor(texts.get(), rt::sel(c.selector));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->types(), c.types);
        c.check(texts);
    }
    EXPECT_EQ(Texts::staticClass()->property("name")->attributes(), "T@\"NSString\",C,N,V_name");
}

// Members taking or answering lists of objects are seen with NSArray in and out.
class Lists final : public rt::Object {
    RT_CLASS(Lists, rt::Object)
public:
    std::vector<rt::Ref<NSString>> texts(const std::vector<rt::Ref<NSString>>& list) const { return list; }
    bool absent(const std::optional<std::vector<rt::Ref<NSString>>>& list) const { return !list; }
    std::optional<std::vector<rt::Ref<NSString>>> kept() const { return m_kept; }
    void setKept(std::optional<std::vector<rt::Ref<NSString>>> list) { m_kept = std::move(list); }

private:
    std::optional<std::vector<rt::Ref<NSString>>> m_kept;
};

RT_IMPLEMENT(Lists)
{
    cls.method<&Lists::texts>("texts:").method<&Lists::absent>("absent:");
    cls.property<&Lists::kept, &Lists::setKept>("kept", rt::Ownership::Strong);
}

std::string joined(const rt::Id& list)
{
    auto* array = dynamic_cast<NSArray*>(list.get());
    if (!array)
        return "<not a list>";
    std::string out;
    for (auto& item : *array)
        out += textOf(rt::dynamicCast<NSString>(item)) + ";";
    return out;
}

TEST(TextBinding, ListsConvertAtTheBoundary)
{
    auto lists = rt::make<Lists>();
    EXPECT_EQ(rt::methodSignatureFor(lists.get(), rt::sel("texts:"))->types(), "@\"NSArray\"@:@\"NSArray\"");
    auto mixed = NSArray::array({ nsstr("a"), NSNumber::numberWithInt(1), nsstr("b") });
    // Elements of another class are left out; the answer is a new array.
    auto answered = rt::send<rt::Id>(lists, rt::sel("texts:"), mixed);
    EXPECT_EQ(joined(answered), "a;b;");
    EXPECT_NE(answered.get(), mixed.get());
    // Nil and a non-array read as no list.
    EXPECT_EQ(joined(rt::send<rt::Id>(lists, rt::sel("texts:"), rt::Id())), "");
    EXPECT_EQ(joined(rt::send<rt::Id>(lists, rt::sel("texts:"), rt::Id(nsstr("x")))), "");
    // A C++ caller may read the answer as a list (the answered array is released once read).
    auto read = rt::send<std::vector<rt::Ref<NSString>>>(lists, rt::sel("texts:"), mixed);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->utf8(), "b");
    // An optional list: nil and a non-array are nothing, an empty array is an empty list.
    EXPECT_TRUE(rt::send<bool>(lists, rt::sel("absent:"), rt::Id()));
    EXPECT_TRUE(rt::send<bool>(lists, rt::sel("absent:"), rt::Id(nsstr("x"))));
    EXPECT_FALSE(rt::send<bool>(lists, rt::sel("absent:"), NSArray::array({})));
    EXPECT_EQ(rt::send<rt::Id>(lists, rt::sel("kept")), nullptr);
    rt::send(lists, rt::sel("setKept:"), mixed);
    EXPECT_EQ(joined(rt::send<rt::Id>(lists, rt::sel("kept"))), "a;b;");
    EXPECT_EQ(Lists::staticClass()->property("kept")->attributes(), "T@\"NSArray\",&,N,V_kept");
}

// Categories on classes declared elsewhere: the receiver converts as an argument of its type would.
std::string exclaimed(std::string_view self)
{
    return std::string(self) + "!";
}
size_t byteCount(std::span<const uint8_t> self, std::string_view suffix)
{
    return self.size() + suffix.size();
}
std::span<const uint8_t> echoBytes(std::span<const uint8_t> bytes)
{
    return bytes;
}
long answer()
{
    return 42;
}

TEST(TextBinding, CategoriesConvertTheirReceiver)
{
    ASSERT_TRUE(rt::addFunction<&exclaimed>(NSString::staticClass(), "testExclaimed"));
    ASSERT_TRUE(rt::addFunction<&byteCount>(NSData::staticClass(), "testByteCountWith:"));
    ASSERT_TRUE(rt::addClassFunction<&echoBytes>(NSData::staticClass(), "testEcho:"));
    ASSERT_TRUE(rt::addClassFunction<&answer>(NSData::staticClass(), "testAnswer"));
    // A second category method of the same name is refused, as the class side's own would be.
    EXPECT_FALSE(rt::addClassFunction<&answer>(NSData::staticClass(), "testAnswer"));

    EXPECT_EQ(textOf(rt::send<rt::Ref<NSString>>(nsstr("hi"), rt::sel("testExclaimed"))), "hi!");
    auto data = NSData::dataWithText("abc");
    EXPECT_EQ(rt::send<unsigned long>(data, rt::sel("testByteCountWith:"), nsstr("de")), 5u);
    auto echoed
        = rt::send<rt::Ref<NSData>>(rt::Id(NSData::staticClass()), rt::sel("testEcho:"), rt::Id(data));
    ASSERT_TRUE(echoed);
    EXPECT_NE(echoed.get(), data.get());
    EXPECT_EQ(echoed->view(), "abc");
    // Nil reads as no bytes.
    auto empty = rt::send<rt::Ref<NSData>>(rt::Id(NSData::staticClass()), rt::sel("testEcho:"), rt::Id());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_EQ(rt::send<long>(rt::Id(NSData::staticClass()), rt::sel("testAnswer")), 42);
}

} // namespace
