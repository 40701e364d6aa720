#include "platform/kivbase/PageAnswer.h"

#include <cstdint>
#include <cstring>

namespace {

// Whether any byte of `word` needs an escape in a JSON string: below 0x20, '"' or '\'.
bool needsEscape(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
    uint64_t control = (word - ones * 0x20) & ~word;
    uint64_t zeroInQuote = (quote - ones) & ~quote;
    uint64_t zeroInBackslash = (backslash - ones) & ~backslash;
    return ((control | zeroInQuote | zeroInBackslash) & highs) != 0;
}

} // namespace

void appendJSONStringBody(std::string& out, std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Whole words of bytes that stand as they are: a body is mostly such text.
        if (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (!needsEscape(word)) {
                i += 8;
                continue;
            }
        }
        unsigned char c = static_cast<unsigned char>(text[i++]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - 1 - run);
        run = i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
}

std::string PageAnswer::inlineJSON() const
{
    if (!carriesText || json.empty() || json.back() != '}')
        return json;
    std::string out;
    out.reserve(json.size() + textLength() + 16);
    out.append(json, 0, json.size() - 1);
    out += ",\"text\":\"";
    for (auto& piece : text)
        appendJSONStringBody(out, piece.view());
    out += "\"}";
    return out;
}
