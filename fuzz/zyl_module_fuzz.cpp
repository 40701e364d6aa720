// Feeds arbitrary JSON to both entry points of the typed-script weex module: the input is the
// request (a dictionary names class, id, member, arguments and descriptors) or, as an array, a list
// of requests sent in turn, so that constructs answer ids later requests name. Nothing may crash,
// leak or read out of bounds, and every asynchronous request is answered at most by its callback.
// An object text is also decoded, key by key, as every kind of requested type.
#include "foundation/core/Coding.h"
#include "foundation/core/JZZYLProxyModule.h"
#include "foundation/core/ZYLBridge.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLError.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <cstdint>
#include <string_view>

namespace {

volatile uint64_t g_moduleSink;

// Every key of an object text decoded as each kind of requested type, with and without the
// source text; only type mismatches may be thrown.
template <class T> void decodeEach(const zyl::KeyedDecodingContainer& container, const zyl::String& key)
{
    try {
        (void)container.decode(zyl::As<T> {}, key);
        g_moduleSink = g_moduleSink + 1;
    } catch (const zyl::DecodingError&) {
    }
    try {
        (void)container.decodeIfPresent(zyl::As<T> {}, key);
        g_moduleSink = g_moduleSink + 1;
    } catch (const zyl::DecodingError&) {
    }
}

void decodeText(std::string_view text)
{
    auto read = zyl::readJSONValue(text);
    if (read.error || !read.value.dictionaryStorage())
        return;
    for (bool withSource : { true, false }) {
        zyl::CodingUserInfo info;
        if (withSource)
            info[std::string(zyl::kJZZYLDecoderJSONString)] = zyl::Any(text);
        zyl::Decoder decoder(read.value, info);
        auto container = decoder.container();
        for (const auto& key : container.allKeys()) {
            decodeEach<zyl::Any>(container, key);
            decodeEach<zyl::ZYLJSONObjectRef>(container, key);
            decodeEach<std::vector<zyl::Any>>(container, key);
            decodeEach<std::vector<std::optional<zyl::Any>>>(container, key);
            decodeEach<std::vector<zyl::ZYLJSONObjectRef>>(container, key);
            decodeEach<zyl::Map<zyl::String, zyl::Any>>(container, key);
            decodeEach<zyl::Map<zyl::String, std::optional<zyl::Any>>>(container, key);
            decodeEach<zyl::Map<zyl::String, zyl::Map<zyl::String, zyl::Any>>>(container, key);
            decodeEach<std::vector<zyl::Map<zyl::String, zyl::Any>>>(container, key);
            decodeEach<zyl::Number>(container, key);
            decodeEach<rt::Ref<NSString>>(container, key);
            decodeEach<long long>(container, key);
            // What was decoded as a value of any type encodes again.
            try {
                zyl::KeyedEncodingContainer encoder;
                encoder.encode(container.decode(zyl::As<zyl::Any> {}, key), key);
                zyl::JSONEncoder {}.write(encoder.encoded());
            } catch (const zyl::DecodingError&) {
            } catch (const zyl::EncodingError&) {
            }
        }
    }
}

class FuzzScriptClass final : public rt::Object {
    RT_CLASS(FuzzScriptClass, rt::Object)
public:
    long long m_total { 0 };
    rt::Ref<NSString> m_name;
    rt::Ref<FuzzScriptClass> initWithTotal(long long total)
    {
        m_total = total;
        return rt::Ref<FuzzScriptClass>(this);
    }
    static double scale(double a, long long b) { return a * static_cast<double>(b); }
    rt::Id echo(rt::Id value) { return value; }
    void raise(rt::Ref<NSString> reason)
    {
        throw rt::Exception(rt::kInvalidArgumentException, reason ? reason->utf8() : "");
    }
    void notify(rt::Ref<zyl::ZYLCallback> callback, rt::Id value)
    {
        if (callback)
            (*callback)(value ? value->describe() : std::string_view("none"), nullptr, m_total);
    }
    void fetch(rt::Id how, rt::Ref<rt::Block> done)
    {
        if (!done)
            return;
        if (how && how->describe() == "error")
            done->call<void>(rt::Id(), rt::Id(zyl::ZYLError::make(u"failed")));
        else
            done->call<void>(how, rt::Id());
    }
    void load(rt::Ref<rt::Block> done)
    {
        if (done)
            done->call<void>(rt::Id(nsstr("loaded")), rt::Id());
    }
};

} // namespace

RT_IMPLEMENT(FuzzScriptClass)
{
    cls.method<&FuzzScriptClass::initWithTotal>("initWithTotal:")
        .classMethod<&FuzzScriptClass::scale>("scale::")
        .method<&FuzzScriptClass::echo>("echo:")
        .method<&FuzzScriptClass::raise>("raise:")
        .method<&FuzzScriptClass::notify>("notify::")
        .method<&FuzzScriptClass::fetch>("fetch:zylCompletionHandler:")
        .method<&FuzzScriptClass::load>("loadWithZylCompletionHandler:")
        .field<&FuzzScriptClass::m_total>("total")
        .field<&FuzzScriptClass::m_name>("name", rt::Ownership::Strong)
        .protocol(zyl::kZYLScriptClass);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static devlog::Capture* quiet = new devlog::Capture();
    quiet->clear();
    auto parsed = NSJSONSerialization::JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(data), size), NSJSONReadingOptions::FragmentsAllowed);
    if (!parsed)
        return 0;
    rt::Id value = *parsed;
    decodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<rt::Id> requests { value };
    if (auto* list = dynamic_cast<NSArray*>(value.get()))
        requests.assign(list->begin(), list->end());

    auto module = rt::make<zyl::JZZYLProxyModule>();
    long long firstId = zyl::ZYLBridge::getInstanceId();
    auto callback = rt::Block::make([](rt::Id answer, bool keepAlive) {
        if (!keepAlive || !dynamic_cast<NSDictionary*>(answer.get()))
            __builtin_trap();
        g_moduleSink = g_moduleSink + (answer->describe().size());
    });
    for (const auto& request : requests) {
        rt::Id answer = module->invokeSync(request, callback);
        auto* dictionary = dynamic_cast<NSDictionary*>(answer.get());
        if (!dictionary || !dynamic_cast<NSString*>(dictionary->objectForKey("errMsg").get()))
            __builtin_trap();
        module->invokeAsync(request, callback);
        module->invokeAsync(request, nullptr);
    }
    // Constructed instances and callbacks made from the input's ids leave their tables again.
    for (long long id = firstId, last = zyl::ZYLBridge::getInstanceId(); id < last; ++id)
        if (rt::Id instance = zyl::ZYLBridge::getInstanceById(std::to_string(id)))
            zyl::ZYLBridge::destroyInstance(instance);
    auto& table = zyl::ZYLCallbackTable::shared();
    for (const auto& request : requests)
        if (auto* dictionary = dynamic_cast<NSDictionary*>(request.get()))
            if (auto* params = dynamic_cast<NSArray*>(dictionary->objectForKey("params").get()))
                for (const auto& argument : *params)
                    if (auto* number = dynamic_cast<NSNumber*>(argument.get()))
                        table.removeObjectForKey(zyl::ZYLCallbackTable::keyFor(number->longLongValue()));
    return 0;
}
