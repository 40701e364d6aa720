// Reads arbitrary bytes as a keyed archive (binary or XML property list): the reader must answer an
// object or nothing without crashing, whatever the references, classes, types and nesting. What it
// answers must archive again, and reading that archive back must give the same archive: a reader
// that built something the writer cannot take, or that changes values on the way, stops here.
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rt::Id object = NSKeyedUnarchiver::unarchiveObjectWithBytes(std::span<const uint8_t>(data, size));
    if (!object)
        return 0;
    auto first = NSKeyedArchiver::archivedDataWithRootObject(object.get());
    if (!first) {
        std::fprintf(stderr, "a read object does not archive: %s\n", object->describe().c_str());
        std::abort();
    }
    auto again = NSKeyedUnarchiver::unarchiveObjectWithData(first.get());
    auto second = again ? NSKeyedArchiver::archivedDataWithRootObject(again.get()) : nullptr;
    if (!second || !second->isEqual(first.get())) {
        std::fprintf(stderr, "an archive does not read back the same: %s\n", object->describe().c_str());
        std::abort();
    }
    return 0;
}
