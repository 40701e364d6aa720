#include "platform/base/Geometry.h"

#include <double-conversion/double-to-string.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <vector>

std::string geometryNumberText(double value)
{
    using double_conversion::DoubleToStringConverter;
    // The switch to exponent form and the two-digit exponent follow "%g", so texts stay familiar to
    // anyone comparing them with the platform's; the digits are the shortest that read back exactly.
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -4, 17, 0, 0, 2);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    converter.ToShortest(value, &builder);
    return builder.Finalize();
}

namespace {

std::string joined(std::initializer_list<double> values)
{
    std::string out;
    for (double value : values) {
        if (!out.empty())
            out += ", ";
        out += geometryNumberText(value);
    }
    return out;
}

// The numbers of a text in order, skipping whatever lies between them.
std::vector<double> numbersIn(std::string_view text, size_t wanted)
{
    std::vector<double> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end && numbers.size() < wanted) {
        if (std::string_view("+-.0123456789").find(*at) == std::string_view::npos) {
            ++at;
            continue;
        }
        const char* start = at;
        // from_chars takes no leading '+', which the platform's scanner accepts.
        if (*start == '+' && start + 1 < end)
            ++start;
        double value = 0;
        auto [next, error] = std::from_chars(start, end, value);
        if (error == std::errc() && next != start) {
            numbers.push_back(value);
            at = next;
        } else if (error == std::errc::result_out_of_range && next != start) {
            // A literal beyond the double range is still a number of the text; skip it whole.
            numbers.push_back(0);
            at = next;
        } else {
            ++at;
        }
    }
    return numbers;
}

} // namespace

std::string NSStringFromCGPoint(CGPoint point)
{
    return "{" + joined({ point.x, point.y }) + "}";
}

std::string NSStringFromCGSize(CGSize size)
{
    return "{" + joined({ size.width, size.height }) + "}";
}

std::string NSStringFromCGRect(CGRect rect)
{
    return "{" + NSStringFromCGPoint(rect.origin) + ", " + NSStringFromCGSize(rect.size) + "}";
}

std::string NSStringFromRange(NSRange range)
{
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

std::string NSStringFromUIEdgeInsets(UIEdgeInsets insets)
{
    return "{" + joined({ insets.top, insets.left, insets.bottom, insets.right }) + "}";
}

std::string NSStringFromCGAffineTransform(CGAffineTransform t)
{
    return "[" + joined({ t.a, t.b, t.c, t.d, t.tx, t.ty }) + "]";
}

std::string NSStringFromUIOffset(UIOffset offset)
{
    return "{" + joined({ offset.horizontal, offset.vertical }) + "}";
}

CGPoint CGPointFromString(std::string_view text)
{
    auto n = numbersIn(text, 2);
    return n.size() == 2 ? CGPoint { n[0], n[1] } : CGPoint {};
}

CGSize CGSizeFromString(std::string_view text)
{
    auto n = numbersIn(text, 2);
    return n.size() == 2 ? CGSize { n[0], n[1] } : CGSize {};
}

CGRect CGRectFromString(std::string_view text)
{
    auto n = numbersIn(text, 4);
    return n.size() == 4 ? CGRect { { n[0], n[1] }, { n[2], n[3] } } : CGRect {};
}

UIEdgeInsets UIEdgeInsetsFromString(std::string_view text)
{
    auto n = numbersIn(text, 4);
    return n.size() == 4 ? UIEdgeInsets { n[0], n[1], n[2], n[3] } : UIEdgeInsets {};
}

UIOffset UIOffsetFromString(std::string_view text)
{
    auto n = numbersIn(text, 2);
    return n.size() == 2 ? UIOffset { n[0], n[1] } : UIOffset {};
}

NSRange NSRangeFromString(std::string_view text)
{
    // Ranges hold whole non-negative numbers: read runs of digits only, saturating rather than
    // wrapping on an overlong run.
    std::array<unsigned long long, 2> values {};
    size_t found = 0;
    size_t i = 0;
    while (i < text.size() && found < values.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        unsigned long long value = 0;
        bool saturated = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            unsigned long long digit = static_cast<unsigned long long>(text[i] - '0');
            if (saturated || __builtin_mul_overflow(value, 10ULL, &value)
                || __builtin_add_overflow(value, digit, &value)) {
                saturated = true;
                value = ~0ULL;
            }
        }
        values[found++] = value;
    }
    return { values[0], values[1] };
}
