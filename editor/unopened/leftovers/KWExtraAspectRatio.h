// An extra crop ratio for the photo editor's crop grid (KWExtraAspectRatioProtocol, see
// editor/KWGridView.h): a width, a height, the text between them when the grid names the ratio
// ("x" unless given) and whether the ratio follows the picture's orientation. Immutable.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class KWExtraAspectRatio final : public rt::Object {
    RT_CLASS(KWExtraAspectRatio, rt::Object)
public:
    KWExtraAspectRatio() = default;

    // A ratio that follows the picture's orientation.
    static rt::Ref<KWExtraAspectRatio> extraAspectRatioWithWidth(int32_t width, int32_t height)
    {
        return extraAspectRatioWithWidth(width, height, nullptr, true);
    }
    static rt::Ref<KWExtraAspectRatio> extraAspectRatioWithWidth(
        int32_t width, int32_t height, bool autoAspectRatio)
    {
        return extraAspectRatioWithWidth(width, height, nullptr, autoAspectRatio);
    }
    static rt::Ref<KWExtraAspectRatio> extraAspectRatioWithWidth(
        int32_t width, int32_t height, const rt::Ref<NSString>& delimiter, bool autoAspectRatio);
    // Nothing for `delimiter` stores "x".
    rt::Ref<KWExtraAspectRatio> initWithWidth(
        int32_t width, int32_t height, const rt::Ref<NSString>& delimiter, bool autoAspectRatio);

    bool autoAspectRatio() const { return m_autoAspectRatio; }
    int32_t kw_aspectWidth() const { return m_aspectWidth; }
    int32_t kw_aspectHeight() const { return m_aspectHeight; }
    rt::Ref<NSString> kw_aspectDelimiter() const { return m_aspectDelimiter; }

private:
    bool m_autoAspectRatio { false };
    int32_t m_aspectWidth { 0 };
    int32_t m_aspectHeight { 0 };
    rt::Ref<NSString> m_aspectDelimiter;
};
