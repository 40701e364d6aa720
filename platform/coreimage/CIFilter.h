// Core Image filters, made by name. A filter is a bag of named inputs (an image, numbers, vectors,
// colours, a transform) and an output image computed from them when asked; asking again after a
// change gives the new recipe. Filters we do not make give nothing, so callers can fall back.
//
// Inputs take values of their own kind only: a value of another kind (a text for a radius, say)
// raises NSInvalidArgumentException, a key the filter does not have NSUnknownKeyException, as
// key-value coding does elsewhere. Nothing clears an input, and a filter reads a cleared input as
// its default (an image input as no image, which gives no output).
#pragma once

#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NSCoder;
class NSDictionary;

inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIOutputImageKey = "outputImage";
inline constexpr const char* kCIInputBackgroundImageKey = "inputBackgroundImage";
inline constexpr const char* kCIInputRadiusKey = "inputRadius";
inline constexpr const char* kCIInputScaleKey = "inputScale";
inline constexpr const char* kCIInputCenterKey = "inputCenter";
inline constexpr const char* kCIInputTransformKey = "inputTransform";
inline constexpr const char* kCIInputColorKey = "inputColor";
inline constexpr const char* kCIInputIntensityKey = "inputIntensity";

inline constexpr const char* kCIAttributeFilterName = "CIAttributeFilterName";
inline constexpr const char* kCIAttributeFilterDisplayName = "CIAttributeFilterDisplayName";
inline constexpr const char* kCIAttributeFilterCategories = "CIAttributeFilterCategories";
inline constexpr const char* kCIAttributeClass = "CIAttributeClass";
inline constexpr const char* kCIAttributeDefault = "CIAttributeDefault";
inline constexpr const char* kCIAttributeDisplayName = "CIAttributeDisplayName";

namespace ci {

// What an input holds.
enum class InputKind : uint8_t {
    Image, // CIImage
    Number, // NSNumber
    Vector, // CIVector
    Color, // CIColor
    Transform, // NSValue of a CGAffineTransform
};

struct InputDefinition {
    std::string key;
    InputKind kind { InputKind::Number };
    // Nothing for images.
    rt::Id defaultValue;
    std::string displayName;
};

class FilterInputs;

struct FilterDefinition {
    std::string name;
    std::string displayName;
    std::vector<std::string> categories;
    // In the order inputKeys answers them.
    std::vector<InputDefinition> inputs;
    // The output for the inputs as they are; nothing when a needed image is missing.
    std::function<rt::Ref<CIImage>(const FilterInputs&)> apply;
};

// The inputs as the filter's computation reads them: the value set, or the default.
class FilterInputs {
public:
    virtual ~FilterInputs() = default;
    virtual rt::Ref<CIImage> image(std::string_view key) const = 0;
    virtual double number(std::string_view key) const = 0;
    virtual std::vector<double> vector(std::string_view key) const = 0;
    virtual std::vector<double> color(std::string_view key) const = 0; // r, g, b, a
    virtual CGAffineTransform transform(std::string_view key) const = 0;
};

// Adds a filter that filterWithName: then makes (replacing one of the same name).
void registerFilter(FilterDefinition definition);
const FilterDefinition* findFilter(std::string_view name);

} // namespace ci

class CIFilter final : public rt::Object {
    RT_CLASS(CIFilter, rt::Object)
public:
    CIFilter() = default;
    explicit CIFilter(const ci::FilterDefinition* definition);

    // A filter with its inputs at their defaults, or nothing for a name we do not make.
    static rt::Ref<CIFilter> filterWithName(std::string_view name);
    // The names filterWithName: takes, sorted.
    static std::vector<std::string> filterNames();

    std::string name() const;
    // Every input back to its default (the image inputs to nothing).
    void setDefaults();
    std::vector<std::string> inputKeys() const;
    std::vector<std::string> outputKeys() const;
    // An input (its default when it was cleared; nothing for a cleared image), or the output for
    // kCIOutputImageKey. Raises NSUnknownKeyException for other keys.
    rt::Id valueForKey(std::string_view key) const;
    // See the top of the file for what raises.
    void setValueForKey(rt::Id value, std::string_view key);
    void setInputImage(const CIImage* image)
    {
        setValueForKey(rt::Id(const_cast<CIImage*>(image)), kCIInputImageKey);
    }
    rt::Ref<CIImage> outputImage() const;
    // kCIAttributeFilterName, kCIAttributeFilterDisplayName, kCIAttributeFilterCategories, and for
    // each input key a dictionary of its class name, default and display name.
    rt::Ref<NSDictionary> attributes() const;
    // The same filter with the same inputs (images shared, values immutable anyway).
    rt::Ref<CIFilter> copy() const;

    // Keyed coding writes the name ("CIFilterName") and every input that is no image under its
    // own key; reading makes the named filter again (nothing for a name we do not make) and takes
    // each input that reads back as a value of its kind, leaving the rest at their defaults.
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    const ci::InputDefinition* input(std::string_view key) const;
    const ci::FilterDefinition* m_definition { nullptr };
    // Parallel to the definition's inputs; nothing means the default.
    std::vector<rt::Id> m_values;
};
