#include "platform/kivbase/H5Server.h"

#include <algorithm>

void H5MultiDelegate::addDelegate(const rt::Id& delegate)
{
    if (!delegate || std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end())
        return;
    m_delegates.push_back(delegate);
}

void H5MultiDelegate::removeDelegate(const rt::Object* delegate)
{
    std::erase_if(m_delegates, [&](const rt::Id& held) { return held.get() == delegate; });
}

RT_IMPLEMENT(H5Server)
{
    cls.method<&H5Server::onCreate>("onCreate");
    cls.method<&H5Server::onDestroy>("onDestroy");
}

RT_IMPLEMENT(H5MultiDelegate) { }
