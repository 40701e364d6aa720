#include "plugins/video/H5DanmakuManager.h"

rt::Ref<H5DanmakuManager> H5DanmakuManager::initWithHost(UIView* host)
{
    auto manager = rt::make<H5DanmakuManager>();
    manager->m_host = rt::Ref<UIView>(host);
    return manager;
}

void H5DanmakuManager::prepareDanmakus() { }

void H5DanmakuManager::start()
{
    if (!m_destroyed)
        m_started = true;
}

void H5DanmakuManager::destroy()
{
    m_started = false;
    m_destroyed = true;
    m_comments.clear();
}

void H5DanmakuManager::sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color, double time)
{
    if (!m_destroyed)
        m_comments.push_back({ std::string(text), color, time });
}

RT_IMPLEMENT(H5DanmakuManager)
{
    cls.method<&H5DanmakuManager::start>("start");
    cls.method<&H5DanmakuManager::destroy>("destroy");
}
