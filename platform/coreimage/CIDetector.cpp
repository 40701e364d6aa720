#include "platform/coreimage/CIDetector.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coreimage/CIImage.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

struct QRScriptState {
    std::mutex lock;
    std::deque<std::vector<ci::ScriptedQRCode>> next;
    std::optional<std::vector<ci::ScriptedQRCode>> every;
    std::atomic<size_t> calls { 0 };
    std::atomic<size_t> detectorsMade { 0 };
};

QRScriptState& qrScript()
{
    static QRScriptState state;
    return state;
}

// The scripted answer of this call, if there is one.
std::optional<std::vector<ci::ScriptedQRCode>> takeScriptedQRAnswer()
{
    auto& script = qrScript();
    std::lock_guard guard(script.lock);
    if (!script.next.empty()) {
        auto answer = std::move(script.next.front());
        script.next.pop_front();
        return answer;
    }
    return script.every;
}

bool qrOptionIsText(const rt::Object* value, std::string_view text)
{
    const auto* string = dynamic_cast<const NSString*>(value);
    return string && string->utf8() == text;
}

rt::Ref<NSArray> scriptedQRFeatures(const std::vector<ci::ScriptedQRCode>& codes)
{
    std::vector<rt::Id> features;
    for (const auto& code : codes) {
        const double minX = code.bounds.origin.x;
        const double minY = code.bounds.origin.y;
        const double maxX = minX + code.bounds.size.width;
        const double maxY = minY + code.bounds.size.height;
        features.push_back(CIQRCodeFeature::feature(
            NSString::string(code.message), { minX, maxY }, { maxX, maxY }, { minX, minY }, { maxX, minY }));
    }
    return rt::make<NSArray>(std::move(features));
}

} // namespace

rt::Ref<CIQRCodeFeature> CIQRCodeFeature::feature(
    rt::Ref<NSString> message, CGPoint topLeft, CGPoint topRight, CGPoint bottomLeft, CGPoint bottomRight)
{
    auto made = rt::make<CIQRCodeFeature>();
    made->m_message = std::move(message);
    made->m_topLeft = topLeft;
    made->m_topRight = topRight;
    made->m_bottomLeft = bottomLeft;
    made->m_bottomRight = bottomRight;
    const double xs[] { topLeft.x, topRight.x, bottomLeft.x, bottomRight.x };
    const double ys[] { topLeft.y, topRight.y, bottomLeft.y, bottomRight.y };
    const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
    made->m_bounds = { { *minX, *minY }, { *maxX - *minX, *maxY - *minY } };
    return made;
}

rt::Ref<NSString> CIQRCodeFeature::type() const
{
    return NSString::string(CIFeatureTypeQRCode);
}

rt::Ref<CIDetector> CIDetector::detectorOfType(
    const NSString* type, const CIContext*, const NSDictionary* options)
{
    if (!qrOptionIsText(type, CIDetectorTypeQRCode))
        return nullptr;
    auto detector = rt::make<CIDetector>();
    if (options && qrOptionIsText(options->objectForKey(CIDetectorAccuracy).get(), CIDetectorAccuracyLow))
        detector->m_lines = ci::QRScanLines::Alternate;
    ++qrScript().detectorsMade;
    return detector;
}

rt::Ref<NSArray> CIDetector::featuresInImage(const CIImage* image) const
{
    return featuresInImageOptions(image, nullptr);
}

rt::Ref<NSArray> CIDetector::featuresInImageOptions(const CIImage* image, const NSDictionary*) const
{
    ++qrScript().calls;
    if (auto scripted = takeScriptedQRAnswer())
        return scriptedQRFeatures(*scripted);
    const auto grey = image ? ci::greyOfImage(*image) : std::nullopt;
    if (!grey)
        return rt::make<NSArray>();
    const auto& rect = grey->rect;
    // Corners come in pixels from the top row down; the image's space has y growing upwards from
    // the extent's lower edge.
    const auto place = [&](CGPoint corner) {
        return CGPoint { static_cast<double>(rect.x) + corner.x,
            static_cast<double>(rect.maxY()) - corner.y };
    };
    std::vector<rt::Id> features;
    for (const auto& hit : ci::scanQRCodes({ grey->pixels, rect.width, rect.height, rect.width }, m_lines)) {
        features.push_back(CIQRCodeFeature::feature(NSString::stringWithUTF8(hit.payload), place(hit.topLeft),
            place(hit.topRight), place(hit.bottomLeft), place(hit.bottomRight)));
    }
    return rt::make<NSArray>(std::move(features));
}

void ci::QRDetectorScript::answerNextCalls(std::vector<std::vector<ScriptedQRCode>> answers)
{
    auto& script = qrScript();
    std::lock_guard guard(script.lock);
    for (auto& answer : answers)
        script.next.push_back(std::move(answer));
}

void ci::QRDetectorScript::answerEveryCall(std::optional<std::vector<ScriptedQRCode>> answer)
{
    auto& script = qrScript();
    std::lock_guard guard(script.lock);
    script.every = std::move(answer);
}

size_t ci::QRDetectorScript::calls()
{
    return qrScript().calls;
}

size_t ci::QRDetectorScript::detectorsMade()
{
    return qrScript().detectorsMade;
}

void ci::QRDetectorScript::reset()
{
    auto& script = qrScript();
    std::lock_guard guard(script.lock);
    script.next.clear();
    script.every.reset();
    script.calls = 0;
    script.detectorsMade = 0;
}

RT_IMPLEMENT(CIFeature)
{
    cls.method<&CIFeature::type>("type");
    cls.method<&CIFeature::bounds>("bounds");
}

RT_IMPLEMENT(CIQRCodeFeature)
{
    cls.method<&CIQRCodeFeature::messageString>("messageString");
    cls.method<&CIQRCodeFeature::topLeft>("topLeft");
    cls.method<&CIQRCodeFeature::topRight>("topRight");
    cls.method<&CIQRCodeFeature::bottomLeft>("bottomLeft");
    cls.method<&CIQRCodeFeature::bottomRight>("bottomRight");
}

RT_IMPLEMENT(CIDetector)
{
    cls.classMethod<&CIDetector::detectorOfType>("detectorOfType:context:options:");
    cls.method<&CIDetector::featuresInImage>("featuresInImage:");
    cls.method<&CIDetector::featuresInImageOptions>("featuresInImage:options:");
}
