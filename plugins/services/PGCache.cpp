#include "plugins/services/PGCache.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSURLCache.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTFSUtil.h"

namespace {

std::string firstUserDirectory(NSSearchPathDirectory directory)
{
    auto found = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask);
    auto first = found && found->count() ? rt::dynamicCast<NSString>(found->items()[0]) : nullptr;
    return first ? first->utf8() : std::string();
}

} // namespace

const std::string& PGCache::getCacheFile()
{
    if (m_cacheFileName.empty())
        m_cacheFileName = paths::join(firstUserDirectory(NSLibraryDirectory), "Caches");
    return m_cacheFileName;
}

void PGCache::clear(PGMethod* method)
{
    if (!method->arguments()->count())
        return;
    auto callbackId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    auto* cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto all = cookies->cookies();
    for (auto& cookie : all->items())
        cookies->deleteCookie(rt::dynamicCast<NSHTTPCookie>(cookie).get());
    NSURLCache::sharedURLCache()->removeAllCachedResponses();
    auto* files = NSFileManager::defaultManager();
    const std::string& caches = getCacheFile();
    files->removeItemAtPath(caches);
    files->createDirectoryAtPath(caches, Intermediates::Create);
    toSucessCallbackWithString(callbackId, nsstr("sucess"));
}

void PGCache::calculate(PGMethod* method)
{
    if (!method->arguments()->count())
        return;
    auto callbackId = rt::dynamicCast<NSString>(method->getArgumentAtIndex(0));
    rt::Ref<PGCache> self(this);
    dsp::Queue::global(dsp::Priority::Default).async([self, callbackId] {
        uint64_t size = PTFSUtil::folderSizeAtPath(firstUserDirectory(NSCachesDirectory));
        dsp::Queue::main().async([self, callbackId, size] {
            self->toSucessCallbackWithInt(callbackId, static_cast<long long>(size));
        });
    });
}

RT_IMPLEMENT(PGCache)
{
    cls.method<&PGCache::clear>("clear:");
    cls.method<&PGCache::calculate>("calculate:");
}
