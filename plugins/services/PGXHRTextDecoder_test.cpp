#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSString.h"
#include "plugins/services/PGXHRTextDecoder.h"

#include <gtest/gtest.h>

namespace {

// The state after each chunk: "text" when the body so far decodes to that text, "-" when it does not.
std::vector<std::string> decodeInChunks(PGXHRTextEncoding encoding, const std::vector<std::string>& chunks)
{
    PGXHRTextDecoder decoder;
    decoder.start(encoding);
    std::string body;
    std::vector<std::string> states;
    for (auto& chunk : chunks) {
        body += chunk;
        decoder.update(body);
        states.push_back(decoder.decodes() ? std::string(decoder.text(body)) : "-");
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
        { "a bad byte stays bad", PGXHRTextEncoding::UTF8, { "ok", "\xFF", "more" }, { "ok", "-", "-" } },
        { "overlong form", PGXHRTextEncoding::UTF8, { "\xC0\xAF" }, { "-" } },
        { "surrogate", PGXHRTextEncoding::UTF8, { "\xED\xA0\x80" }, { "-" } },
        { "above U+10FFFF", PGXHRTextEncoding::UTF8, { "\xF4\x90\x80\x80" }, { "-" } },
        { "GBK", PGXHRTextEncoding::GB18030, { "\xD6\xD0\xCE\xC4" }, { "\xE4\xB8\xAD\xE6\x96\x87" } },
        { "GBK cut between chunks", PGXHRTextEncoding::GB18030, { "a\xD6", "\xD0" },
            { "-", "a\xE4\xB8\xAD" } },
        { "GB18030 four bytes", PGXHRTextEncoding::GB18030, { "\x81\x30\x81\x30" }, { "\xC2\x80" } },
        { "GBK bad byte", PGXHRTextEncoding::GB18030, { "\xFF\xFF" }, { "-" } },
    };
    for (auto& c : cases)
        EXPECT_EQ(decodeInChunks(c.encoding, c.chunks), c.states) << c.name;
}

TEST(PGXHRTextDecoder, StartingOverForgetsTheEarlierBody)
{
    PGXHRTextDecoder decoder;
    decoder.start(PGXHRTextEncoding::UTF8);
    decoder.update("\xFF");
    decoder.start(PGXHRTextEncoding::UTF8);
    decoder.update("fine");
    EXPECT_TRUE(decoder.decodes());
    EXPECT_EQ(decoder.text("fine"), "fine");
}

TEST(PGXHRTextDecoder, JSONTextIsEscapedAsThePlatformWriterEscapesIt)
{
    std::string text
        = "quote \" backslash \\ slash / controls \b\f\n\r\t\x01\x1F del \x7F \xE4\xB8\xAD \xF0\x9F\x98\x80";
    std::string escaped = "\"";
    appendJSONStringBody(escaped, text);
    escaped += "\"";
    auto written = NSJSONSerialization::dataWithJSONObject(nsstr(text).get(),
        NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(escaped, written.value());
}

} // namespace
