// The legacy web view's document reader with arbitrary documents: the input is read as HTML for
// the paragraphs and style sheets it paints, its first half also serving as the web view's own
// style sheet, and as plain text. Every paragraph must be non-empty, no heading level may leave
// 0-6, and every colour must have components in 0-1; nothing may crash or hang.
#include "platform/uikit/web/WebDocumentPicture.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const webpage::DocumentPicture& picture)
{
    for (const auto& block : picture.blocks) {
        if (block.text.empty() || block.heading < 0 || block.heading > 6)
            std::abort();
    }
}

void checkColour(const CGColor& colour)
{
    for (double component : colour.rgba()) {
        if (!(component >= 0 && component <= 1))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto picture = webpage::readDocumentPicture(text);
    check(picture);
    auto colours = webpage::pictureColours(picture, text.substr(0, size / 2));
    checkColour(colours.background);
    checkColour(colours.text);
    check(webpage::plainTextPicture(text));
    return 0;
}
