// The brushes' shared cache: decoded stamp, smear and chalk images and colours that may be made
// again (evictable), beside the image-backed brushes' colours and image (forced), which only an
// explicit removal, `free` or a memory warning lets go. Main thread, as all brush work.
#pragma once

#include "platform/base/NSCache.h"
#include "platform/base/NSDictionary.h"

#include <string_view>

// Keys of the forced entries of the image-backed brushes.
inline constexpr std::string_view kKWMosaicBrushImageColorKey = "KWMosaicBrushImageColor";
inline constexpr std::string_view kKWBlurryBrushImageColorKey = "KWBlurryBrushImageColor";
inline constexpr std::string_view kKWEraserBrushImageColorKey = "KWEraserBrushImageColor";
inline constexpr std::string_view kKWEraserBrushImageLayersKey = "KWEraserBrushImageLayers";
inline constexpr std::string_view kKWSmearBrushImageKey = "KWSmearBrushImage";
// Keys of the chalk brush's evictable entries.
inline constexpr std::string_view kKWChalkImageKey = "ChalkImage";
inline constexpr std::string_view kKWChalkColorKey = "ChalkColor";

class KWBrushCache final : public NSCache {
    RT_CLASS(KWBrushCache, NSCache)
public:
    // Registers for the memory warning, which empties both parts (on the main queue when the
    // warning is posted on another thread).
    KWBrushCache();
    ~KWBrushCache() override;

    // The shared cache, made on first use (named "BrushCache").
    static rt::Ref<KWBrushCache> share();
    // Empties the shared cache and lets it go; the next share() makes a new one.
    static void free();
    // Whether a shared cache exists now (share() would not make one).
    static bool hasShared();

    const rt::Ref<NSMutableDictionary>& forceCache() const { return m_forceCache; }

    // Stores in the forced part only; a nothing object removes the forced entry.
    void setForceObject(rt::Id object, rt::Id key);
    void setForceObject(rt::Id object, std::string_view key)
    {
        setForceObject(std::move(object), textKey(key));
    }

    using NSCache::objectForKey;
    using NSCache::removeObjectForKey;
    using NSCache::setObject;
    // The forced entry when there is one, else the evictable one.
    rt::Id objectForKey(const rt::Object* key) override;
    // Both parts.
    void removeObjectForKey(const rt::Object* key) override;
    void removeAllObjects() override;

private:
    rt::Ref<NSMutableDictionary> m_forceCache;
    rt::Id m_memoryObserver;
};
