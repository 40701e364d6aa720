// The effects of the filter tools: effect types 1 to 12, each a display name and the Core Image
// filter (or "|"-joined chain of filters) that makes it. Type 0 is the unfiltered picture, and
// every other value counts as 0. Every call builds a new filter; nothing is cached, so these may be
// called from any thread.
#pragma once

#include "editor/KWFilter.h"

#include <optional>
#include <string_view>

// The lowest and highest effect type that has a filter.
inline constexpr long kKWFilterFirstEffectType = 1;
inline constexpr long kKWFilterLastEffectType = 12;

// "Curve" to "Monochrome" for 1 to 12, "Original" for anything else.
std::string_view KWFilterNameForType(long type);
// The Core Image name entry of types 1 to 12; none for anything else.
std::optional<std::string_view> KWFilterCINameForType(long type);
// A new filter for types 1 to 12 (KWFilterForCINameEntry of the type's entry); none for anything
// else.
rt::Ref<KWFilter> KWFilterForType(long type);
// The filter a Core Image name entry makes: one name gives a plain filter (none when Core Image
// does not make it); names joined by "|" give a chain headed by the first name Core Image makes,
// with every later name it makes as a sub-filter in order, so the head is applied last. Names it
// does not make are skipped; none of them made gives none.
rt::Ref<KWFilter> KWFilterForCINameEntry(std::string_view entry);
// The image through the type's filter; the very image given when the type has none.
rt::Ref<UIImage> KWFilterImageForType(const rt::Ref<UIImage>& image, long type);
