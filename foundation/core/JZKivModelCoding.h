// What a model class calls from its own copy, archiving, hash, equality and description methods,
// working from the model mapper's class records: every mapped property in the record's order, and
// the platform's value classes (texts, numbers, containers ...) by their own methods. Also on every
// object as the selectors "jzZYL_modelCopy", "jzZYL_modelEncodeWithCoder:",
// "jzZYL_modelInitWithCoder:", "jzZYL_modelHash", "jzZYL_modelIsEqual:" and
// "jzZYL_modelDescription". None of them raises.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>

class NSCoder;
class NSMutableString;
class NSString;

namespace zyl {

// A new object of the model's class with the same property values; object properties share their
// objects. A value class answers its own copy.
rt::Id jzZYL_modelCopy(rt::Object* model);
// Writes the numbers (finite ones), selectors, archivable objects and geometry structures under the
// property names.
void jzZYL_modelEncodeWithCoder(rt::Object* model, NSCoder* coder);
// Reads them back into the model and answers it. An object property takes only an object of its
// class (anything else reads as nothing).
rt::Id jzZYL_modelInitWithCoder(rt::Object* model, NSCoder* coder);
// The hashes of the property values combined; the address for a model without such properties.
uint64_t jzZYL_modelHash(rt::Object* model);
// Same class exactly, same hash, equal property values.
bool jzZYL_modelIsEqual(rt::Object* model, rt::Object* other);
rt::Ref<NSString> jzZYL_modelDescription(rt::Object* model);

// An indented, multi-line description of any value ("<nil>" for nothing). A model or container met
// again inside its own description prints as "<Class: 0x…> (cycle)" instead of its contents.
rt::Ref<NSString> JZModelDescription(const rt::Object* value);
// Puts four spaces after every line break of `text`; answers `text`.
NSMutableString* JZModelDescriptionAddIndent(NSMutableString* text);

} // namespace zyl
