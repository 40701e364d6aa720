// One sound of the video being edited: the video's own sound (no URL, the localised default name)
// or a song picked from the music library (its asset URL), switched on or off. Items are shared:
// the editing view, the controller and the audio track bar hold the same objects.
#pragma once

#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

class KWAudioItem final : public rt::Object {
    RT_CLASS(KWAudioItem, rt::Object)
public:
    KWAudioItem() = default;
    // Test and caller side: an item of these values.
    KWAudioItem(std::string_view title, rt::Ref<NSURL> url, bool enabled);

    // The video's own sound: the text of "_KWME_defaultAudioItem_name", no URL, on.
    static rt::Ref<KWAudioItem> defaultAudioItem();
    // The text every original-sound item is titled with ("" when the tables lack it).
    static std::string defaultAudioItemName();

    bool isEnable() const { return m_isEnable; }
    void setIsEnable(bool enable) { m_isEnable = enable; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const rt::Ref<NSURL>& url() const { return m_url; }
    void setUrl(rt::Ref<NSURL> url) { m_url = std::move(url); }
    // No URL and the default name: the video's own sound.
    bool isOriginal() const;

private:
    bool m_isEnable { false };
    std::string m_title;
    rt::Ref<NSURL> m_url;
};
