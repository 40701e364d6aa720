// Fonts a page ships, added to the font library's private set.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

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
};
