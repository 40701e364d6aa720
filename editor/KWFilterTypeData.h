// The edit data of a view whose look is chosen by a type number (an effect, a colour matrix): one
// entry holding the type, none for type 0.
#pragma once

#include "platform/base/NSDictionary.h"

#include <string_view>

// {key: type} as an unsigned integer number; nothing for type 0.
rt::Ref<NSDictionary> KWFilterTypeData(std::string_view key, unsigned long type);
// The integer value of the number under `key`; 0 when there is no such entry or it is no number.
unsigned long KWFilterTypeFromData(const NSDictionary* data, std::string_view key);
