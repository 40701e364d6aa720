#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/PageAnswer.h"
#include "plugins/services/PGXHRTextDecoder.h"

#include <gtest/gtest.h>

namespace {

// The state after each chunk: "text" when the body so far decodes to that text, "-" when it does not.
std::vector<std::string> decodeInChunks(PGXHRTextEncoding encoding, const std::vector<std::string>& chunks)
{
    PGXHRTextDecoder decoder;
    decoder.start(encoding);
    std::string text;
    std::vector<std::string> states;
    for (auto& chunk : chunks) {
        auto piece = decoder.update(chunk);
        text.append(piece.first).append(piece.second);
        states.push_back(decoder.decodes() ? text : "-");
    }
    return states;
}

TEST(PGXHRTextDecoder, TheTextIsAlwaysWhatTheWholeBodySoFarDecodesTo)
{
    struct Case {
        const char* name;
        PGXHRTextEncoding encoding;
        std::vector<std::string> chunks;
        std::vector<std::string> states;
    } cases[] = {
        { "ascii", PGXHRTextEncoding::UTF8, { "hello ", "world, this is longer than eight" },
            { "hello ", "hello world, this is longer than eight" } },
        { "a character cut between chunks", PGXHRTextEncoding::UTF8, { "a\xE4", "\xB8", "\xAD!" },
            { "-", "-", "a\xE4\xB8\xAD!" } },
        { "four bytes", PGXHRTextEncoding::UTF8, { "\xF0\x9F", "\x98\x80" }, { "-", "\xF0\x9F\x98\x80" } },
        { "four bytes one at a time, then more", PGXHRTextEncoding::UTF8,
            { "\xF0", "\x9F", "\x98", "\x80 and longer text after it \xC3\xA9", "" },
            { "-", "-", "-", "\xF0\x9F\x98\x80 and longer text after it \xC3\xA9",
                "\xF0\x9F\x98\x80 and longer text after it \xC3\xA9" } },
        { "a cut character that goes on wrong", PGXHRTextEncoding::UTF8, { "ab\xE4", "A", "ok" },
            { "-", "-", "-" } },
        { "a bad byte after a long ASCII run", PGXHRTextEncoding::UTF8, { "0123456789abcdef\x80" }, { "-" } },
        { "a bad byte stays bad", PGXHRTextEncoding::UTF8, { "ok", "\xFF", "more" }, { "ok", "-", "-" } },
        { "overlong form", PGXHRTextEncoding::UTF8, { "\xC0\xAF" }, { "-" } },
        { "surrogate", PGXHRTextEncoding::UTF8, { "\xED\xA0\x80" }, { "-" } },
        { "above U+10FFFF", PGXHRTextEncoding::UTF8, { "\xF4\x90\x80\x80" }, { "-" } },
        { "GBK", PGXHRTextEncoding::GB18030, { "\xD6\xD0\xCE\xC4" }, { "\xE4\xB8\xAD\xE6\x96\x87" } },
        { "GBK cut between chunks", PGXHRTextEncoding::GB18030, { "a\xD6", "\xD0" },
            { "-", "a\xE4\xB8\xAD" } },
        { "GB18030 four bytes", PGXHRTextEncoding::GB18030, { "\x81\x30\x81\x30" }, { "\xC2\x80" } },
        { "GB18030 four bytes cut twice", PGXHRTextEncoding::GB18030,
            { "\x81", "\x30\x81",
                "\x30"
                "b" },
            { "-", "-",
                "\xC2\x80"
                "b" } },
        { "GBK bad byte", PGXHRTextEncoding::GB18030, { "\xFF\xFF" }, { "-" } },
    };
    for (auto& c : cases)
        EXPECT_EQ(decodeInChunks(c.encoding, c.chunks), c.states) << c.name;
}

TEST(PGXHRTextDecoder, StartingOverForgetsTheEarlierBody)
{
    PGXHRTextDecoder decoder;
    decoder.start(PGXHRTextEncoding::UTF8);
    decoder.update("\xE4");
    decoder.update("\xFF");
    EXPECT_TRUE(decoder.broken());
    decoder.start(PGXHRTextEncoding::UTF8);
    auto text = decoder.update("fine");
    EXPECT_TRUE(decoder.decodes());
    EXPECT_EQ(std::string(text.first) + std::string(text.second), "fine");
}

TEST(PGXHRTextDecoder, JSONTextIsEscapedAsThePlatformWriterEscapesIt)
{
    // Whole words of plain text are passed over at once: escapes land at every place in a word.
    using namespace std::string_literals;
    std::string texts[] = {
        "quote \" backslash \\ slash / controls \b\f\n\r\t\x01\x1F del \x7F \xE4\xB8\xAD \xF0\x9F\x98\x80"s,
        "plain text longer than a word with nothing to escape, ~ and \x7F and \xC3\xA9 too"s,
        "0123456\"0123456\\01234567\n012345678\x1F"s,
        "#[] !][\x1F\x00\"\\"s,
    };
    for (auto& text : texts) {
        std::string escaped = "\"";
        appendJSONStringBody(escaped, text);
        escaped += "\"";
        auto written = NSJSONSerialization::dataWithJSONObject(nsstr(text).get(),
            NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(escaped, written.value()) << text;
    }
}

} // namespace
