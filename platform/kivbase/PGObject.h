// Identifiers for objects a page creates and names later.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string_view>

class PGObject final : public rt::Object {
    RT_CLASS(PGObject, rt::Object)
public:
    // "<prefix><uuid>", the uuid in upper-case hex with dashes.
    static rt::Ref<NSString> genUUID(std::string_view prefix);
};
