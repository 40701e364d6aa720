// Core Image's detector, for QR codes only: ZBar reads the codes (QRScan.h) from the image's pixels
// as seen over white. Each feature carries the code's message and where it lies, in the image's own
// y-up space.
//
// Its test-facing side, ci::QRDetectorScript, lets a test decide what the detector answers and read
// how often it was asked, for code that must behave the same whether a code was found or not.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/QRScan.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIImage;
class NSArray;
class NSDictionary;
class NSString;

// Detector types; only the QR type makes a detector.
inline constexpr std::string_view CIDetectorTypeQRCode = "CIDetectorTypeQRCode";
inline constexpr std::string_view CIDetectorTypeFace = "CIDetectorTypeFace";
inline constexpr std::string_view CIDetectorTypeRectangle = "CIDetectorTypeRectangle";
inline constexpr std::string_view CIDetectorTypeText = "CIDetectorTypeText";

// Option keys and values. High accuracy, the default, runs ZBar on every row and column of pixels;
// low accuracy on every second one, which still finds codes whose modules are three pixels or wider.
inline constexpr std::string_view CIDetectorAccuracy = "CIDetectorAccuracy";
inline constexpr std::string_view CIDetectorAccuracyLow = "CIDetectorAccuracyLow";
inline constexpr std::string_view CIDetectorAccuracyHigh = "CIDetectorAccuracyHigh";
// Taken and not needed: a QR code is found however it is turned, and features are placed in the
// image's own space whatever its display orientation.
inline constexpr std::string_view CIDetectorImageOrientation = "CIDetectorImageOrientation";

inline constexpr std::string_view CIFeatureTypeQRCode = "QRCode";

class CIFeature : public rt::Object {
    RT_CLASS(CIFeature, rt::Object)
public:
    CIFeature() = default;
    // CIFeatureTypeQRCode for a QR code's feature.
    virtual rt::Ref<NSString> type() const { return nullptr; }
    // The smallest rectangle that holds the feature, in the image's y-up space.
    CGRect bounds() const { return m_bounds; }

protected:
    CGRect m_bounds {};
};

class CIQRCodeFeature final : public CIFeature {
    RT_CLASS(CIQRCodeFeature, CIFeature)
public:
    CIQRCodeFeature() = default;
    // A feature at the code's corners (y-up space); `bounds` is their enclosing rectangle.
    static rt::Ref<CIQRCodeFeature> feature(rt::Ref<NSString> message, CGPoint topLeft, CGPoint topRight,
        CGPoint bottomLeft, CGPoint bottomRight);

    rt::Ref<NSString> type() const override;
    // The decoded text: the payload as UTF-8 when it is valid UTF-8, else in the charset the code
    // declares or, without one, the guessed one (ci::qrPayloadText); nothing when it is no text.
    const rt::Ref<NSString>& messageString() const { return m_message; }
    // The code's own corners: the top-left one is at the finder pattern that is top left when the
    // code stands upright, wherever the code is turned in the image.
    CGPoint topLeft() const { return m_topLeft; }
    CGPoint topRight() const { return m_topRight; }
    CGPoint bottomLeft() const { return m_bottomLeft; }
    CGPoint bottomRight() const { return m_bottomRight; }

private:
    rt::Ref<NSString> m_message;
    CGPoint m_topLeft;
    CGPoint m_topRight;
    CGPoint m_bottomLeft;
    CGPoint m_bottomRight;
};

class CIDetector final : public rt::Object {
    RT_CLASS(CIDetector, rt::Object)
public:
    CIDetector() = default;
    // detectorOfType:context:options:: a QR detector, or nothing for any other type. The context
    // (or nothing) is not needed: the detector renders the image itself. Options:
    // CIDetectorAccuracy.
    static rt::Ref<CIDetector> detectorOfType(
        const NSString* type, const CIContext* context, const NSDictionary* options);

    // featuresInImage:, and featuresInImage:options: (CIDetectorImageOrientation is taken and not
    // needed). Every QR code found in the image's extent as a CIQRCodeFeature; an empty array for
    // no image, an empty or infinite extent, or one too large to render.
    rt::Ref<NSArray> featuresInImage(const CIImage* image) const;
    rt::Ref<NSArray> featuresInImageOptions(const CIImage* image, const NSDictionary* options) const;

    ci::QRScanLines scanLines() const { return m_lines; }

private:
    ci::QRScanLines m_lines { ci::QRScanLines::Every };
};

namespace ci {

// One code a scripted detector reports: its message and its bounds (y-up), whose corners become
// the feature's corners.
struct ScriptedQRCode {
    std::string message;
    CGRect bounds {};
};

// The test-facing side of every QR detector in the process. Scripted answers replace the scan;
// calls are counted either way. Tests reset it before and after they use it.
class QRDetectorScript {
public:
    // Answers for the next calls of featuresInImage, one list of codes a call, taken in order.
    static void answerNextCalls(std::vector<std::vector<ScriptedQRCode>> answers);
    // The answer of every call once the queued ones are used up; nothing to scan again.
    static void answerEveryCall(std::optional<std::vector<ScriptedQRCode>> answer);
    // featuresInImage calls on QR detectors, scripted or scanned, since the last reset.
    static size_t calls();
    // QR detectors made since the last reset.
    static size_t detectorsMade();
    // No answers, counts at zero: every call scans.
    static void reset();
};

} // namespace ci
