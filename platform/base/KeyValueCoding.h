// Key-value coding: reading and writing an object's values by key name through its accessors, with
// scalars boxed into numbers and structures into values on the way out and unboxed on the way in.
// Accessors are found through the declared property of that name first, then by the platform's
// accessor names (getKey, key, isKey, _key; setKey:, _setKey:). Dictionaries read and write their
// entries; arrays and sets answer and take the values of their members. A key nothing answers
// raises NSUnknownKeyException through valueForUndefinedKey: / setValue:forUndefinedKey:, which a
// class may override. The selectors valueForKey:, setValue:forKey:, valueForKeyPath:,
// setValue:forKeyPath:, description and debugDescription are added to NSObject.
#pragma once

#include "platform/runtime/Object.h"

#include <string_view>

// A runtime object for one value of `encoding` stored at `bytes`: integer and floating-point
// scalars as numbers with the matching type code, objects as themselves, C strings as text
// (nothing when not UTF-8), and structures, unions, pointers and selectors as values. Nothing
// for "v" and malformed encodings.
rt::Id boxValue(std::string_view encoding, const void* bytes);

// Writes `object` as one value of `encoding` into `out` (which holds that encoding's size): numbers
// into any scalar width, values into a structure or pointer of the same encoding (a "^v" value
// into any pointer), objects as borrowed pointers, nothing into an object or pointer as null.
// False, with nothing written, when the object does not fit the encoding.
bool unboxValue(const rt::Object* object, std::string_view encoding, void* out);

// The value for `key`; raises NSUnknownKeyException for a key the object does not answer.
// Nothing for a nothing receiver.
rt::Id valueForKey(const rt::Object* object, std::string_view key);
// Sets the value for `key`; raises NSUnknownKeyException for a key without a setter,
// NSInvalidArgumentException for nothing set on a scalar or structure (setNilValueForKey:) and for a
// value that does not fit the accessor's type. Does nothing for a nothing receiver.
void setValueForKey(rt::Object* object, rt::Id value, std::string_view key);
// Follows "a.b.c" one key at a time; nothing as soon as a step answers nothing.
rt::Id valueForKeyPath(const rt::Object* object, std::string_view keyPath);
// Reads all but the last key of the path, then sets the last on what that answered.
void setValueForKeyPath(rt::Object* object, rt::Id value, std::string_view keyPath);

// Adds the key-value coding and description selectors to NSObject (done once, also at load time).
void registerKeyValueCoding();
