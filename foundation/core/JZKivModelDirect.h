// Internal to the model mapper: models straight from JSON text, without the platform's JSON tree,
// giving what the dictionary path gives for the same text (see JZKivModelDirect.cpp).
#pragma once

#include "foundation/core/JZKivModel.h"

#include <optional>

namespace zyl::model {

// jzZYL_modelWithJSON and jzZYL_modelArrayWithClass:json: of a text; nothing at all (no optional
// value) when the text must take the dictionary path.
std::optional<rt::Id> directModelWithJSON(rt::Class* cls, const NSString& json);
std::optional<rt::Id> directModelArrayWithJSON(rt::Class* cls, const NSString& json);

} // namespace zyl::model
