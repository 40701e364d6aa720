// Script buffers across the bridge: a script wraps its ArrayBuffer in ArrayBufferWrapper, the
// converted argument shares its bytes both ways and stays valid after the script lets go of it;
// a model's typed array reaches the page as a Uint8Array of the page's context.
#include "foundation/core/ModelSamples_test.h"

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/core/JZZYLProxy.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/Invocation.h"

#include <gtest/gtest.h>

using namespace samples;
using namespace zyl;

namespace {

class BufferSink final : public rt::Object {
    RT_CLASS(BufferSink, rt::Object)
public:
    void take(rt::Ref<ArrayBuffer> buffer) { m_buffer = std::move(buffer); }
    void takeModel(rt::Ref<SampleModel> model) { m_model = std::move(model); }
    rt::Ref<ArrayBuffer> m_buffer;
    rt::Ref<SampleModel> m_model;
};
RT_IMPLEMENT(BufferSink)
{
    cls.method<&BufferSink::take>("take:").method<&BufferSink::takeModel>("takeModel:");
}

std::string run(JSContext& context, std::string_view script)
{
    auto value = context.evaluateScript(nsstr(script).get());
    if (auto failure = context.exception()) {
        context.setException(nullptr);
        return "threw " + failure->describe();
    }
    auto text = value->toString();
    return text ? text->utf8() : "";
}

class ScriptBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_context = rt::make<JSContext>();
        m_context->setObjectForKeyedSubscript(
            ArrayBufferWrapper::staticClass(), nsstr("ArrayBufferWrapper").get());
        m_context->setObjectForKeyedSubscript(
            TypedArrayWrapper::staticClass(), nsstr("TypedArrayWrapper").get());
    }
    // A wrapper holds its script buffer, and through it the context: the script must let go of
    // every wrapper (here: every global) before the context can go.
    void TearDown() override
    {
        run(*m_context,
            "Object.keys(globalThis).forEach(k => { try { globalThis[k] = undefined; } catch (e) {} })");
        m_context->context().garbageCollect();
        run(*m_context, "0");
        m_context = nullptr;
    }
    rt::Id record(std::string_view script)
    {
        return m_context->evaluateScript(nsstr(script).get())->toObject();
    }

    rt::Ref<JSContext> m_context;
};

TEST_F(ScriptBuffers, AWrappedBufferIsSharedBothWaysAndOutlivesTheScriptsHold)
{
    EXPECT_EQ(run(*m_context,
                  "var buf = new ArrayBuffer(8); new Uint8Array(buf).set([1, 2, 3]);"
                  "var w = new ArrayBufferWrapper(buf); (w.buffer === buf) + ' ' + (w instanceof "
                  "ArrayBufferWrapper)"),
        "true true");
    rt::Id argument = record("({ __type__: 'ArrayBuffer', value: w })");
    auto sink = rt::make<BufferSink>();
    auto invocation = JZZYLProxy::invocationWithTarget(
        sink, rt::sel("take:"), NSArray::array({ argument }).get(), nullptr, false, false, nullptr);
    ASSERT_TRUE(invocation);
    invocation->invoke();
    auto buffer = sink->m_buffer;
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->length(), 8);
    EXPECT_EQ(buffer->buffer()[2], 3);
    buffer->buffer()[0] = 9;
    EXPECT_EQ(run(*m_context, "new Uint8Array(buf)[0]"), "9");
    EXPECT_EQ(run(*m_context, "new Uint8Array(buf)[7] = 42"), "42");
    EXPECT_EQ(buffer->buffer()[7], 42);

    // The script lets go of everything; the native buffer still reads its bytes.
    argument = nullptr;
    invocation = nullptr;
    run(*m_context, "buf = undefined; w = undefined;");
    m_context->context().garbageCollect();
    run(*m_context, "0");
    EXPECT_EQ(buffer->buffer()[0], 9);
    EXPECT_EQ(buffer->buffer()[7], 42);
    buffer->buffer()[1] = 5;
    EXPECT_EQ(buffer->buffer()[1], 5);
}

TEST_F(ScriptBuffers, RecordsAnywhereInsideAModelArgumentWithNested)
{
    run(*m_context,
        "var buf = new ArrayBuffer(4); new Uint8Array(buf)[3] = 7;"
        "var arg = { map: { deep: { __type__: 'ArrayBuffer', value: new ArrayBufferWrapper(buf) } },"
        "            list: [{ __type__: 'ArrayBuffer', value: new ArrayBufferWrapper(buf) }] };");
    rt::Id argument = record("arg");
    auto descriptor
        = NSArray::array({ NSDictionary::dictionary({ { nsstr("type"), nsstr("SampleModel") } }) });
    for (bool nested : { false, true }) {
        auto sink = rt::make<BufferSink>();
        auto invocation = JZZYLProxy::invocationWithTarget(sink, rt::sel("takeModel:"),
            NSArray::array({ argument }).get(), descriptor.get(), false, nested, nullptr);
        ASSERT_TRUE(invocation);
        invocation->invoke();
        ASSERT_TRUE(sink->m_model);
        auto deep = sink->m_model->m_map->objectForKey("deep");
        auto* buffer = dynamic_cast<ArrayBuffer*>(deep.get());
        EXPECT_EQ(buffer != nullptr, nested);
        if (buffer) {
            EXPECT_EQ(buffer->buffer()[3], 7);
        }
        auto element = sink->m_model->m_list->objectAtIndex(0);
        EXPECT_EQ(dynamic_cast<ArrayBuffer*>(element.get()) != nullptr, nested);
    }
    // The received dictionary itself is left as the script sent it.
    auto* map
        = dynamic_cast<NSDictionary*>(rt::dynamicCast<NSDictionary>(argument)->objectForKey("map").get());
    EXPECT_TRUE(dynamic_cast<NSDictionary*>(map->objectForKey("deep").get()));
}

TEST_F(ScriptBuffers, RecordsWithoutAWrapperPassAsTheyAre)
{
    rt::Id plain = record("({ __type__: 'ArrayBuffer', value: 3 })");
    EXPECT_FALSE(JZZYLProxy::createArrayBufferFormDic(rt::dynamicCast<NSDictionary>(plain).get()));
    EXPECT_EQ(JZZYLProxy::parseArgument(
                  plain, nullptr, "@", 0, "take:", NSArray::array({ plain }).get(), false, false, nullptr)
                  .get(),
        plain.get());
    rt::Id other = record("({ __type__: 'Other', value: new ArrayBufferWrapper(new ArrayBuffer(1)) })");
    EXPECT_FALSE(JZZYLProxy::createArrayBufferFormDic(rt::dynamicCast<NSDictionary>(other).get()));
    // A typed array's window wrapped the same way.
    rt::Id typed = record("var t = new Uint8Array([5, 6, 7, 8]).subarray(1, 3); ({ __type__: 'ArrayBuffer', "
                          "value: new ArrayBufferWrapper(t) })");
    auto buffer = JZZYLProxy::createArrayBufferFormDic(rt::dynamicCast<NSDictionary>(typed).get());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->length(), 2);
    EXPECT_EQ(buffer->buffer()[0], 6);
    EXPECT_EQ(run(*m_context, "new TypedArrayWrapper(t).buffer === t"), "true");
}

TEST_F(ScriptBuffers, ATypedArrayPropertyBecomesAUint8ArrayOfThePagesContext)
{
    WXSDKManager::bridgeManagerForAppID(JZKivBridge::text(JZKivText::AppId))
        ->setTopInstance(rt::make<WXSDKInstance>(rt::make<WXJSCoreBridge>(m_context)));
    EXPECT_EQ(JZZYLProxy::getCurrentJSContext().get(), m_context.get());
    auto model = rt::make<SampleModel>();
    model->m_bytes = Uint8Array::make(std::vector<uint8_t> { 4, 5 });
    auto value = converTypedArray2JSValue(model->m_bytes.get());
    ASSERT_TRUE(value);
    m_context->setObjectForKeyedSubscript(value.get(), nsstr("fromModel").get());
    EXPECT_EQ(run(*m_context, "(fromModel instanceof Uint8Array) + ' ' + fromModel.join(',')"), "true 4,5");
    WXSDKManager::reset();
    EXPECT_FALSE(JZZYLProxy::getCurrentJSContext());
    EXPECT_FALSE(converTypedArray2JSValue(model->m_bytes.get()));
}

} // namespace
