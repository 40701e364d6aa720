#include "editor/JZScaleSizeModel.h"

#include "editor/KWGridView.h"

#include <algorithm>

namespace {

// Both positive.
int32_t greatestCommonDivisor(int32_t a, int32_t b)
{
    while (b != 0) {
        int32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

} // namespace

int32_t JZScaleSizeModel::aspectWidth(int32_t width, int32_t height)
{
    if (std::min(width, height) < 1)
        return width;
    return width / greatestCommonDivisor(width, height);
}

int32_t JZScaleSizeModel::aspectHeight(int32_t width, int32_t height)
{
    if (std::min(width, height) < 1)
        return height;
    return height / greatestCommonDivisor(width, height);
}

void JZScaleSizeModel::setJz_aspectDelimiter(const rt::Ref<NSString>& text)
{
    m_aspectDelimiter = text ? text->copy() : nullptr;
}

RT_IMPLEMENT(JZScaleSizeModel)
{
    KWExtraAspectRatioProtocol();
    cls.protocol("KWExtraAspectRatioProtocol");
    cls.classMethod<&JZScaleSizeModel::aspectWidth>("aspectWidth:height:");
    cls.classMethod<&JZScaleSizeModel::aspectHeight>("aspectHeight:width:");
    cls.property<&JZScaleSizeModel::jz_autoAspectRatio, &JZScaleSizeModel::setJz_autoAspectRatio>(
        "jz_autoAspectRatio");
    cls.property<&JZScaleSizeModel::jz_aspectWidth, &JZScaleSizeModel::setJz_aspectWidth>("jz_aspectWidth");
    cls.property<&JZScaleSizeModel::jz_aspectHeight, &JZScaleSizeModel::setJz_aspectHeight>(
        "jz_aspectHeight");
    cls.property<&JZScaleSizeModel::jz_aspectDelimiter, &JZScaleSizeModel::setJz_aspectDelimiter>(
        "jz_aspectDelimiter", rt::Ownership::Copy);
    cls.method<&JZScaleSizeModel::kw_aspectWidth>("kw_aspectWidth");
    cls.method<&JZScaleSizeModel::kw_aspectHeight>("kw_aspectHeight");
    cls.method<&JZScaleSizeModel::kw_aspectDelimiter>("kw_aspectDelimiter");
    cls.method<&JZScaleSizeModel::autoAspectRatio>("autoAspectRatio");
}
