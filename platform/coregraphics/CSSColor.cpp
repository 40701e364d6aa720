#include "platform/coregraphics/CSSColor.h"

#include "platform/base/ASCII.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace cg {

namespace {

std::string_view trimmedView(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

CGColor rgba(double red, double green, double blue, double alpha)
{
    return CGColor { kCGColorSpaceModelRGB, { red, green, blue, alpha } };
}

std::optional<CGColor> hexColor(std::string_view hex)
{
    std::vector<int> digits;
    for (char c : hex) {
        int d = ascii::hexValue(c);
        if (d < 0)
            return std::nullopt;
        digits.push_back(d);
    }
    auto channel = [&](size_t i, size_t width) {
        return width == 1 ? (digits[i] * 17) / 255.0 : (digits[i] * 16 + digits[i + 1]) / 255.0;
    };
    switch (digits.size()) {
    case 3:
        return rgba(channel(0, 1), channel(1, 1), channel(2, 1), 1);
    case 6:
        return rgba(channel(0, 2), channel(2, 2), channel(4, 2), 1);
    case 8:
        return rgba(channel(0, 2), channel(2, 2), channel(4, 2), channel(6, 2));
    default:
        return std::nullopt;
    }
}

// "rgb(…)" or "rgba(…)" arguments: three channels 0–255 and, for rgba, an alpha 0–1.
std::optional<CGColor> functionalColor(std::string_view text)
{
    bool withAlpha = text.starts_with("rgba(");
    if ((!withAlpha && !text.starts_with("rgb(")) || !text.ends_with(")"))
        return std::nullopt;
    std::string_view inner = text.substr(withAlpha ? 5 : 4, text.size() - (withAlpha ? 6 : 5));
    std::vector<double> parts;
    for (size_t start = 0;;) {
        size_t comma = inner.find(',', start);
        std::string_view part = trimmedView(
            inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        double value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return std::nullopt;
        parts.push_back(value);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != (withAlpha ? 4u : 3u))
        return std::nullopt;
    auto clamp = [](double v, double high) { return std::clamp(v, 0.0, high); };
    return rgba(clamp(parts[0], 255) / 255, clamp(parts[1], 255) / 255, clamp(parts[2], 255) / 255,
        withAlpha ? clamp(parts[3], 1) : 1.0);
}

} // namespace

std::optional<CGColor> colorFromCSS(std::string_view text)
{
    std::string lower = ascii::lowered(trimmedView(text));
    if (lower.starts_with("#"))
        return hexColor(std::string_view(lower).substr(1));
    if (lower == "transparent")
        return rgba(0, 0, 0, 0);
    if (auto color = functionalColor(lower))
        return color;
    static constexpr std::pair<std::string_view, unsigned> kNamed[] = {
        { "black", 0x000000 },
        { "white", 0xffffff },
        { "red", 0xff0000 },
        { "green", 0x008000 },
        { "blue", 0x0000ff },
        { "yellow", 0xffff00 },
        { "gray", 0x808080 },
        { "grey", 0x808080 },
        { "orange", 0xffa500 },
        { "purple", 0x800080 },
    };
    for (const auto& [name, rgb] : kNamed) {
        if (lower == name)
            return rgba(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1);
    }
    return std::nullopt;
}

} // namespace cg
