// The editors' sticker panel: a dark, blurred bar that turns page descriptors (KWStickerContent)
// into pages of stickers and shows them in a JRStickerDisplayView; a tapped ready sticker's image
// goes to the delegate's kw_stickerBar:didSelectImage:.
//
// Sources expand on the bar's own concurrent queue ("com.KWStickerBar.concurrentQueue"): the
// bundle's "stickers" folder, the user library, an album by title (searched in a fixed order of
// six fetches), single assets, local folders (their png, jpg, jpeg and gif files, in numeric name
// order) and files, and remote URLs. A bar whose pages need the photo library asks for access
// first while nobody has decided; refused, it stays empty. A bar made from a cache (the display's
// cacheData, which the owner takes when it closes the bar) shows the pages at once and never asks.
#pragma once

#include "editor/unopened/stickers/JRStickerDisplayView.h"

#include "platform/base/NSArray.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIView.h"

#include <functional>

class KWStickerBar final : public UIView {
    RT_CLASS(KWStickerBar, UIView)
public:
    using ExpansionBlock
        = std::function<void(const rt::Ref<NSArray>& titles, const rt::Ref<NSArray>& stickers)>;

    // What alloc makes: nothing built until one of the initialisers below runs.
    KWStickerBar();
    explicit KWStickerBar(CGRect frame);
    KWStickerBar(CGRect frame, rt::Ref<NSArray> resources);
    KWStickerBar(CGRect frame, rt::Id cacheResources);
    rt::Ref<KWStickerBar> init();
    rt::Ref<KWStickerBar> initWithFrame(CGRect frame);
    rt::Ref<KWStickerBar> initWithFrameResources(CGRect frame, const rt::Ref<NSArray>& resources);
    rt::Ref<KWStickerBar> initWithFrameCacheResources(CGRect frame, const rt::Id& cacheResources);

    // The display's cache at this moment (nil before there is a display), not the one given.
    rt::Id cacheResources() const;
    void setCacheResources(rt::Id cache) { m_cacheResources = std::move(cache); }

    // Expands `resources` on the concurrent queue and hands copies of the titles and the pages to
    // `completion` on the main queue.
    void setupStickerData(ExpansionBlock completion);
    // Whether a page with a title lists an album, the user library or an asset.
    bool hasAlbumData() const;
    void setupStickerDataAuthorization();
    void setupStickerDisplayView();

    bool external() const { return m_external; }
    void setExternal(bool external) { m_external = external; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    const rt::Ref<NSArray>& resources() const { return m_resources; }
    void setResources(rt::Ref<NSArray> resources) { m_resources = std::move(resources); }
    const rt::Ref<NSArray>& allStickerTitles() const { return m_allStickerTitles; }
    void setAllStickerTitles(rt::Ref<NSArray> titles) { m_allStickerTitles = std::move(titles); }
    const rt::Ref<NSArray>& allStickers() const { return m_allStickers; }
    void setAllStickers(rt::Ref<NSArray> stickers) { m_allStickers = std::move(stickers); }
    rt::Ref<JRStickerDisplayView> stickerDisplayView() const { return m_stickerDisplayView.lock(); }
    const dsp::Queue& concurrentQueue() const { return m_concurrentQueue; }
    double myHeight() const { return m_myHeight; }

protected:
    void layoutSubviews() override;

private:
    void customInit();

    // Before the resources: made first, by every constructor.
    dsp::Queue m_concurrentQueue;
    bool m_external { false };
    rt::Weak<rt::Object> m_delegate;
    rt::Id m_cacheResources;
    rt::Ref<NSArray> m_resources;
    rt::Ref<NSArray> m_allStickerTitles;
    rt::Ref<NSArray> m_allStickers;
    rt::Weak<JRStickerDisplayView> m_stickerDisplayView;
    double m_myHeight { 0 };
    bool m_initialised { false };
};
