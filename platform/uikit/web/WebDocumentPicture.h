// What the legacy web view paints of a document: no CSS engine, no boxes, just enough for a page
// to look like itself in a picture, so that a blank page and a page with content differ.
//
// - The canvas colour: the `background-color` (or the colour inside `background`) of html, else
//   of body, from their `style` attributes and from rules of the document's <style> elements and
//   the web view's own style sheet whose selector list names `html`, `:root` or `body` alone
//   (later rules win; a style attribute wins over rules; !important is not weighed). Nothing
//   found: white.
// - The text colour: `color` of body, else of html, read the same way; else black.
// - The visible text, in document order, as paragraphs: every block element (p, div, li, h1-h6,
//   br, tr, ...) starts a new one; white space collapses; character references are decoded. Not
//   shown: head content (title, style, script), template, noscript, iframe, elements with the
//   `hidden` attribute or an inline `display:none`. Headings are bold at the usual sizes (32,
//   24, 19, 16, 13, 11 points), other text 16 points.
// - Layout: an 8-point margin, paragraphs wrapped to the width through pango, a gap of half a
//   line between them; what falls below the bottom is not drawn.
// Plain-text documents show their lines as they are.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CGContext;

namespace webpage {

struct PaintedBlock final {
    std::string text;
    // 1 to 6 for a heading, 0 for other text.
    int heading { 0 };
};

struct DocumentPicture final {
    // The text of the <style> elements, in order.
    std::vector<std::string> styleSheets;
    // The style attributes of html and body.
    std::string htmlStyle;
    std::string bodyStyle;
    std::vector<PaintedBlock> blocks;
};

// The colours a picture paints with once the web view's own sheet is taken in.
struct PictureColours final {
    CGColor background;
    CGColor text;
};

DocumentPicture readDocumentPicture(std::string_view html);
DocumentPicture plainTextPicture(std::string_view text);
PictureColours pictureColours(const DocumentPicture& picture, std::string_view userStyleSheet);
// Paints the canvas over `bounds` and the text from its top-left corner.
void drawDocumentPicture(
    CGContext& context, const DocumentPicture& picture, std::string_view userStyleSheet, CGRect bounds);

} // namespace webpage
