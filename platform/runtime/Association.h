// Values attached to an object under a caller's key, without the object's class knowing: a view
// carrying a level, a controller carrying its editing state. A key is any address the caller owns
// (usually a static variable's); the same key on another object is another entry.
//
// The policy says how the object holds the value: Assign holds it weakly (a value that went away
// reads as nothing, never as a dangling object), Retain keeps it alive, Copy keeps a copy (the
// value's "copy" answer; a value that cannot copy itself is kept as it is). The atomic forms behave
// as the nonatomic ones: every entry is read and written under one lock. The values are let go
// when the object dies, after its dealloc, or all at once by removeAssociatedObjects.
#pragma once

#include "platform/runtime/Object.h"

namespace rt {

enum class AssociationPolicy { Assign, RetainNonatomic, CopyNonatomic, Retain, Copy };

// Sets, replaces or (with a null value) removes the entry for `key`.
void setAssociatedObject(Object* object, const void* key, Id value, AssociationPolicy policy);
// The value for `key`, or nothing (no entry, or an assigned value that has died).
Id getAssociatedObject(const Object* object, const void* key);
void removeAssociatedObjects(Object* object);

namespace detail {
struct AssociationTable;
AssociationTable* makeAssociations();
// Frees a table of entries (the object's side record owns it).
void destroyAssociations(AssociationTable* table);
}

} // namespace rt
