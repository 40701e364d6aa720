// A weex module for the end-to-end weex page, loaded by shellapp from a modules folder: it links
// the typed-script runtime as every module does and registers itself under the name "e2eTest".
// Its asynchronous answers come from pool threads; the page must get them on its own thread.
#include "foundation/core/ZYLCallback.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <thread>

namespace {

class WXE2ETestModule final : public rt::Object {
    RT_CLASS(WXE2ETestModule, rt::Object)
public:
    rt::Id add(rt::Id argument, rt::Ref<rt::Block>)
    {
        auto pair = rt::dynamicCast<NSDictionary>(argument);
        auto a = pair ? rt::dynamicCast<NSNumber>(pair->objectForKey("a")) : nullptr;
        auto b = pair ? rt::dynamicCast<NSNumber>(pair->objectForKey("b")) : nullptr;
        return NSNumber::numberWithLongLong((a ? a->longLongValue() : 0) + (b ? b->longLongValue() : 0));
    }
    // Answers once, from a pool thread, after a short while.
    void later(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        dsp::Queue::global().after(
            std::chrono::milliseconds(20), [argument, callback] { callback->call<void>(argument, false); });
    }
    // Answers twice and keeps the callback, from a thread of its own.
    void ticks(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        std::thread([argument, callback] {
            callback->call<void>(argument, true);
            callback->call<void>(argument, true);
        }).detach();
    }
};

const bool g_registered = (WXSDKEngine::registerModule("e2eTest", "WXE2ETestModule"), true);

} // namespace

RT_IMPLEMENT(WXE2ETestModule)
{
    cls.method<&WXE2ETestModule::add>("add::");
    cls.method<&WXE2ETestModule::later>("later::");
    cls.method<&WXE2ETestModule::ticks>("ticks::");
    WXSDKEngine::exportMethod(cls.cls(), "add::", true);
    WXSDKEngine::exportMethod(cls.cls(), "later::", false);
    WXSDKEngine::exportMethod(cls.cls(), "ticks::", false);
}
