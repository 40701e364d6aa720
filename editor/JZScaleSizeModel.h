// The crop-only editor's one extra crop ratio: the crop size the page asked for, reduced to its
// lowest terms, answered to the crop grid through KWExtraAspectRatioProtocol (see KWGridView.h).
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class JZScaleSizeModel final : public rt::Object {
    RT_CLASS(JZScaleSizeModel, rt::Object)
public:
    JZScaleSizeModel() = default;

    // The width and the height over their greatest common divisor. Sizes come from the page, so
    // the divisor is found by Euclid's algorithm (a countdown would take up to 2^31 steps); when the
    // smaller of the two is below 1 the width (or the height) is answered as given.
    static int32_t aspectWidth(int32_t width, int32_t height);
    static int32_t aspectHeight(int32_t width, int32_t height);

    bool jz_autoAspectRatio() const { return m_autoAspectRatio; }
    void setJz_autoAspectRatio(bool value) { m_autoAspectRatio = value; }
    int32_t jz_aspectWidth() const { return m_aspectWidth; }
    void setJz_aspectWidth(int32_t value) { m_aspectWidth = value; }
    int32_t jz_aspectHeight() const { return m_aspectHeight; }
    void setJz_aspectHeight(int32_t value) { m_aspectHeight = value; }
    const rt::Ref<NSString>& jz_aspectDelimiter() const { return m_aspectDelimiter; }
    // Copied, as the text may be a mutable one the caller keeps changing.
    void setJz_aspectDelimiter(const rt::Ref<NSString>& text);

    // KWExtraAspectRatioProtocol.
    int32_t kw_aspectWidth() const { return m_aspectWidth; }
    int32_t kw_aspectHeight() const { return m_aspectHeight; }
    rt::Ref<NSString> kw_aspectDelimiter() const { return m_aspectDelimiter; }
    bool autoAspectRatio() const { return m_autoAspectRatio; }

private:
    bool m_autoAspectRatio { false };
    int32_t m_aspectWidth { 0 };
    int32_t m_aspectHeight { 0 };
    rt::Ref<NSString> m_aspectDelimiter;
};
