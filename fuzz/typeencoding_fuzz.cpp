// Arbitrary type encodings and "@block(...)" texts through the bridge's parsers: structure
// encodings into element codes and sizes, one-character codes into storage, and block signatures
// into blocks that a native method then calls. Nothing may be read or written outside the texts
// and the storage.
#include "fuzz/QuietLog.h"
#include "platform/base/NSNumber.h"
#include "plugins/services/PGFFIArgument.h"
#include "plugins/services/PGInvocation.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class TypeEncodingFuzzProbe final : public rt::Object {
    RT_CLASS(TypeEncodingFuzzProbe, rt::Object)
public:
    TypeEncodingFuzzProbe() = default;
    void call(rt::Ref<rt::Block> block)
    {
        if (block)
            block->call<void>(rt::Ref<NSString>(nsstr("x")), true, static_cast<unsigned long>(7));
    }
};
RT_IMPLEMENT(TypeEncodingFuzzProbe)
{
    cls.method<&TypeEncodingFuzzProbe::call>("call:");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& lastLine = quietLogLastLine();
    std::string text(reinterpret_cast<const char*>(data), size);

    size_t parsed = 0;
    auto elements = PGFFIArgument::typeEncodingsFromStructureTypeEncoding(text, &parsed);
    if (elements && (parsed == 0 || parsed > text.size()))
        __builtin_trap();
    long structureSize = PGFFIArgument::sizeOfStructure(text);
    if (structureSize > static_cast<long>(text.size()) * 8)
        __builtin_trap();

    auto argument = rt::make<PGFFIArgument>();
    argument->setStructureTypeEncoding(text);
    argument->setIsReturnValue(size & 1);
    if (argument->setTypeEncoding(size ? text[0] : '{')) {
        if (static_cast<long>(argument->storageSize())
            < PGFFIArgument::sizeOfTypeEncoding(argument->typeEncoding()))
            __builtin_trap();
        argument->fromValue(NSNumber::numberWithDouble(size * 1e9));
        argument->fromValue(nsstr(text));
        (void)argument->storage();
        (void)argument->ffiType();
    }

    // The text as a block signature, called by native code with (object, bool, unsigned long).
    auto plugin = rt::make<PGInvocation>();
    plugin->syncExecMethod(PGMethod::method(nsstr("Invocation"), nsstr("__Instance"),
        NSArray::array({ nsstr("p"), nsstr("TypeEncodingFuzzProbe") }), nsstr("fuzz")));
    auto record = NSDictionary::dictionary(
        { { nsstr("type"), nsstr("@block(" + text + ")") }, { nsstr("value"), nsstr("cb") } });
    auto answer = plugin->syncExecMethod(PGMethod::method(nsstr("Invocation"), nsstr("__exec"),
        NSArray::array({ nsstr("p"), nsstr("call:"), NSArray::array({ record }) }), nsstr("fuzz")));
    if (!answer) {
        std::fprintf(stderr, "no answer; last log line: %s\n", lastLine.c_str());
        __builtin_trap();
    }
    return 0;
}
