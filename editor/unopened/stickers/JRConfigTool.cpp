#include "editor/unopened/stickers/JRConfigTool.h"

namespace {
rt::Ref<JRConfigTool>& jrSharedConfig()
{
    static rt::Ref<JRConfigTool> shared;
    return shared;
}
} // namespace

JRConfigTool::JRConfigTool()
    : m_concurrentQueue(dsp::Queue::concurrent("JRConfigTool.concurrent"))
{
    _normalInit();
}

void JRConfigTool::_normalInit()
{
    m_selectTitleColor = UIColor::redColor();
    m_normalTitleColor = UIColor::whiteColor();
    m_itemMargin = 10;
    m_normalImage = nullptr;
    m_failureImage = nullptr;
    m_itemSize = { 80, 80 };
}

rt::Ref<JRConfigTool> JRConfigTool::shareInstance()
{
    auto& shared = jrSharedConfig();
    if (!shared)
        shared = rt::make<JRConfigTool>();
    return shared;
}

void JRConfigTool::free()
{
    jrSharedConfig() = nullptr;
}

rt::Ref<UIColor> JRConfigTool::selectTitleColor()
{
    if (!m_selectTitleColor)
        m_selectTitleColor = UIColor::redColor();
    return m_selectTitleColor;
}

rt::Ref<UIColor> JRConfigTool::normalTitleColor()
{
    if (!m_normalTitleColor)
        m_normalTitleColor = UIColor::whiteColor();
    return m_normalTitleColor;
}

RT_IMPLEMENT(JRConfigTool)
{
    cls.classMethod<&JRConfigTool::shareInstance>("shareInstance");
    cls.classMethod<&JRConfigTool::free>("free");
    cls.method<&JRConfigTool::selectTitleColor>("selectTitleColor");
    cls.method<&JRConfigTool::setSelectTitleColor>("setSelectTitleColor:");
    cls.method<&JRConfigTool::normalTitleColor>("normalTitleColor");
    cls.method<&JRConfigTool::setNormalTitleColor>("setNormalTitleColor:");
    cls.method<&JRConfigTool::itemMargin>("itemMargin");
    cls.method<&JRConfigTool::setItemMargin>("setItemMargin:");
    cls.method<&JRConfigTool::itemSize>("itemSize");
    cls.method<&JRConfigTool::setItemSize>("setItemSize:");
}
