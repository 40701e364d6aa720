// The look of a scan view's overlay: the corner marks' colour, the scan line's colour and the
// background asked for (kept for the owner; the overlay does not paint it). A colour that is none
// falls back to red where it is painted. The weex component's style is the same class under its
// weex name.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"

class ScanviewStyle : public rt::Object {
    RT_CLASS(ScanviewStyle, rt::Object)
public:
    ScanviewStyle() = default;
    static rt::Ref<ScanviewStyle> style() { return rt::make<ScanviewStyle>(); }
    // The colours a page's styles name: "frameColor", "scanbarColor" and "background", each a CSS
    // colour text. Whatever is not a dictionary gives an empty style; a value that is no colour
    // text (a number, an unknown name, "#12") gives none for that colour.
    static rt::Ref<ScanviewStyle> styleWithDictionary(const rt::Object* styles);

    rt::Ref<UIColor> frameColor() const { return m_frameColor; }
    void setFrameColor(rt::Ref<UIColor> color) { m_frameColor = std::move(color); }
    rt::Ref<UIColor> scanbarColor() const { return m_scanbarColor; }
    void setScanbarColor(rt::Ref<UIColor> color) { m_scanbarColor = std::move(color); }
    rt::Ref<UIColor> scanBackground() const { return m_scanBackground; }
    void setScanBackground(rt::Ref<UIColor> color) { m_scanBackground = std::move(color); }

private:
    rt::Ref<UIColor> m_frameColor;
    rt::Ref<UIColor> m_scanbarColor;
    rt::Ref<UIColor> m_scanBackground;
};

// The weex component's name for the same style.
class WXScanviewStyle final : public ScanviewStyle {
    RT_CLASS(WXScanviewStyle, ScanviewStyle)
public:
    WXScanviewStyle() = default;
};
