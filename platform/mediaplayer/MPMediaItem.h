// Songs of the device's music library as the music picker hands them over: an item with its title
// and asset URL (nothing for a song that cannot be read, such as a protected or not downloaded
// one), and a collection of items in the order they were picked. There is no library to query
// here: items are made by whoever stands for the user (the picker's test side).
#pragma once

#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view MPMediaItemPropertyAssetURL = "assetURL";

// The kinds of media an item may be (a mask; the picker records what it was asked for).
enum MPMediaType : unsigned long {
    MPMediaTypeMusic = 1 << 0,
    MPMediaTypePodcast = 1 << 1,
    MPMediaTypeAudioBook = 1 << 2,
    MPMediaTypeAudioITunesU = 1 << 3,
    MPMediaTypeAnyAudio = 0xFF,
    MPMediaTypeMovie = 1 << 8,
    MPMediaTypeAnyVideo = 0xFF00,
    MPMediaTypeAny = ~0UL,
};

class MPMediaItem final : public rt::Object {
    RT_CLASS(MPMediaItem, rt::Object)
public:
    MPMediaItem() = default;
    // Test side: a song as the library would describe it.
    static rt::Ref<MPMediaItem> itemWithTitle(std::string_view title, rt::Ref<NSURL> assetURL);

    const std::string& title() const { return m_title; }
    const rt::Ref<NSURL>& assetURL() const { return m_assetURL; }
    // valueForProperty: — the title (as text) and the asset URL; nothing for any other property.
    rt::Id valueForProperty(std::string_view property) const;

private:
    std::string m_title;
    rt::Ref<NSURL> m_assetURL;
};

class MPMediaItemCollection final : public rt::Object {
    RT_CLASS(MPMediaItemCollection, rt::Object)
public:
    MPMediaItemCollection() = default;
    // collectionWithItems: (the list is copied; nothing in it stays out).
    static rt::Ref<MPMediaItemCollection> collectionWithItems(std::vector<rt::Ref<MPMediaItem>> items);

    const std::vector<rt::Ref<MPMediaItem>>& items() const { return m_items; }
    size_t count() const { return m_items.size(); }

private:
    std::vector<rt::Ref<MPMediaItem>> m_items;
};
