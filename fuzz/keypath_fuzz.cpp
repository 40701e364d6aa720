// Feeds arbitrary key paths to the typed getters of a plain object that holds nested maps, lists
// and plain objects, and logs the object and the path. Index groups come from the text itself, so
// huge, negative-looking and non-ASCII indexes must neither crash nor read out of range.
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/core/console.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/JZKivBridge.h"

#include <cstdint>
#include <string_view>

namespace {

zyl::ZYLJSONObject& fixture()
{
    static rt::Ref<zyl::ZYLJSONObject> object = [] {
        using zyl::Any;
        auto inner = rt::make<zyl::ZYLJSONObject>(
            Any::dictionary({ { "c", "inner" }, { "n", Any(NSNull::null()) } }));
        auto lists
            = Any::array({ Any::array({ Any(zyl::Int { 1 }), Any() }), Any::dictionary({ { "d", inner } }) });
        auto root = rt::make<zyl::ZYLJSONObject>(Any::dictionary({
            { "a", Any::dictionary({ { "b", lists }, { "c", true } }) },
            { "list", lists },
            { "plain", inner },
            { "", Any::array({ Any("empty key") }) },
        }));
        root->set(u"gone", Any());
        // Records carry their descriptors, so the describers run too.
        JZKivBridge::setFlag(JZKivFlag::BaseIpa, true);
        return root;
    }();
    return *object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& object = fixture();
    zyl::String path = zyl::fromUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    object.getAny(path);
    object.getString(path);
    object.getNumber(path);
    object.getBoolean(path);
    object.getJSON(path);
    object.getArray(path);
    object.getArrayOf<rt::Ref<NSNumber>>(path);
    zyl::console::parseLog({ zyl::Any(rt::Ref<zyl::ZYLJSONObject>(&object)), zyl::Any(path) });
    return 0;
}
