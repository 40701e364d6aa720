#include "platform/mediaplayer/MPMediaItem.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/mediaplayer/MPNowPlayingInfoCenter.h"

#include <algorithm>

rt::Ref<MPMediaItem> MPMediaItem::itemWithTitle(std::string_view title, rt::Ref<NSURL> assetURL)
{
    auto item = rt::make<MPMediaItem>();
    item->m_title = std::string(title);
    item->m_assetURL = std::move(assetURL);
    return item;
}

rt::Id MPMediaItem::valueForProperty(std::string_view property) const
{
    if (property == MPMediaItemPropertyTitle)
        return NSString::string(m_title);
    if (property == MPMediaItemPropertyAssetURL)
        return m_assetURL;
    return nullptr;
}

rt::Ref<MPMediaItemCollection> MPMediaItemCollection::collectionWithItems(
    std::vector<rt::Ref<MPMediaItem>> items)
{
    auto collection = rt::make<MPMediaItemCollection>();
    std::erase(items, nullptr);
    collection->m_items = std::move(items);
    return collection;
}

RT_IMPLEMENT(MPMediaItem)
{
    cls.method<&MPMediaItem::title>("title");
    cls.method<&MPMediaItem::assetURL>("assetURL");
    cls.method<&MPMediaItem::valueForProperty>("valueForProperty:");
}

RT_IMPLEMENT(MPMediaItemCollection)
{
    cls.classMethod<&MPMediaItemCollection::collectionWithItems>("collectionWithItems:");
    cls.method<&MPMediaItemCollection::items>("items");
    cls.method<&MPMediaItemCollection::count>("count");
}
