#include "platform/kivbase/ScriptMessage.h"

#include "platform/base/NSJSONSerialization.h"

#include <algorithm>

namespace {

// A name written between quotes at `at` with nothing to unescape or decode: its bytes, and `at`
// moved past the closing quote; nothing when it is empty or holds anything else.
std::optional<std::string_view> plainName(std::string_view text, size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    size_t start = at + 1;
    size_t end = start;
    while (end < text.size() && text[end] != '"') {
        auto c = static_cast<unsigned char>(text[end]);
        if (c < 0x20 || c > 0x7E || c == '\\')
            return std::nullopt;
        ++end;
    }
    if (end == text.size() || end == start)
        return std::nullopt;
    at = end + 1;
    return text.substr(start, end - start);
}

bool takes(std::string_view text, size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

} // namespace

std::optional<ScriptMessageParts> readUsualScriptMessage(std::string_view text, ScriptArgumentsMemo* memo)
{
    size_t at = 0;
    if (!takes(text, at, '['))
        return std::nullopt;
    auto feature = plainName(text, at);
    if (!feature || !takes(text, at, ','))
        return std::nullopt;
    auto method = plainName(text, at);
    if (!method || !takes(text, at, ','))
        return std::nullopt;
    // The arguments run from here to the message's closing bracket. Read alone they are one level
    // less deep than inside the message, so a text that could reach the reader's deepest nesting
    // there is left to the general reader, which refuses it as before.
    if (text.size() < at + 3 || text[at] != '[' || text.back() != ']')
        return std::nullopt;
    std::string_view arguments = text.substr(at, text.size() - 1 - at);
    if (arguments.back() != ']')
        return std::nullopt;
    if (arguments.size() >= NSJSONSerialization::kMaxDepth
        && static_cast<size_t>(
               std::count_if(arguments.begin(), arguments.end(), [](char c) { return c == '[' || c == '{'; }))
            >= NSJSONSerialization::kMaxDepth)
        return std::nullopt;
    if (memo && memo->arguments && memo->text == arguments)
        return ScriptMessageParts { *feature, *method, memo->arguments };
    auto read = NSJSONSerialization::JSONObjectWithUTF8(arguments);
    if (!read.ok())
        return std::nullopt;
    auto array = rt::dynamicCast<NSArray>(read.value());
    if (!array)
        return std::nullopt;
    if (memo && arguments.size() <= ScriptArgumentsMemo::kLongestText) {
        memo->text.assign(arguments);
        memo->arguments = array;
    }
    return ScriptMessageParts { *feature, *method, std::move(array) };
}
