// Engine helpers the drawing views stand on: fonts a page ships, the engine's process-wide item
// store, generated ids, retina variants of paths, fresh names in a folder, and script rectangles
// ({"left", "top", "width", "height"} in "px", "%" or "auto") read against a reference size.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <optional>
#include <string>
#include <string_view>

class H5CoreTool final {
public:
    // Adds the font file at `path` to the font library's private set (nothing else of the fixed
    // set changes) and answers the first family it holds; nothing for a file that holds no font.
    // A file already added answers its family again without being read twice.
    static rt::Ref<NSString> dynamicLoadFont(std::string_view path);
    // What the item store keeps about a loaded font: {"name": family, "path": path}; nothing when
    // the file holds no font.
    static rt::Ref<NSDictionary> dynamicLoadFontMeta(std::string_view path);

    // The engine's item store (QNDCore getItemForKey:/setItem:forKey:): any object under a text
    // key, for the life of the process, from any thread.
    static rt::Id getItemForKey(std::string_view key);
    static void setItem(rt::Id item, std::string_view key);

    // "<prefix><uuid>", the uuid in upper-case hex with dashes (PGObject genUUID:).
    static rt::Ref<NSString> genUUID(std::string_view prefix);
    // The variant of `path` for a screen scale: "a/b@2x.png" for "a/b.png" at 2; the path itself
    // at scale 1 or below, or when the name already carries a scale.
    static std::string getRetainPath(std::string_view path, long scale);
    // A path in `directory` that names no file yet ("<directory>/<uuid>").
    static std::string uniquePathInPath(std::string_view directory);
};

// How a script rectangle is read: each of "left", "top", "width", "height" may be a number, a
// decimal text, with "px", a percentage of the reference's width (left, width) or height (top,
// height), or "auto" (0 for the offsets; for the sides what is left of the reference after the
// offset). Missing keys read as "auto". A value of another form is an error, and so is a value
// that is not a dictionary.
struct JSRectError final {
    std::string key;
};
std::optional<CGRect> getValueFromJSRect(
    const rt::Object* value, CGSize reference, JSRectError* error = nullptr);
