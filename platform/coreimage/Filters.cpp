// The filters filterWithName: makes. The colour filters work on straight (unpremultiplied) colour;
// the photo effects and the monochrome tint are curves of our own (see docs/design.md, "Core
// Image"), fixed so that the same picture always gives the same pixels.
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ci {

namespace {

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

float luma601(const float* rgb)
{
    return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
}

void setGrey(float* rgb, float grey)
{
    rgb[0] = rgb[1] = rgb[2] = clamp01(grey);
}

void saturate(float* rgb, float amount)
{
    float grey = luma601(rgb);
    for (int c = 0; c < 3; ++c)
        rgb[c] = grey + amount * (rgb[c] - grey);
}

void contrast(float* rgb, float amount)
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = 0.5f + amount * (rgb[c] - 0.5f);
}

// c' = offset + gain × c for each of r, g, b, then clamped.
void levels(float* rgb, std::array<float, 3> offset, std::array<float, 3> gain)
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = clamp01(offset[c] + gain[c] * rgb[c]);
}

// The sRGB transfer functions, extended to negative values by symmetry.
float srgbToLinear(float value)
{
    float magnitude = std::fabs(value);
    float linear = magnitude <= 0.04045f ? magnitude / 12.92f : std::pow((magnitude + 0.055f) / 1.055f, 2.4f);
    return std::copysign(linear, value);
}

float linearToSrgb(float value)
{
    float magnitude = std::fabs(value);
    float encoded
        = magnitude <= 0.0031308f ? magnitude * 12.92f : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
    return std::copysign(encoded, value);
}

rt::Ref<CIImage> colorOutput(const FilterInputs& inputs, PixelFunction function)
{
    auto image = inputs.image(kCIInputImageKey);
    if (!image)
        return nullptr;
    return rt::make<CIImage>(makeColorNode(image->node(), std::move(function)));
}

InputDefinition imageInput(const char* key = kCIInputImageKey, const char* displayName = "Image")
{
    return { key, InputKind::Image, nullptr, displayName };
}

InputDefinition numberInput(const char* key, double value, const char* displayName)
{
    return { key, InputKind::Number, NSNumber::numberWithDouble(value), displayName };
}

InputDefinition vectorInput(const char* key, std::vector<double> values, const char* displayName)
{
    return { key, InputKind::Vector, rt::make<CIVector>(std::move(values)), displayName };
}

// A filter of the image input alone whose pixels are `function` of the input's.
FilterDefinition colorFilter(
    const char* name, const char* displayName, const char* category, PixelFunction function)
{
    return { name, displayName, { category, "CICategoryStillImage", "CICategoryVideo" }, { imageInput() },
        [function](const FilterInputs& inputs) { return colorOutput(inputs, function); } };
}

void photoEffect(
    std::vector<FilterDefinition>& out, const char* name, const char* displayName, PixelFunction function)
{
    out.push_back(colorFilter(name, displayName, "CICategoryColorEffect", std::move(function)));
}

} // namespace

void addBuiltInFilters(std::vector<FilterDefinition>& out)
{
    out.push_back({ "CIPixellate", "Pixellate",
        { "CICategoryStylize", "CICategoryStillImage", "CICategoryVideo" },
        { imageInput(), vectorInput(kCIInputCenterKey, { 150, 150 }, "Center"),
            numberInput(kCIInputScaleKey, 8, "Scale") },
        [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
            auto image = inputs.image(kCIInputImageKey);
            if (!image)
                return nullptr;
            auto center = inputs.vector(kCIInputCenterKey);
            center.resize(2, 0.0);
            return rt::make<CIImage>(
                makePixellateNode(image->node(), { center[0], center[1] }, inputs.number(kCIInputScaleKey)));
        } });

    out.push_back(
        { "CIGaussianBlur", "Gaussian Blur", { "CICategoryBlur", "CICategoryStillImage", "CICategoryVideo" },
            { imageInput(), numberInput(kCIInputRadiusKey, 10, "Radius") },
            [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
                auto image = inputs.image(kCIInputImageKey);
                if (!image)
                    return nullptr;
                return rt::make<CIImage>(makeBlurNode(image->node(), inputs.number(kCIInputRadiusKey)));
            } });

    out.push_back({ "CIAffineTransform", "Affine Transform",
        { "CICategoryGeometryAdjustment", "CICategoryStillImage", "CICategoryVideo" },
        { imageInput(),
            { kCIInputTransformKey, InputKind::Transform,
                NSValue::valueWithCGAffineTransform(CGAffineTransformIdentity), "Transform" } },
        [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
            auto image = inputs.image(kCIInputImageKey);
            if (!image)
                return nullptr;
            return image->imageByApplyingTransform(inputs.transform(kCIInputTransformKey));
        } });

    out.push_back({ "CIColorMatrix", "Color Matrix",
        { "CICategoryColorAdjustment", "CICategoryStillImage", "CICategoryVideo" },
        { imageInput(), vectorInput("inputRVector", { 1, 0, 0, 0 }, "Red Vector"),
            vectorInput("inputGVector", { 0, 1, 0, 0 }, "Green Vector"),
            vectorInput("inputBVector", { 0, 0, 1, 0 }, "Blue Vector"),
            vectorInput("inputAVector", { 0, 0, 0, 1 }, "Alpha Vector"),
            vectorInput("inputBiasVector", { 0, 0, 0, 0 }, "Bias Vector") },
        [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
            std::array<std::array<float, 5>, 4> matrix {};
            const char* keys[] { "inputRVector", "inputGVector", "inputBVector", "inputAVector" };
            auto bias = inputs.vector("inputBiasVector");
            bias.resize(4, 0.0);
            for (size_t row = 0; row < 4; ++row) {
                auto values = inputs.vector(keys[row]);
                values.resize(4, 0.0);
                for (size_t c = 0; c < 4; ++c)
                    matrix[row][c] = static_cast<float>(values[c]);
                matrix[row][4] = static_cast<float>(bias[row]);
            }
            return colorOutput(inputs, [matrix](float* rgba) {
                float in[4] { rgba[0], rgba[1], rgba[2], rgba[3] };
                for (size_t row = 0; row < 4; ++row)
                    rgba[row] = matrix[row][0] * in[0] + matrix[row][1] * in[1] + matrix[row][2] * in[2]
                        + matrix[row][3] * in[3] + matrix[row][4];
            });
        } });

    out.push_back(colorFilter("CIColorInvert", "Color Invert", "CICategoryColorEffect", [](float* rgba) {
        for (int c = 0; c < 3; ++c)
            rgba[c] = 1 - rgba[c];
    }));
    out.push_back(colorFilter(
        "CISRGBToneCurveToLinear", "sRGB Tone Curve to Linear", "CICategoryColorAdjustment", [](float* rgba) {
            for (int c = 0; c < 3; ++c)
                rgba[c] = srgbToLinear(rgba[c]);
        }));
    out.push_back(colorFilter(
        "CILinearToSRGBToneCurve", "Linear to sRGB Tone Curve", "CICategoryColorAdjustment", [](float* rgba) {
            for (int c = 0; c < 3; ++c)
                rgba[c] = linearToSrgb(rgba[c]);
        }));

    out.push_back({ "CIColorMonochrome", "Color Monochrome",
        { "CICategoryColorEffect", "CICategoryStillImage", "CICategoryVideo" },
        { imageInput(),
            { kCIInputColorKey, InputKind::Color, CIColor::colorWithRed(0.6, 0.45, 0.3, 1), "Color" },
            numberInput(kCIInputIntensityKey, 1, "Intensity") },
        [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
            auto color = inputs.color(kCIInputColorKey);
            std::array<float, 3> tint { static_cast<float>(color[0]), static_cast<float>(color[1]),
                static_cast<float>(color[2]) };
            double intensity = inputs.number(kCIInputIntensityKey);
            auto amount
                = static_cast<float>(std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 0.0);
            return colorOutput(inputs, [tint, amount](float* rgba) {
                // The picture's Rec. 709 luminance, laid over the tint: black stays black, white
                // white, and middle grey becomes the tint itself.
                float light = clamp01(0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2]);
                for (int c = 0; c < 3; ++c) {
                    float tinted = light < 0.5f ? 2 * light * tint[c] : 1 - 2 * (1 - light) * (1 - tint[c]);
                    rgba[c] = rgba[c] + amount * (tinted - rgba[c]);
                }
            });
        } });

    photoEffect(
        out, "CIPhotoEffectMono", "Photo Effect Mono", [](float* rgba) { setGrey(rgba, luma601(rgba)); });
    photoEffect(out, "CIPhotoEffectNoir", "Photo Effect Noir",
        [](float* rgba) { setGrey(rgba, 0.5f + 1.6f * (luma601(rgba) - 0.5f)); });
    photoEffect(out, "CIPhotoEffectTonal", "Photo Effect Tonal",
        [](float* rgba) { setGrey(rgba, 0.06f + 0.88f * std::pow(clamp01(luma601(rgba)), 0.9f)); });
    photoEffect(out, "CIPhotoEffectChrome", "Photo Effect Chrome", [](float* rgba) {
        saturate(rgba, 1.25f);
        contrast(rgba, 1.1f);
        levels(rgba, { 0, 0, 0 }, { 1, 1, 1 });
    });
    photoEffect(out, "CIPhotoEffectFade", "Photo Effect Fade", [](float* rgba) {
        saturate(rgba, 0.7f);
        levels(rgba, { 0.08f, 0.08f, 0.08f }, { 0.84f, 0.84f, 0.84f });
    });
    photoEffect(out, "CIPhotoEffectInstant", "Photo Effect Instant", [](float* rgba) {
        saturate(rgba, 0.85f);
        levels(rgba, { 0.05f, 0.03f, 0.02f }, { 0.95f, 0.92f, 0.8f });
    });
    photoEffect(out, "CIPhotoEffectProcess", "Photo Effect Process", [](float* rgba) {
        contrast(rgba, 1.1f);
        levels(rgba, { 0, 0.02f, 0.06f }, { 0.92f, 0.98f, 0.94f });
    });
    photoEffect(out, "CIPhotoEffectTransfer", "Photo Effect Transfer", [](float* rgba) {
        saturate(rgba, 0.9f);
        levels(rgba, { 0.02f, 0.02f, 0.03f }, { 1, 0.96f, 0.85f });
    });

    out.push_back({ "CISourceOverCompositing", "Source Over Compositing",
        { "CICategoryCompositeOperation", "CICategoryStillImage", "CICategoryVideo" },
        { imageInput(), imageInput(kCIInputBackgroundImageKey, "Background Image") },
        [](const FilterInputs& inputs) -> rt::Ref<CIImage> {
            auto image = inputs.image(kCIInputImageKey);
            if (!image)
                return nullptr;
            return image->imageByCompositingOverImage(inputs.image(kCIInputBackgroundImageKey).get());
        } });
}

} // namespace ci
