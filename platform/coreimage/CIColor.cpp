#include "platform/coreimage/CIColor.h"

#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Numbers separated by spaces (commas allowed), all finite; nothing for anything else.
std::optional<std::vector<double>> readNumbers(std::string_view text)
{
    std::vector<double> values;
    size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
            ++at;
            continue;
        }
        double value = 0;
        auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
        at = static_cast<size_t>(end - text.data());
    }
    return values;
}

std::string formatNumber(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

size_t hashValues(std::span<const double> values)
{
    size_t seed = values.size();
    for (double value : values)
        seed = seed * 1000003u ^ std::hash<double> {}(value == 0 ? 0.0 : value);
    return seed;
}

} // namespace

rt::Ref<CIVector> CIVector::vectorWithValues(std::span<const double> values)
{
    return rt::make<CIVector>(std::vector<double>(values.begin(), values.end()));
}

rt::Ref<CIVector> CIVector::vectorWithValuesCount(const double* values, size_t count)
{
    if (!values && count)
        return nullptr;
    return vectorWithValues({ values, count });
}

rt::Ref<CIVector> CIVector::vectorWithX(double x)
{
    return rt::make<CIVector>(std::vector<double> { x });
}

rt::Ref<CIVector> CIVector::vectorWithXY(double x, double y)
{
    return rt::make<CIVector>(std::vector<double> { x, y });
}

rt::Ref<CIVector> CIVector::vectorWithXYZ(double x, double y, double z)
{
    return rt::make<CIVector>(std::vector<double> { x, y, z });
}

rt::Ref<CIVector> CIVector::vectorWithXYZW(double x, double y, double z, double w)
{
    return rt::make<CIVector>(std::vector<double> { x, y, z, w });
}

rt::Ref<CIVector> CIVector::vectorWithCGPoint(CGPoint point)
{
    return vectorWithXY(point.x, point.y);
}

rt::Ref<CIVector> CIVector::vectorWithCGRect(CGRect rect)
{
    return vectorWithXYZW(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

rt::Ref<CIVector> CIVector::vectorWithCGAffineTransform(CGAffineTransform t)
{
    return rt::make<CIVector>(std::vector<double> { t.a, t.b, t.c, t.d, t.tx, t.ty });
}

rt::Ref<CIVector> CIVector::vectorWithString(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\n");
    size_t last = text.find_last_not_of(" \t\n");
    if (first == std::string_view::npos)
        return nullptr;
    text = text.substr(first, last - first + 1);
    if (text.front() == '[') {
        if (text.back() != ']')
            return nullptr;
        text = text.substr(1, text.size() - 2);
    }
    auto values = readNumbers(text);
    if (!values)
        return nullptr;
    return rt::make<CIVector>(std::move(*values));
}

std::string CIVector::stringRepresentation() const
{
    std::string text = "[";
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i)
            text += ' ';
        text += formatNumber(m_values[i]);
    }
    return text + "]";
}

bool CIVector::isEqual(const rt::Object* other) const
{
    auto* vector = dynamic_cast<const CIVector*>(other);
    return vector && vector->m_values == m_values;
}

size_t CIVector::hash() const
{
    return hashValues(m_values);
}

void CIVector::encodeWithCoder(NSCoder* coder) const
{
    if (auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder))
        archiver->encodeObject(NSString::string(stringRepresentation()).get(), "CIVectorString");
}

rt::Id CIVector::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    auto text = reader ? rt::dynamicCast<NSString>(reader->decodeObject("CIVectorString")) : nullptr;
    auto vector = text ? vectorWithString(text->utf8()) : nullptr;
    if (!vector)
        return nullptr;
    m_values = vector->m_values;
    return rt::Id(this);
}

RT_IMPLEMENT(CIVector)
{
    cls.method<&CIVector::encodeWithCoder>("encodeWithCoder:")
        .method<&CIVector::initWithCoder>("initWithCoder:");
    cls.classMethod<&CIVector::vectorWithX>("vectorWithX:");
    cls.classMethod<&CIVector::vectorWithXY>("vectorWithX:Y:");
    cls.classMethod<&CIVector::vectorWithXYZ>("vectorWithX:Y:Z:");
    cls.classMethod<&CIVector::vectorWithXYZW>("vectorWithX:Y:Z:W:");
    cls.classMethod<&CIVector::vectorWithCGPoint>("vectorWithCGPoint:");
    cls.classMethod<&CIVector::vectorWithCGRect>("vectorWithCGRect:");
    cls.method<&CIVector::count>("count");
    cls.method<&CIVector::valueAtIndex>("valueAtIndex:");
    cls.method<&CIVector::X>("X").method<&CIVector::Y>("Y").method<&CIVector::Z>("Z").method<&CIVector::W>(
        "W");
    cls.method<&CIVector::stringRepresentation>("stringRepresentation");
}

rt::Ref<CIColor> CIColor::colorWithRed(double red, double green, double blue, double alpha)
{
    return rt::make<CIColor>(red, green, blue, alpha);
}

rt::Ref<CIColor> CIColor::colorWithString(std::string_view text)
{
    auto values = readNumbers(text);
    if (!values || (values->size() != 3 && values->size() != 4))
        return nullptr;
    return colorWithRed((*values)[0], (*values)[1], (*values)[2], values->size() == 4 ? (*values)[3] : 1);
}

std::string CIColor::stringRepresentation() const
{
    return formatNumber(m_red) + " " + formatNumber(m_green) + " " + formatNumber(m_blue) + " "
        + formatNumber(m_alpha);
}

bool CIColor::isEqual(const rt::Object* other) const
{
    auto* color = dynamic_cast<const CIColor*>(other);
    return color && color->m_red == m_red && color->m_green == m_green && color->m_blue == m_blue
        && color->m_alpha == m_alpha;
}

size_t CIColor::hash() const
{
    double values[] { m_red, m_green, m_blue, m_alpha };
    return hashValues(values);
}

void CIColor::encodeWithCoder(NSCoder* coder) const
{
    if (auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder))
        archiver->encodeObject(NSString::string(stringRepresentation()).get(), "CIColorString");
}

rt::Id CIColor::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    auto text = reader ? rt::dynamicCast<NSString>(reader->decodeObject("CIColorString")) : nullptr;
    auto color = text ? colorWithString(text->utf8()) : nullptr;
    if (!color)
        return nullptr;
    m_red = color->m_red;
    m_green = color->m_green;
    m_blue = color->m_blue;
    m_alpha = color->m_alpha;
    return rt::Id(this);
}

RT_IMPLEMENT(CIColor)
{
    cls.method<&CIColor::encodeWithCoder>("encodeWithCoder:")
        .method<&CIColor::initWithCoder>("initWithCoder:");
    cls.classMethod<&CIColor::colorWithRed>("colorWithRed:green:blue:alpha:");
    cls.classMethod<&CIColor::colorWithRedGreenBlue>("colorWithRed:green:blue:");
    cls.method<&CIColor::red>("red").method<&CIColor::green>("green").method<&CIColor::blue>("blue");
    cls.method<&CIColor::alpha>("alpha");
    cls.method<&CIColor::stringRepresentation>("stringRepresentation");
}
