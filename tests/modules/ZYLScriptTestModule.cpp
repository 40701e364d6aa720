// A compiled typed-script module for the end-to-end weex pages: one class marked callable from pages
// (through JZZYLProxyModule), with each kind of member a page calls, and one view component that a
// page makes by its registered type.
#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArrays.h"
#include "foundation/core/JZZYLProxyModule.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLComponent.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"
#include "platform/uikit/UIView.h"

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

// A badge: its view takes the colour of its `color` attribute (watched at once on load), a change
// of `count` is told to the page, and it measures 120 x 200 points where its styles leave it open.
class E2EScriptBadge final : public zyl::ZYLComponent {
    RT_CLASS(E2EScriptBadge, zyl::ZYLComponent)
public:
    rt::Ref<NSString> m_color;
    long long m_count { 0 };

    void created() override
    {
        watch(nsstr("color"), rt::Block::make([this](rt::Id value, rt::Id current) {
            el()->setBackgroundColor(WXConvert::convertUIColor(value));
            emit(nsstr("colored"),
                NSDictionary::dictionary({ { nsstr("value"), value }, { nsstr("current"), current } }));
        }),
            NSDictionary::dictionary({ { nsstr("immediate"), nsstr("true") } }));
        watch(nsstr("count"), rt::Block::make([this](rt::Id value, rt::Id) {
            emit(nsstr("counted"), NSDictionary::dictionary({ { nsstr("count"), value } }));
        }));
    }
    void NVLoaded() override
    {
        emit(nsstr("loaded"));
        ZYLComponent::NVLoaded();
    }
    CGSize NVMeasure(CGSize) override { return { 120, 200 }; }
};

const bool g_badgeRegistered = (WXSDKEngine::registerComponent("e2e-badge", "E2EScriptBadge"), true);

} // namespace

RT_IMPLEMENT(E2EScriptBadge)
{
    cls.field<&E2EScriptBadge::m_color>("color", rt::Ownership::Strong)
        .field<&E2EScriptBadge::m_count>("count");
}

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
