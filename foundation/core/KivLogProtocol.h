// The describer interface: a value that says for itself how the console shows it. Runtime classes
// (typed arrays, regular expressions) derive from `KivLogProtocol`; opaque values whose type has a
// `tologJSON()` member answer through their box; the library's own scalars, texts, platform texts,
// number objects and dates have built-in descriptors here.
#pragma once

#include "foundation/core/Any.h"

class NSDictionary;

namespace zyl {

class KivLogProtocol {
public:
    virtual ~KivLogProtocol() = default;
    // The value's own descriptor: a dictionary with text keys whose values the JSON writer takes.
    virtual rt::Ref<NSDictionary> tologJSON() const = 0;
};

// The descriptor a value gives of itself, or nothing when it takes no describer interface:
//   String            {"type": "string", "value": text}
//   platform text     {"type": "NSString", "subType": "string", "value": text}
//   date              {"type": "object", "subType": "Date", "className": "Date", "value": ISO 8601}
// Booleans, the integer and float kinds and number objects answer the standard library's
// `tologJSON` (FixedWidthNumbers.h, NumberFormatting.h, MapSetBool.h), so the console and compiled
// code show a number by one text:
//   Bool              {"type": "boolean", "value": "true" | "false"}
//   Int … UInt64      {"type": "Int" … "UInt64", "subType": "number", "value": decimal text}
//   Float, Double     {"type": "Float" | "Double", "subType": "number", "value": whole numbers in
//                     the signed 64-bit range as integers ("3"), others by their standard text}
//   number object     {"type": "boolean", …} for a boolean one, else {"type": "number/NSNumber",
//                     "value": the same texts by the number's kind}
rt::Id logJSONOf(const Any& value);

} // namespace zyl
