// Core Image's small values: a vector of doubles (filter parameters such as colour-matrix rows and
// centres) and a colour of straight RGBA components (no colour space: values pass as they are).
// Both are immutable and compare by value.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

class NSCoder;

class CIVector final : public rt::Object {
    RT_CLASS(CIVector, rt::Object)
public:
    CIVector() = default;
    explicit CIVector(std::vector<double> values)
        : m_values(std::move(values))
    {
    }

    static rt::Ref<CIVector> vectorWithValues(std::span<const double> values);
    // The platform's vectorWithValues:count: over a C array; nothing for a null array with a count.
    static rt::Ref<CIVector> vectorWithValuesCount(const double* values, size_t count);
    static rt::Ref<CIVector> vectorWithX(double x);
    static rt::Ref<CIVector> vectorWithXY(double x, double y);
    static rt::Ref<CIVector> vectorWithXYZ(double x, double y, double z);
    static rt::Ref<CIVector> vectorWithXYZW(double x, double y, double z, double w);
    static rt::Ref<CIVector> vectorWithCGPoint(CGPoint point);
    static rt::Ref<CIVector> vectorWithCGRect(CGRect rect);
    static rt::Ref<CIVector> vectorWithCGAffineTransform(CGAffineTransform transform);
    // "[1 0 0 0]" or a single number, as vectorWithString: reads; nothing for other texts.
    static rt::Ref<CIVector> vectorWithString(std::string_view text);

    size_t count() const { return m_values.size(); }
    // 0 past the end, as on the platform.
    double valueAtIndex(size_t index) const { return index < m_values.size() ? m_values[index] : 0; }
    double X() const { return valueAtIndex(0); }
    double Y() const { return valueAtIndex(1); }
    double Z() const { return valueAtIndex(2); }
    double W() const { return valueAtIndex(3); }
    CGPoint CGPointValue() const { return { X(), Y() }; }
    CGRect CGRectValue() const { return { { X(), Y() }, { Z(), W() } }; }
    const std::vector<double>& values() const { return m_values; }
    // "[1 0 0 0]".
    std::string stringRepresentation() const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    std::string describe() const override { return stringRepresentation(); }

    // Keyed coding: the string representation under "CIVectorString".
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    std::vector<double> m_values;
};

class CIColor final : public rt::Object {
    RT_CLASS(CIColor, rt::Object)
public:
    CIColor() = default;
    CIColor(double red, double green, double blue, double alpha)
        : m_red(red)
        , m_green(green)
        , m_blue(blue)
        , m_alpha(alpha)
    {
    }

    static rt::Ref<CIColor> colorWithRed(double red, double green, double blue, double alpha = 1);
    static rt::Ref<CIColor> colorWithRedGreenBlue(double red, double green, double blue)
    {
        return colorWithRed(red, green, blue, 1);
    }
    // "0.6 0.45 0.3 1" (alpha optional), as stringRepresentation writes; nothing for other texts.
    static rt::Ref<CIColor> colorWithString(std::string_view text);

    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    size_t numberOfComponents() const { return 4; }
    std::string stringRepresentation() const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    std::string describe() const override { return stringRepresentation(); }

    // Keyed coding: the string representation under "CIColorString".
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    double m_red { 0 };
    double m_green { 0 };
    double m_blue { 0 };
    double m_alpha { 1 };
};
