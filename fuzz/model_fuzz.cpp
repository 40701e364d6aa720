// Feeds arbitrary JSON to the model mapper and to the bridge's argument conversion: every input
// that parses becomes a model of a class with every kind of property (and back to JSON), an array
// of models, and an argument array against methods of every parameter encoding with descriptors
// taken from the input. Nothing may crash, leak or read out of bounds, and the text read straight
// into models gives the same models as its dictionaries.
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ModelSamples_test.cpp"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/runtime/Invocation.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Methods of every parameter encoding; each reads its argument as the encoding lays it out.
class FuzzTarget final : public rt::Object {
    RT_CLASS(FuzzTarget, rt::Object)
};

volatile uint64_t g_sink;

RT_IMPLEMENT(FuzzTarget)
{
    for (char code : std::string("CcBILQSdfilqs*@#:")) {
        std::string types = std::string("v@:") + code + code;
        cls.cls()->addMethod(std::make_unique<rt::Method>(rt::sel(std::string("take") + code + "::"), types,
            [code](rt::Object*, rt::SEL, void* const* args, void*) {
                for (int i = 0; i < 2; ++i) {
                    if (code == '*') {
                        const char* text = *static_cast<const char* const*>(args[i]);
                        g_sink = g_sink + (text ? std::strlen(text) : 0);
                    } else if (code == '@') {
                        auto* object = *static_cast<rt::Object* const*>(args[i]);
                        g_sink = g_sink + (object ? object->describe().size() : 0);
                    } else {
                        uint8_t byte;
                        std::memcpy(&byte, args[i], 1);
                        g_sink = g_sink + (byte);
                    }
                }
            }));
    }
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("takePoint:"), "v@:{CGPoint=dd}", [](rt::Object*, rt::SEL, void* const* args, void*) {
            CGPoint point;
            std::memcpy(&point, args[0], sizeof point);
            g_sink = g_sink + (static_cast<uint64_t>(point.x));
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(rt::sel("model:list:"),
        "v@:@\"SampleModel\"@\"NSArray\"", [](rt::Object*, rt::SEL, void* const* args, void*) {
            auto* model = *static_cast<rt::Object* const*>(args[0]);
            g_sink = g_sink + (model ? 1 : 0);
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("load:zylCompletionHandler:"), "v@:@@?", [](rt::Object*, rt::SEL, void* const* args, void*) {
            auto* value = *static_cast<rt::Object* const*>(args[0]);
            auto* block = *static_cast<rt::Block* const*>(args[1]);
            if (block)
                block->call<void>(rt::Id(value), rt::Id(value ? nullptr : nsstr("no value")));
        }));
}

const char* const kSelectors[] = { "takeC::", "takec::", "takeB::", "takeI::", "takeL::", "takeQ::",
    "takeS::", "taked::", "takef::", "takei::", "takel::", "takeq::", "takes::", "take*::", "take@::",
    "take#::", "take:::", "takePoint:", "model:list:", "load:zylCompletionHandler:" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static devlog::Capture* quiet = new devlog::Capture(); // the conversions log a lot
    quiet->clear();
    auto parsed = NSJSONSerialization::JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(data), size), NSJSONReadingOptions::FragmentsAllowed);
    if (!parsed)
        return 0;
    rt::Id value = *parsed;

    // Text read straight into models must give what the platform's dictionaries give.
    if (auto text = NSString::stringWithUTF8(std::string_view(reinterpret_cast<const char*>(data), size))) {
        for (rt::Class* cls : { samples::SampleDirect::staticClass(), samples::SampleModel::staticClass() }) {
            auto direct = zyl::jzZYL_modelToJSONString(zyl::jzZYL_modelArrayWithClass(cls, text.get()).get());
            auto viaDictionary
                = zyl::jzZYL_modelToJSONString(zyl::jzZYL_modelArrayWithClassArray(cls, value.get()).get());
            if (!direct != !viaDictionary || (direct && direct->utf16() != viaDictionary->utf16()))
                __builtin_trap();
            auto one = zyl::jzZYL_modelToJSONString(zyl::jzZYL_modelWithJSON(cls, text.get()).get());
            auto oneViaDictionary
                = zyl::jzZYL_modelToJSONString(zyl::jzZYL_modelWithDictionary(cls, value.get()).get());
            if (!one != !oneViaDictionary || (one && one->utf16() != oneViaDictionary->utf16()))
                __builtin_trap();
        }
    }

    // The mapper.
    for (rt::Class* cls : { samples::SampleModel::staticClass(), samples::SampleSubModel::staticClass(),
             samples::SampleHooks::staticClass(), samples::SampleShape::staticClass() }) {
        rt::Id model = zyl::jzZYL_modelWithJSON(cls, value.get());
        if (model) {
            zyl::jzZYL_modelToJSONString(model.get());
            zyl::jzZYL_modelSetWithDictionary(model.get(), value.get());
        }
        rt::Id models = zyl::jzZYL_modelArrayWithClass(cls, value.get());
        zyl::jzZYL_modelToJSONObject(models.get());
        zyl::jzZYL_modelDictionaryWithClass(cls, value.get());
    }
    zyl::numberFromValue(value.get());
    if (auto* text = dynamic_cast<NSString*>(value.get()))
        zyl::dateFromValue(text);

    // The bridge: an array is an argument list; a dictionary {"args": [...], "types": [...]} carries
    // descriptors too. Every selector gets the same arguments.
    rt::Ref<NSArray> arguments = rt::dynamicCast<NSArray>(value);
    rt::Ref<NSArray> types;
    if (auto* dictionary = dynamic_cast<NSDictionary*>(value.get())) {
        arguments = rt::dynamicCast<NSArray>(dictionary->objectForKey("args"));
        types = rt::dynamicCast<NSArray>(dictionary->objectForKey("types"));
    }
    if (!arguments)
        return 0;
    auto target = rt::make<FuzzTarget>();
    auto callback = zyl::makeBridgeCallback(
        [](rt::Id message, zyl::JZZYLBlockType) { g_sink = g_sink + (message ? 1 : 0); });
    for (const char* selector : kSelectors) {
        for (bool nested : { false, true }) {
            auto invocation = zyl::JZZYLProxy::invocationWithTarget(
                target, rt::sel(selector), arguments.get(), types.get(), nested, nested, callback);
            if (!invocation)
                continue;
            invocation->invoke();
            zyl::JZZYLProxy::switchInvocationReture(invocation.get());
        }
    }
    // Callbacks made from the input's ids leave the table again.
    for (const auto& argument : *arguments) {
        if (auto* number = dynamic_cast<NSNumber*>(argument.get()))
            zyl::ZYLCallbackTable::shared().removeObjectForKey(
                zyl::ZYLCallbackTable::keyFor(number->longLongValue()));
    }
    return 0;
}
