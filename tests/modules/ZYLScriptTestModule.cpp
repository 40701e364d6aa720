// A compiled typed-script module for the end-to-end weex page that reaches it through
// JZZYLProxyModule: one class marked callable from pages, with each kind of member a page calls.
#include "foundation/core/JZZYLProxyModule.h"
#include "foundation/core/ZYLCallback.h"

#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"

#include <chrono>

namespace {

class E2EScriptCounter final : public rt::Object {
    RT_CLASS(E2EScriptCounter, rt::Object)
public:
    long long m_total { 0 };
    rt::Ref<NSString> m_label;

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
        .field<&C::m_total>("total")
        .field<&C::m_label>("label", rt::Ownership::Strong)
        .protocol(zyl::kZYLScriptClass);
}
