// Description texts in the platform's old property-list look, as arrays, dictionaries and sets
// print themselves ("(\n    1,\n    \"a b\"\n)", "{\n    key = value;\n}").
#pragma once

#include "platform/runtime/Object.h"

#include <string>

class NSString;

namespace description {

// The description of `object` as an element at nesting `level` (containers indent themselves;
// texts and other objects' descriptions are quoted when they need it; nothing prints "(null)").
std::string element(const rt::Object* object, unsigned level);
// A text as an element: bare when it is made only of letters, digits and "_$+/:.-", else quoted
// with escapes, non-ASCII units as \Uxxxx.
std::string quoted(const NSString* text);
std::string indent(unsigned level);

} // namespace description
