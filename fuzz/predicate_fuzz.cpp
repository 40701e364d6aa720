// Arbitrary bytes as a predicate format: the first byte picks how many of a fixed set of arguments
// (a number, a text, a date, nothing, a pattern) it is given, the rest is the format. Whatever
// parses is evaluated against a dictionary, a text and nothing, and its format written out.
// Nothing may crash or run away.
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSPredicate.h"
#include "platform/base/NSSortDescriptor.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::vector<rt::Id> pool {
        NSNumber::numberWithLongLong(1),
        nsstr("a.jpg"),
        NSDate::dateWithTimeIntervalSince1970(100),
        rt::Id(),
        nsstr("[a-z]+\\.(jpg|png)"),
    };
    std::vector<rt::Id> arguments(pool.begin(), pool.begin() + data[0] % (pool.size() + 1));
    std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);
    auto predicate = NSPredicate::predicateWithFormatArguments(format, arguments);
    if (!predicate)
        return 0;
    static const auto entry = NSDictionary::dictionary({
        { nsstr("mediaType"), NSNumber::numberWithInt(1) },
        { nsstr("name"), nsstr("a.jpg") },
        { nsstr("date"), NSDate::dateWithTimeIntervalSince1970(200) },
    });
    predicate->evaluateWithObject(entry.get());
    predicate->evaluateWithObject(nsstr("a.jpg").get());
    predicate->evaluateWithObject(nullptr);
    predicate->predicateFormat();
    // A sort by the format's text as a key path reads the same values the predicate does.
    auto sort = NSSortDescriptor::sortDescriptorWithKey(format.substr(0, 64), data[0] & 1);
    sort->compareObject(entry.get(), nsstr("b").get());
    return 0;
}
