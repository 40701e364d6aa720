// Arbitrary record arrays (JSON text) against methods of varied signatures through the
// native-object bridge: every record must be set into its argument or left zero, never read or
// written outside the argument, and every call must answer (a record, {} or null) without stopping
// the process. The first byte picks the method, the second how it is reached; the rest is the
// records' text.
#include "fuzz/QuietLog.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/runtime/Message.h"
#include "plugins/services/PGInvocation.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class InvocationFuzzProbe final : public rt::Object {
    RT_CLASS(InvocationFuzzProbe, rt::Object)
public:
    InvocationFuzzProbe() = default;
    bool flags(bool a, char b, unsigned char c) { return a ^ (b == 0) ^ (c == 0); }
    long long integers(short a, unsigned short b, int c, unsigned int d, long long e, unsigned long long f)
    {
        return a + b + c + static_cast<long long>(d) + e + static_cast<long long>(f);
    }
    double reals(float a, double b) { return a + b; }
    CGRect rect(CGRect r, CGPoint p) { return { { r.origin.x + p.x, r.origin.y + p.y }, r.size }; }
    CGSize size(CGSize s) { return s; }
    rt::Id objects(rt::Id a, rt::Ref<NSString> b, rt::Ref<NSArray> c)
    {
        return a ? a : b ? rt::Id(b) : rt::Id(c);
    }
    const char* text(const char* t) { return t; }
    rt::SEL selector(rt::SEL s) { return s; }
    void* pointer(void* p) { return p; }
    void block(rt::Ref<rt::Block> b)
    {
        if (b)
            b->call<void>(rt::Ref<NSString>(nsstr("x")), true, static_cast<unsigned long>(1));
    }
    void emptyBlock(rt::Ref<rt::Block> b)
    {
        if (b)
            b->call<void>();
    }
    unsigned char byte() { return 0xff; }
    static int classMethod(int a, rt::Id b) { return a + (b ? 1 : 0); }
};

RT_IMPLEMENT(InvocationFuzzProbe)
{
    using P = InvocationFuzzProbe;
    cls.method<&P::flags>("flags:b:c:")
        .method<&P::integers>("integers:b:c:d:e:f:")
        .method<&P::reals>("reals:b:")
        .method<&P::rect>("rect:point:")
        .method<&P::size>("size:")
        .method<&P::objects>("objects:b:c:")
        .method<&P::text>("text:")
        .method<&P::selector>("selector:")
        .method<&P::pointer>("pointer:")
        .method<&P::block>("block:")
        .method<&P::emptyBlock>("emptyBlock:")
        .method<&P::byte>("byte");
    cls.classMethod<&P::classMethod>("classMethod:b:");
}

const char* const kMethods[] = { "flags:b:c:", "integers:b:c:d:e:f:", "reals:b:", "rect:point:", "size:",
    "objects:b:c:", "text:", "selector:", "pointer:", "block:", "emptyBlock:", "byte",
    "addObject:", "objectAtIndex:", "classMethod:b:", "valueWithCGRect:", "noteArrived:" };

rt::Ref<PGMethod> call(std::string_view name, rt::Ref<NSArray> arguments)
{
    return PGMethod::method(nsstr("Invocation"), nsstr(name), std::move(arguments), nsstr("fuzz"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& lastLine = quietLogLastLine();
    if (size < 2)
        return 0;
    const char* method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    int road = data[1] % 5;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    auto parsed = NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingOptions::FragmentsAllowed);
    rt::Id records = parsed.ok() ? parsed.value() : rt::Id(nsstr(text));

    auto plugin = rt::make<PGInvocation>();
    plugin->syncExecMethod(call("__Instance", NSArray::array({ nsstr("p"), nsstr("InvocationFuzzProbe") })));
    plugin->syncExecMethod(call("__exec", NSArray::array({ nsstr("p"), nsstr("init") })));
    plugin->syncExecMethod(call("__newObject", NSArray::array({ nsstr("NSMutableArray") })));
    plugin->syncExecMethod(call("implements",
        NSArray::array(
            { nsstr("i"), nsstr("NSObject"), NSArray::array({ nsstr("noteArrived:") }), nsstr("cb") })));
    // Structures to hand back: a rectangle "s" and a size "z".
    CGRect rect { { 1, 2 }, { 3, 4 } };
    plugin->trackObject(PGStruct::structWithPtr(&rect, sizeof rect), "s");
    plugin->trackObject(PGStruct::structWithPtr(&rect.size, sizeof rect.size), "z");

    rt::Ref<NSData> answer;
    switch (road) {
    case 0:
        answer
            = plugin->syncExecMethod(call("__exec", NSArray::array({ nsstr("p"), nsstr(method), records })));
        break;
    case 1:
        answer = plugin->syncExecMethod(
            call("invoke", NSArray::array({ nsstr("InvocationFuzzProbe"), nsstr(method), records })));
        break;
    case 2:
        answer = plugin->syncExecMethod(
            call("__execStatic", NSArray::array({ nsstr("NSValue"), nsstr(method), records })));
        break;
    case 3:
        answer = plugin->syncExecMethod(
            call("__vornSetAttribute", NSArray::array({ nsstr("i"), nsstr("note"), records })));
        break;
    default:
        answer = plugin->syncExecMethod(call("__execCFunction", NSArray::array({ nsstr("f"), records })));
        break;
    }
    if (!answer) {
        std::fprintf(stderr, "no answer; last log line: %s\n", lastLine.c_str());
        __builtin_trap();
    }
    // The records may also name ids: those of this plug-in's table are "p", "i", "s", "z" and native_N.
    if (auto list = rt::dynamicCast<NSArray>(records))
        plugin->syncExecMethod(call("__exec", NSArray::array({ nsstr("i"), nsstr("noteArrived:"), list })));
    return 0;
}
