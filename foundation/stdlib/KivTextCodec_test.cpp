// The JavaScriptCore-facing codecs in a real context: a script hands its buffers and typed arrays
// over in the runtime core's wrappers and gets text back; the encoder's Uint8Array shares its
// memory with the native array, so a script's write is seen natively.
#include "foundation/stdlib/TextDecoder.h"
#include "foundation/stdlib/TextEncoder.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/WXSDKManager.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

class KivTextCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        WXSDKManager::reset();
        JZKivBridge::setText(JZKivText::AppId, "codecs");
        auto manager = WXSDKManager::jz_bridgeMgrForAppID(nsstr("codecs"));
        manager->setTopInstance(rt::make<WXSDKInstance>(rt::make<WXJSCoreBridge>(m_context)));
        for (const char* name :
            { "KivTextDecoder", "KivTextEncoder", "ArrayBufferWrapper", "TypedArrayWrapper" })
            m_context->setObjectForKeyedSubscript(rt::classFromString(name), nsstr(name).get());
    }
    void TearDown() override
    {
        // A wrapper made by a script holds its buffer's value, and that value its context, until the
        // collector frees the wrapper's script object.
        m_context->setException(nullptr);
        m_context->evaluateScript(nsstr("bytes = undefined; encoded = undefined; shared = undefined").get());
        m_context->context().garbageCollect();
        WXSDKManager::reset();
        JZKivBridge::reset();
    }
    std::string run(const char* script)
    {
        m_context->setException(nullptr);
        auto value = m_context->evaluateScript(nsstr(script).get());
        if (auto failure = m_context->exception())
            return "threw " + failure->describe();
        auto text = value->toString();
        return text ? text->utf8() : "";
    }

    rt::Ref<JSContext> m_context = rt::make<JSContext>();
};

TEST_F(KivTextCodec, ScriptsDecodeTheirBuffers)
{
    run("var bytes = new Uint8Array([0x61, 0xE4, 0xB8, 0xAD, 0xD6, 0xD0, 0x62]);");
    const std::pair<const char*, const char*> cases[] = {
        { "KivTextDecoder.decode(new ArrayBufferWrapper(bytes.buffer.slice(0, 4)))", "a中" },
        { "KivTextDecoder.decode(new ArrayBufferWrapper(bytes.buffer.slice(4, 6)), 'GBK')", "中" },
        { "KivTextDecoder.decode(new ArrayBufferWrapper(bytes.buffer), 'Latin1')",
            "iOS 暂不支持文本编码格式：latin1" },
        // Exactly the viewed bytes, not the buffer behind them.
        { "KivTextDecoder.decodeTypedArray(new TypedArrayWrapper(bytes.subarray(1, 4)), 'utf-8')", "中" },
        { "KivTextDecoder.decodeTypedArray(new TypedArrayWrapper(bytes.subarray(4, 6)), 'gb2312')", "中" },
        // A value of the wrong kind gives the empty text.
        { "KivTextDecoder.decode(new ArrayBufferWrapper(bytes)) === ''", "true" },
        { "KivTextDecoder.decodeTypedArray(new TypedArrayWrapper(bytes.buffer)) === ''", "true" },
        { "KivTextDecoder.decode(new ArrayBufferWrapper('text')) === ''", "true" },
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(run(script), expected) << script;
}

TEST_F(KivTextCodec, EncoderSharesItsMemoryWithTheScript)
{
    EXPECT_EQ(run("var encoded = KivTextEncoder.encode('中a'); encoded instanceof Uint8Array"), "true");
    EXPECT_EQ(run("Array.from(encoded).join(',')"), "228,184,173,97");
    EXPECT_EQ(run("KivTextEncoder.encoding()"), "utf-8");
    EXPECT_EQ(run("KivTextEncoder.setEncoding('gbk'); KivTextEncoder.encoding()"), "gbk");
    EXPECT_EQ(KivTextEncoderImpl::encoding(), u"gbk");
    EXPECT_EQ(
        run("Array.from(KivTextEncoder.encode('中')).join(',')"), "228,184,173"); // UTF-8 whatever the label
    KivTextEncoderImpl::setEncoding(u"utf-8");
    EXPECT_EQ(run("KivTextEncoder.encode() === undefined"), "true");

    // A script's write lands in the native array's memory.
    auto encoded = KivTextEncoderImpl::encode(String(u"xyz"));
    ASSERT_TRUE(encoded);
    auto* value = encoded.get();
    m_context->setObjectForKeyedSubscript(value, nsstr("shared").get());
    EXPECT_EQ(run("shared[0] = 0x41; shared.length"), "3");
    auto bytes = encoded->value().typedArrayBytes();
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 'A');
}

} // namespace
