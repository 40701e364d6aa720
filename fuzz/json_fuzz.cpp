// Feeds arbitrary bytes to the script's JSON parsing members, read as UTF-8 text (ill-formed bytes
// become U+FFFD) and, for even lengths, also as raw UTF-16 units so lone surrogates reach the
// parsers. Whatever parses must write back and read back to the same text. Nothing may crash.
#include "foundation/stdlib/JSON.h"

#include "platform/kivbase/JZKivBridge.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(const zyl::String& text)
{
    using namespace zyl;
    Any value = JSON::parse(text);
    JSON::parseObject(text);
    JSON::parseArray(text);
    JSON::parse(text, As<Map<String, std::optional<Any>>> {});
    JSON::parse(text, As<std::vector<Any>> {});
    if (value.isAbsent() || value.get<bool>())
        return;
    auto written = JSON::stringify(value);
    if (!written)
        std::abort();
    auto again = JSON::stringify(JSON::parse(*written));
    if (!again || *again != *written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The base package records failures: that road runs too.
    static bool once = (JZKivBridge::setFlag(JZKivFlag::BaseIpa, true), true);
    (void)once;
    check(zyl::fromUTF8(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (size % 2 == 0) {
        zyl::String units(size / 2, u'\0');
        std::memcpy(units.data(), data, size);
        check(units);
    }
    return 0;
}
