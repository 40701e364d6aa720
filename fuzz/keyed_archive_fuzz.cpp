// Reads arbitrary bytes as a keyed archive (binary or XML property list): the reader must answer an
// object or nothing without crashing, whatever the references, classes, types and nesting, for the
// value classes and for a class that reads itself. What it
// answers must archive again, and reading that archive back must give the same archive: a reader
// that built something the writer cannot take, or that changes values on the way, stops here.
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

// An object that reads and writes itself: two objects (each may be another of its kind, so files
// can make chains and cycles through initWithCoder:) and two scalars.
class FuzzKeyedItem final : public rt::Object {
    RT_CLASS(FuzzKeyedItem, rt::Object)
public:
    rt::Id m_first;
    rt::Id m_second;
    long long m_number { 0 };
    double m_real { 0 };

    void encodeWithCoder(NSCoder* coder)
    {
        auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
        archiver->encodeObject(m_first.get(), "first");
        archiver->encodeObject(m_second.get(), "second");
        archiver->encodeInt64(m_number, "number");
        archiver->encodeDouble(m_real, "real");
    }
    rt::Id initWithCoder(NSCoder* coder)
    {
        auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
        m_first = reader->decodeObject("first");
        m_second = reader->decodeObject("second");
        m_number = reader->decodeInt64("number");
        m_real = reader->decodeDouble("real");
        return rt::Id(this);
    }
};

} // namespace

RT_IMPLEMENT(FuzzKeyedItem)
{
    cls.method<&FuzzKeyedItem::encodeWithCoder>("encodeWithCoder:")
        .method<&FuzzKeyedItem::initWithCoder>("initWithCoder:");
}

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
