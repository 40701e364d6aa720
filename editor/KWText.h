// The text of a text item: the attributed text, the description of its line backgrounds (the
// layout data of the text bar's layout manager) and the rectangle the text used in its container.
// It codes itself through the keyed archiver under "attributedText", "layoutData" and "usedRect"
// (the rectangle as its "{{x, y}, {w, h}}" text). Reading trusts nothing: a value of the wrong kind
// reads as none, a text longer than kMaximumArchivedLength too, and a text whose rectangle is
// unreadable keeps the null rectangle.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Declare.h"

class NSCoder;

class KWText final : public rt::Object {
    RT_CLASS(KWText, rt::Object)
public:
    // UTF-16 units of an archived text: many times what the text bar lets anyone type (150 by
    // default), and still laid out in moments. An item draws its text on the main thread, and an
    // archive may hold a text of any length.
    static constexpr size_t kMaximumArchivedLength = 10'000;

    KWText() = default;
    KWText(rt::Ref<NSAttributedString> text, rt::Ref<NSDictionary> layoutData, CGRect usedRect);

    const rt::Ref<NSAttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(rt::Ref<NSAttributedString> text) { m_attributedText = std::move(text); }
    const rt::Ref<NSDictionary>& layoutData() const { return m_layoutData; }
    void setLayoutData(rt::Ref<NSDictionary> data) { m_layoutData = std::move(data); }
    // The null rectangle until set.
    CGRect usedRect() const { return m_usedRect; }
    void setUsedRect(CGRect rect) { m_usedRect = rect; }

    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;

private:
    rt::Ref<NSAttributedString> m_attributedText;
    rt::Ref<NSDictionary> m_layoutData;
    CGRect m_usedRect { CGRectNull };
};
