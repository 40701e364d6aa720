// What the native dialogs plug-in's sources share: reading a call's positional parameters and the
// user texts of its default buttons.
#pragma once

#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PGMethod.h"

#include <string_view>

namespace nativeui {

// arguments[1], the positional parameters P0, P1, ...; nothing when it is no array.
inline rt::Ref<NSArray> params(const PGMethod* method)
{
    return method ? rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1)) : nullptr;
}

// P<i>, nothing past the end.
inline rt::Id param(const NSArray* params, size_t index)
{
    return params && index < params->count() ? params->objectAtIndex(index) : nullptr;
}

template <class T> rt::Ref<T> paramAs(const NSArray* params, size_t index)
{
    return rt::dynamicCast<T>(param(params, index));
}

inline size_t paramCount(const NSArray* params)
{
    return params ? params->count() : 0;
}

inline rt::Ref<NSString> userText(std::string_view key)
{
    return JZLocalizable::userLocalizedStringForKey(NSString::string(key));
}

// ASCII comparison without regard to case, as option words are compared.
inline bool sameWord(const NSString* text, std::string_view word)
{
    return text && ascii::equalsIgnoringCase(text->utf8(), word);
}

} // namespace nativeui
