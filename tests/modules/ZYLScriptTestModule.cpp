// A compiled typed-script module for the end-to-end weex page that reaches it through
// JZZYLProxyModule: one class marked callable from pages, with each kind of member a page calls.
#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArrays.h"
#include "foundation/core/JZZYLProxyModule.h"
#include "foundation/core/ZYLCallback.h"

#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"

#include <chrono>
#include <vector>

namespace {

class E2EScriptCounter final : public rt::Object {
    RT_CLASS(E2EScriptCounter, rt::Object)
public:
    long long m_total { 0 };
    rt::Ref<NSString> m_label;
    rt::Ref<zyl::TypedArray> m_bytes = zyl::Uint8Array::make(std::vector<uint8_t> { 1, 2, 3 });

    rt::Ref<E2EScriptCounter> initWithStart(long long start)
    {
        m_total = start;
        return rt::Ref<E2EScriptCounter>(this);
    }
    static long long twice(long long n) { return 2 * n; }
    long long add(long long a, long long b) { return m_total += a + b; }
    void explode() { throw rt::Exception(rt::kInvalidArgumentException, "boom"); }
    // Calls the script back twice; the null between the values keeps its place.
    void notify(rt::Ref<zyl::ZYLCallback> callback)
    {
        (*callback)(u"first", nullptr, 1);
        (*callback)(u"second", nullptr, 2);
    }
    // Writes into the page's own buffer, which the page then reads.
    long long stamp(rt::Ref<zyl::ArrayBuffer> buffer)
    {
        if (!buffer)
            return -1;
        for (long i = 0; i < buffer->length(); ++i)
            buffer->buffer()[i] = static_cast<uint8_t>(100 + i);
        return buffer->length();
    }
    // The page gets this array as a Uint8Array over the same bytes.
    rt::Ref<zyl::TypedArray> bytes() { return m_bytes; }
    long long sumBytes()
    {
        long long sum = 0;
        for (long i = 0; i < m_bytes->buffer()->length(); ++i)
            sum += m_bytes->buffer()->buffer()[i];
        return sum;
    }
    // Answers later from a pool thread.
    void fetch(rt::Ref<NSString> what, rt::Ref<rt::Block> done)
    {
        dsp::Queue::global().after(std::chrono::milliseconds(10), [what, done] {
            rt::Id result = nsstr("fetched " + (what ? what->utf8() : std::string()));
            done->call<void>(result, rt::Id());
        });
    }
};

} // namespace

RT_IMPLEMENT(E2EScriptCounter)
{
    using C = E2EScriptCounter;
    cls.method<&C::initWithStart>("initWithStart:")
        .classMethod<&C::twice>("twice:")
        .method<&C::add>("add::")
        .method<&C::explode>("explode")
        .method<&C::notify>("notify:")
        .method<&C::fetch>("fetch:zylCompletionHandler:")
        .method<&C::stamp>("stamp:")
        .method<&C::bytes>("bytes")
        .method<&C::sumBytes>("sumBytes")
        .field<&C::m_total>("total")
        .field<&C::m_label>("label", rt::Ownership::Strong)
        .protocol(zyl::kZYLScriptClass);
}
