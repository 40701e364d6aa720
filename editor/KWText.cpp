#include "editor/KWText.h"

#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"

#include <cmath>
#include <functional>

namespace {

bool kwTextRectIsFinite(CGRect rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

bool kwTextSameObject(const rt::Object* a, const rt::Object* b)
{
    return a == b || (a && b && a->isEqual(b));
}

bool kwTextSameRect(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    return a == b;
}

} // namespace

KWText::KWText(rt::Ref<NSAttributedString> text, rt::Ref<NSDictionary> layoutData, CGRect usedRect)
    : m_attributedText(std::move(text))
    , m_layoutData(std::move(layoutData))
    , m_usedRect(usedRect)
{
}

void KWText::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeObject(m_attributedText.get(), "attributedText");
    archiver->encodeObject(m_layoutData.get(), "layoutData");
    // The null rectangle is written as no rectangle at all: its infinite origin has no text form
    // that reads back.
    if (!CGRectIsNull(m_usedRect) && kwTextRectIsFinite(m_usedRect))
        archiver->encodeObject(NSString::string(NSStringFromCGRect(m_usedRect)).get(), "usedRect");
}

rt::Id KWText::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    m_attributedText = rt::dynamicCast<NSAttributedString>(
        reader->decodeObjectOfClass(NSAttributedString::staticClass(), "attributedText"));
    if (m_attributedText && m_attributedText->length() > kMaximumArchivedLength)
        m_attributedText = nullptr;
    m_layoutData = rt::dynamicCast<NSDictionary>(
        reader->decodeObjectOfClass(NSDictionary::staticClass(), "layoutData"));
    m_usedRect = CGRectNull;
    if (auto text = rt::dynamicCast<NSString>(reader->decodeObject("usedRect"))) {
        CGRect rect = CGRectFromString(text->utf8());
        if (kwTextRectIsFinite(rect))
            m_usedRect = rect;
    }
    return rt::Id(this);
}

bool KWText::isEqual(const rt::Object* other) const
{
    auto* text = dynamic_cast<const KWText*>(other);
    return text
        && (text == this
            || (kwTextSameObject(m_attributedText.get(), text->m_attributedText.get())
                && kwTextSameObject(m_layoutData.get(), text->m_layoutData.get())
                && kwTextSameRect(m_usedRect, text->m_usedRect)));
}

size_t KWText::hash() const
{
    return m_attributedText ? m_attributedText->hash() : 0;
}

RT_IMPLEMENT(KWText)
{
    cls.classMethod<&KWText::supportsSecureCoding>("supportsSecureCoding");
    cls.method<&KWText::encodeWithCoder>("encodeWithCoder:").method<&KWText::initWithCoder>("initWithCoder:");
    cls.property<&KWText::attributedText, &KWText::setAttributedText>(
        "attributedText", rt::Ownership::Strong);
    cls.property<&KWText::layoutData, &KWText::setLayoutData>("layoutData", rt::Ownership::Strong);
    cls.property<&KWText::usedRect, &KWText::setUsedRect>("usedRect");
}
