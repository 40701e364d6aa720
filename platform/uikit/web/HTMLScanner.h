// Just enough of an HTML reader for a web view that does not render: the document's title and its
// script elements in document order. Comments, and the raw text of elements whose content is never
// markup (style, textarea, noscript, template, xmp), are stepped over, so a script inside them is not
// taken for a real one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webpage {

// One <script> element as written.
struct ScriptElement final {
    // The src attribute, entities decoded; nothing for an inline script.
    std::optional<std::string> src;
    // The element's text (inline scripts; ignored when src is set, as in browsers).
    std::string text;
    // The type attribute; nothing when absent.
    std::optional<std::string> type;
    // Line of the first character of the text, counting from 1, for error locations.
    int line { 1 };
};

struct HTMLScan final {
    // The text of the first <title>, entities decoded, not yet whitespace-collapsed; nothing when the
    // document has no title element.
    std::optional<std::string> title;
    std::vector<ScriptElement> scripts;
};

HTMLScan scanHTML(std::string_view html);

// Replaces character references: the named ones a page commonly uses and every numeric one
// (invalid code points become U+FFFD). Unknown or unterminated references stay as written.
std::string decodeEntities(std::string_view text);

// Strips leading and trailing ASCII white space and collapses each run inside to one space, as
// document.title does.
std::string collapseWhitespace(std::string_view text);

// Whether a script element with this type attribute holds classic JavaScript (an absent or empty
// type does); module scripts are not run.
bool isJavaScriptType(const std::optional<std::string>& type);

// The reader's pieces, for other readings of a document.
struct Tag final {
    // Lowercase.
    std::string name;
    // Lowercase names, entity-decoded values, the first of two alike kept.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Just past its '>' (or the end of the text).
    size_t end { 0 };

    std::optional<std::string> attribute(std::string_view wanted) const;
};
// The start tag whose name begins at html[at] (just past '<').
Tag readStartTag(std::string_view html, size_t at);
// Where "</name" closes a raw-text element, or npos.
size_t findClosingTag(std::string_view html, size_t from, std::string_view name);
// Past the '>' that ends the tag starting at or after `from`, or the end of the text.
size_t skipPastTagEnd(std::string_view html, size_t from);
// Elements whose content is text, never markup (style, textarea, noscript, template, ...).
bool isRawTextElement(std::string_view name);

} // namespace webpage
