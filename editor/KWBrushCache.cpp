#include "editor/KWBrushCache.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"

RT_IMPLEMENT(KWBrushCache)
{
    cls.classMethod<&KWBrushCache::share>("share");
    cls.classMethod<&KWBrushCache::free>("free");
    cls.method<&KWBrushCache::forceCache>("forceCache");
    cls.method<rt::overload<void(rt::Id, rt::Id)>(&KWBrushCache::setForceObject)>("setForceObject:forKey:");
}

namespace {

// Main thread only, as every brush: no lock.
rt::Ref<KWBrushCache>& kwBrushCacheShared()
{
    static rt::Ref<KWBrushCache> shared;
    return shared;
}

} // namespace

KWBrushCache::KWBrushCache()
    : m_forceCache { NSMutableDictionary::dictionary() }
{
    // The callback holds the cache weakly: the centre keeps the registration until the destructor
    // removes it, and a strong hold would keep the cache alive for ever. The centre calls it on
    // the posting thread; the forced part and the eraser layers it lets go are main-thread state,
    // so a warning posted elsewhere empties the cache on the main queue.
    rt::Weak<KWBrushCache> weakSelf(this);
    m_memoryObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSString::string("UIApplicationDidReceiveMemoryWarningNotification"), nullptr,
        [weakSelf](NSNotification*) {
            auto empty = [weakSelf] {
                if (auto cache = weakSelf.lock())
                    cache->removeAllObjects();
            };
            if (dsp::isMainThread())
                empty();
            else
                dsp::Queue::main().async(std::move(empty));
        });
}

KWBrushCache::~KWBrushCache()
{
    if (m_memoryObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(m_memoryObserver.get());
}

rt::Ref<KWBrushCache> KWBrushCache::share()
{
    auto& shared = kwBrushCacheShared();
    if (!shared) {
        shared = rt::make<KWBrushCache>();
        shared->setName("BrushCache");
    }
    return shared;
}

void KWBrushCache::free()
{
    auto cache = std::exchange(kwBrushCacheShared(), nullptr);
    if (cache)
        cache->removeAllObjects();
}

bool KWBrushCache::hasShared()
{
    return kwBrushCacheShared() != nullptr;
}

void KWBrushCache::setForceObject(rt::Id object, rt::Id key)
{
    if (!key)
        return;
    if (object)
        m_forceCache->setObject(std::move(object), std::move(key));
    else
        m_forceCache->removeObjectForKey(key.get());
}

rt::Id KWBrushCache::objectForKey(const rt::Object* key)
{
    if (!key)
        return nullptr;
    if (auto forced = m_forceCache->objectForKey(key))
        return forced;
    return NSCache::objectForKey(key);
}

void KWBrushCache::removeObjectForKey(const rt::Object* key)
{
    if (!key)
        return;
    m_forceCache->removeObjectForKey(key);
    NSCache::removeObjectForKey(key);
}

void KWBrushCache::removeAllObjects()
{
    // Let the forced entries go after the map is empty: an eraser layer table dying here must
    // find the cache consistent.
    auto forced = std::exchange(m_forceCache, NSMutableDictionary::dictionary());
    NSCache::removeAllObjects();
}
