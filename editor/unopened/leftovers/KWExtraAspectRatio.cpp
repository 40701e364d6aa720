#include "editor/unopened/leftovers/KWExtraAspectRatio.h"

#include "editor/KWGridView.h"

rt::Ref<KWExtraAspectRatio> KWExtraAspectRatio::extraAspectRatioWithWidth(
    int32_t width, int32_t height, const rt::Ref<NSString>& delimiter, bool autoAspectRatio)
{
    return rt::make<KWExtraAspectRatio>()->initWithWidth(width, height, delimiter, autoAspectRatio);
}

rt::Ref<KWExtraAspectRatio> KWExtraAspectRatio::initWithWidth(
    int32_t width, int32_t height, const rt::Ref<NSString>& delimiter, bool autoAspectRatio)
{
    m_autoAspectRatio = autoAspectRatio;
    m_aspectWidth = width;
    m_aspectHeight = height;
    // Copied: the caller may keep changing a mutable text.
    m_aspectDelimiter = delimiter ? delimiter->copy() : nsstr("x");
    return rt::Ref<KWExtraAspectRatio>(this);
}

RT_IMPLEMENT(KWExtraAspectRatio)
{
    KWExtraAspectRatioProtocol();
    cls.protocol("KWExtraAspectRatioProtocol");
    cls.classMethod<rt::overload<rt::Ref<KWExtraAspectRatio>(int32_t, int32_t)>(
        &KWExtraAspectRatio::extraAspectRatioWithWidth)>("extraAspectRatioWithWidth:andHeight:");
    cls.classMethod<rt::overload<rt::Ref<KWExtraAspectRatio>(int32_t, int32_t, bool)>(
        &KWExtraAspectRatio::extraAspectRatioWithWidth)>(
        "extraAspectRatioWithWidth:andHeight:autoAspectRatio:");
    cls.classMethod<rt::overload<rt::Ref<KWExtraAspectRatio>(
        int32_t, int32_t, const rt::Ref<NSString>&, bool)>(&KWExtraAspectRatio::extraAspectRatioWithWidth)>(
        "extraAspectRatioWithWidth:andHeight:andAspectDelimiter:autoAspectRatio:");
    cls.method<&KWExtraAspectRatio::initWithWidth>(
        "initWithWidth:andHeight:andAspectDelimiter:autoAspectRatio:");
    cls.property<&KWExtraAspectRatio::autoAspectRatio>("autoAspectRatio");
    cls.property<&KWExtraAspectRatio::kw_aspectWidth>("kw_aspectWidth");
    cls.property<&KWExtraAspectRatio::kw_aspectHeight>("kw_aspectHeight");
    cls.property<&KWExtraAspectRatio::kw_aspectDelimiter>("kw_aspectDelimiter", rt::Ownership::Copy);
}
