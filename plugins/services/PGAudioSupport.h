// Small readers of the audio plug-in's parameter arrays, shared by its recorder and players.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace pgaudio {

// Element `index` of `p` when it is a text.
inline rt::Ref<NSString> textAt(NSArray* p, size_t index)
{
    return p && index < p->count() ? rt::dynamicCast<NSString>(p->objectAtIndex(index)) : nullptr;
}

// A number, or a text that reads wholly as one ("8000", "1.5"); nothing otherwise.
inline std::optional<double> numberOrText(const rt::Id& value)
{
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return number->doubleValue();
    if (auto text = rt::dynamicCast<NSString>(value)) {
        std::string s = text->utf8();
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        if (!s.empty() && end && *end == '\0')
            return v;
    }
    return std::nullopt;
}

inline std::string lowercase(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace pgaudio
