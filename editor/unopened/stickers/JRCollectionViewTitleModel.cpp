#include "editor/unopened/stickers/JRCollectionViewTitleModel.h"

#include "platform/coregraphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace {

double titleModelSide(double side)
{
    if (!std::isfinite(side) || side < 0)
        return 0;
    return std::min(side, JRCollectionViewTitleModel::kJRTitleModelMaximumSide);
}

} // namespace

JRCollectionViewTitleModel::JRCollectionViewTitleModel(rt::Ref<NSString> title)
{
    _jr_setTitle(std::move(title));
}

rt::Ref<JRCollectionViewTitleModel> JRCollectionViewTitleModel::initWithTitle(const rt::Ref<NSString>& title)
{
    _jr_setTitle(title);
    return rt::Ref<JRCollectionViewTitleModel>(this);
}

rt::Ref<JRCollectionViewTitleModel> JRCollectionViewTitleModel::initWithDictionary(const rt::Id& dictionary)
{
    m_title = nullptr;
    m_size = {};
    if (auto values = rt::dynamicCast<NSDictionary>(dictionary)) {
        m_title = rt::dynamicCast<NSString>(values->objectForKey(kJRCollectionViewTitleModelTitleKey));
        if (auto size = rt::dynamicCast<NSString>(values->objectForKey(kJRCollectionViewTitleModelSizeKey))) {
            CGSize read = CGSizeFromString(size->utf8());
            m_size = { titleModelSide(read.width), titleModelSide(read.height) };
        }
    }
    return rt::Ref<JRCollectionViewTitleModel>(this);
}

rt::Ref<NSDictionary> JRCollectionViewTitleModel::dictionary()
{
    if (!m_title)
        m_title = nsstr("");
    auto values = NSMutableDictionary::dictionary();
    values->setObject(m_title, kJRCollectionViewTitleModelTitleKey);
    values->setObject(nsstr(NSStringFromCGSize(m_size)), kJRCollectionViewTitleModelSizeKey);
    return values;
}

rt::Ref<UIFont> JRCollectionViewTitleModel::font() const
{
    return UIFont::systemFontOfSize(16);
}

void JRCollectionViewTitleModel::_jr_setTitle(rt::Ref<NSString> title)
{
    m_title = std::move(title);
    if (!m_title) {
        m_size = {};
        return;
    }
    cg::TextStyle style;
    style.font = font();
    m_size = cg::measureText(m_title->utf8(), style);
}

RT_IMPLEMENT(JRCollectionViewTitleModel)
{
    cls.method<&JRCollectionViewTitleModel::initWithTitle>("initWithTitle:");
    cls.method<&JRCollectionViewTitleModel::initWithDictionary>("initWithDictionary:");
    cls.method<&JRCollectionViewTitleModel::dictionary>("dictionary");
    cls.property<&JRCollectionViewTitleModel::title>("title", rt::Ownership::Strong);
    cls.property<&JRCollectionViewTitleModel::size>("size");
    cls.property<&JRCollectionViewTitleModel::font>("font", rt::Ownership::Strong);
}
