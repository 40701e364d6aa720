// Feeds arbitrary text to the Date's readers (Date.parse, the constructor and dateStringParse)
// and arbitrary integers to the constructor from fields and to the setters, in zones east and west
// of Greenwich and with summer time. Nothing may crash; whole milliseconds stay whole and the
// millisecond getter stays within 0 … 999.
#include "foundation/stdlib/Date.h"

#include "platform/base/NSTimeZone.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace zyl;

struct Reader {
    const uint8_t* data;
    size_t size;
    long long next()
    {
        long long value = 0;
        size_t take = std::min<size_t>(size, sizeof value);
        std::memcpy(&value, data, take);
        data += take;
        size -= take;
        return value;
    }
};

void checkDate(const Date& date)
{
    double millis = getMilliseconds(date)->doubleValue();
    if (!(millis >= 0 && millis <= 999) && std::isfinite(date.timeIntervalSince1970()))
        std::abort();
    getFullYear(date);
    getDay(date);
    toString(date);
    toUTCString(date);
}

void readText(const String& text)
{
    auto parsed = DateParse(text)->doubleValue();
    if (!std::isnan(parsed) && std::trunc(parsed) != parsed)
        std::abort();
    checkDate(DateInit(text));
    Date date(0);
    dateStringParse(date, text);
    checkDate(date);
    DateStringParse(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const zones[] = { "Asia/Shanghai", "America/Bogota", "Europe/Berlin", "Asia/Kolkata" };
    if (size == 0)
        return 0;
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(zones[data[0] % 4]));
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    readText(fromUTF8(bytes));
    if (bytes.size() % 2 == 0) {
        String units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), bytes.size());
        readText(units);
    }

    // The same bytes as integers: fields for the constructor, then setters.
    Reader reader { data + 1, size - 1 };
    std::vector<Any> fields;
    for (int i = 0; i < 2 + data[0] % 6 && reader.size; ++i)
        fields.push_back(Any(static_cast<Int>(reader.next())));
    Date date = DateInit(fields);
    checkDate(date);
    while (reader.size) {
        long long op = reader.next();
        Int value = static_cast<Int>(reader.next());
        switch (static_cast<unsigned long long>(op) % 10) {
        case 0:
            setFullYear(date, value);
            break;
        case 1:
            setMonth(date, value);
            break;
        case 2:
            setDate(date, value);
            break;
        case 3:
            setDay(date, value);
            break;
        case 4:
            setHours(date, makeDouble(static_cast<double>(value) * 1e5));
            break;
        case 5:
            setMinutes(date, value);
            break;
        case 6:
            setMilliseconds(date, value);
            break;
        case 7:
            setTime(date, value);
            break;
        case 8:
            mutiParmas(date, value, value >> 3, value >> 7);
            break;
        default:
            setSeconds(date, makeDouble(std::ldexp(static_cast<double>(value), 20)));
            break;
        }
        checkDate(date);
    }
    return 0;
}
