#include "editor/unopened/stickers/KWStickerBar.h"

#include "editor/NSBundleKWME.h"
#include "editor/unopened/stickers/KWStickerContent.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSPredicate.h"
#include "platform/base/NSSortDescriptor.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kKWStickerBarQueueLabel = "com.KWStickerBar.concurrentQueue";

rt::Ref<PHFetchOptions> stickerImageFetchOptions()
{
    auto options = rt::make<PHFetchOptions>();
    options->setPredicate(NSPredicate::predicateWithFormat("mediaType == %ld", long(PHAssetMediaTypeImage)));
    options->setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("creationDate", false) });
    return options;
}

void appendCollectionAssets(std::vector<rt::Id>& page, const PHAssetCollection* collection)
{
    auto options = stickerImageFetchOptions();
    auto assets = PHAsset::fetchAssetsInAssetCollection(collection, options.get());
    if (!assets)
        return;
    page.insert(page.end(), assets->objects().begin(), assets->objects().end());
}

// The album of that title, searched in this order: the user library, my photo stream, synced
// albums, shared albums, any smart album, any album.
rt::Ref<PHAssetCollection> stickerAlbumNamed(std::string_view name)
{
    static constexpr std::array<std::pair<PHAssetCollectionType, PHAssetCollectionSubtype>, 6> order { {
        { PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumMyPhotoStream },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumSyncedAlbum },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumCloudShared },
        { PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny },
        { PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAny },
    } };
    for (const auto& [type, subtype] : order) {
        auto found = PHAssetCollection::fetchAssetCollectionsWithType(type, subtype, nullptr);
        if (!found)
            continue;
        for (const auto& object : found->objects()) {
            auto collection = rt::dynamicCast<PHAssetCollection>(object);
            auto title = collection ? collection->localizedTitle() : nullptr;
            if (title && title->utf8() == name)
                return collection;
        }
    }
    return nullptr;
}

// Ascending by the last path component, digit runs by value, case counting.
void sortByFileName(std::vector<rt::Ref<NSURL>>& urls)
{
    std::stable_sort(urls.begin(), urls.end(), [](const rt::Ref<NSURL>& a, const rt::Ref<NSURL>& b) {
        return nsstr(a->lastPathComponent())->compare(nsstr(b->lastPathComponent()).get(), NSNumericSearch)
            == NSOrderedAscending;
    });
}

// The entries of a folder as file URLs, hidden names left out (they are no stickers); nothing for
// a folder that cannot be listed.
std::vector<rt::Ref<NSURL>> stickerFolderEntries(const NSFileManager& files, const std::string& folder)
{
    std::vector<rt::Ref<NSURL>> urls;
    auto names = files.contentsOfDirectoryAtPath(folder);
    if (!names)
        return urls;
    for (const auto& each : *names) {
        auto name = rt::dynamicCast<NSString>(each);
        if (!name)
            continue;
        std::string text = name->utf8();
        if (text.empty() || text.front() == '.')
            continue;
        urls.push_back(NSURL::fileURLWithPath(folder + "/" + text));
    }
    return urls;
}

bool isStickerImageName(const NSURL& url)
{
    if (url.lastPathComponent().empty())
        return false;
    const std::string extension = ascii::lowered(url.pathExtension());
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif";
}

void appendSource(std::vector<rt::Id>& page, const rt::Id& source, const NSFileManager& files)
{
    if (auto text = rt::dynamicCast<NSString>(source)) {
        std::string value = text->utf8();
        if (value.starts_with(KWStickerContentCustomAlbum)) {
            if (auto album
                = stickerAlbumNamed(std::string_view(value).substr(KWStickerContentCustomAlbum.size())))
                appendCollectionAssets(page, album.get());
        } else if (value == KWStickerContentDefaultSticker) {
            if (auto folder = NSBundleKWME::KWME_stickersPath()) {
                auto urls = stickerFolderEntries(files, *folder);
                sortByFileName(urls);
                page.insert(page.end(), urls.begin(), urls.end());
            }
        } else if (value == KWStickerContentAllAlbum) {
            auto libraries = PHAssetCollection::fetchAssetCollectionsWithType(
                PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary, nullptr);
            auto library = libraries ? libraries->at<PHAssetCollection>(0) : nullptr;
            if (library)
                appendCollectionAssets(page, library.get());
        }
        return;
    }
    if (auto url = rt::dynamicCast<NSURL>(source)) {
        // Only the scheme "file" names a local item, by its decoded path: a name with spaces or
        // other escaped characters is found as it is on disk.
        if (!url->isFileURL()) {
            page.push_back(url);
            return;
        }
        const std::string path = url->path();
        bool isFolder = false;
        if (path.empty() || !files.fileExistsAtPath(path, &isFolder))
            return;
        if (!isFolder) {
            page.push_back(url);
            return;
        }
        auto urls = stickerFolderEntries(files, path);
        std::erase_if(urls, [](const rt::Ref<NSURL>& entry) { return !isStickerImageName(*entry); });
        sortByFileName(urls);
        page.insert(page.end(), urls.begin(), urls.end());
        return;
    }
    if (auto asset = rt::dynamicCast<PHAsset>(source); asset && asset->mediaType() == PHAssetMediaTypeImage)
        page.push_back(asset);
}

bool isTitledPage(const rt::Id& resource)
{
    auto page = rt::dynamicCast<KWStickerContent>(resource);
    return page && page->title() && page->title()->length() > 0;
}

} // namespace

KWStickerBar::KWStickerBar()
    : m_concurrentQueue(dsp::Queue::concurrent(kKWStickerBarQueueLabel))
{
}

KWStickerBar::KWStickerBar(CGRect frame)
    : UIView(frame)
    , m_concurrentQueue(dsp::Queue::concurrent(kKWStickerBarQueueLabel))
    , m_myHeight(frame.size.height)
{
    customInit();
}

KWStickerBar::KWStickerBar(CGRect frame, rt::Ref<NSArray> resources)
    : UIView(frame)
    , m_concurrentQueue(dsp::Queue::concurrent(kKWStickerBarQueueLabel))
    , m_resources(std::move(resources))
    , m_myHeight(frame.size.height)
{
    customInit();
}

KWStickerBar::KWStickerBar(CGRect frame, rt::Id cacheResources)
    : UIView(frame)
    , m_concurrentQueue(dsp::Queue::concurrent(kKWStickerBarQueueLabel))
    , m_cacheResources(std::move(cacheResources))
    , m_myHeight(frame.size.height)
{
    customInit();
}

rt::Ref<KWStickerBar> KWStickerBar::init()
{
    customInit();
    return rt::Ref<KWStickerBar>(this);
}

rt::Ref<KWStickerBar> KWStickerBar::initWithFrame(CGRect frame)
{
    setFrame(frame);
    m_myHeight = frame.size.height;
    customInit();
    return rt::Ref<KWStickerBar>(this);
}

rt::Ref<KWStickerBar> KWStickerBar::initWithFrameResources(CGRect frame, const rt::Ref<NSArray>& resources)
{
    setFrame(frame);
    m_myHeight = frame.size.height;
    m_resources = resources;
    customInit();
    return rt::Ref<KWStickerBar>(this);
}

rt::Ref<KWStickerBar> KWStickerBar::initWithFrameCacheResources(CGRect frame, const rt::Id& cacheResources)
{
    setFrame(frame);
    m_myHeight = frame.size.height;
    m_cacheResources = cacheResources;
    customInit();
    return rt::Ref<KWStickerBar>(this);
}

rt::Id KWStickerBar::cacheResources() const
{
    auto display = m_stickerDisplayView.lock();
    return display ? rt::Id(display->cacheData()) : nullptr;
}

void KWStickerBar::customInit()
{
    // Every initialiser ends here once; a second init of the same bar changes nothing.
    if (m_initialised)
        return;
    m_initialised = true;
    setBackgroundColor(UIColor::clearColor());
    // Dark, as the panel over the editor is meant to be.
    auto blur = rt::make<UIVisualEffectView>(UIBlurEffectStyleDark);
    blur->setFrame(bounds());
    addSubview(blur);
    setUserInteractionEnabled(true);
    // Touches on the bar's background stop here instead of reaching the editor below.
    auto shield = UIButton::buttonWithType(UIButtonTypeCustom);
    shield->setFrame(bounds());
    addSubview(shield);

    if (m_cacheResources) {
        setupStickerDisplayView();
        return;
    }
    if (m_allStickerTitles || m_allStickers)
        return;
    if (PHPhotoLibrary::authorizationStatus() == PHAuthorizationStatusNotDetermined && hasAlbumData()) {
        rt::Weak<KWStickerBar> weakSelf(this);
        PHPhotoLibrary::requestAuthorization([weakSelf](PHAuthorizationStatus status) {
            if (status != PHAuthorizationStatusAuthorized)
                return;
            // The answer comes on the library's queue; the bar is touched on main only.
            dsp::Queue::main().async([weakSelf] {
                if (auto self = weakSelf.lock())
                    self->setupStickerDataAuthorization();
            });
        });
        return;
    }
    setupStickerDataAuthorization();
}

bool KWStickerBar::hasAlbumData() const
{
    if (!m_resources)
        return false;
    for (const auto& resource : *m_resources) {
        if (!isTitledPage(resource))
            continue;
        auto contents = rt::dynamicCast<KWStickerContent>(resource)->contents();
        if (!contents)
            continue;
        for (const auto& source : *contents) {
            if (auto text = rt::dynamicCast<NSString>(source)) {
                const std::string value = text->utf8();
                if (value.starts_with(KWStickerContentCustomAlbum) || value == KWStickerContentAllAlbum)
                    return true;
            } else if (rt::dynamicCast<PHAsset>(source)) {
                return true;
            }
        }
    }
    return false;
}

void KWStickerBar::setupStickerDataAuthorization()
{
    rt::Weak<KWStickerBar> weakSelf(this);
    setupStickerData([weakSelf](const rt::Ref<NSArray>& titles, const rt::Ref<NSArray>& stickers) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->setAllStickerTitles(titles);
        self->setAllStickers(stickers);
        self->setupStickerDisplayView();
    });
}

void KWStickerBar::setupStickerData(ExpansionBlock completion)
{
    auto resources = m_resources ? m_resources->copy() : rt::make<NSArray>();
    m_concurrentQueue.async([resources, completion = std::move(completion)] {
        auto files = rt::make<NSFileManager>();
        std::vector<rt::Id> titles;
        std::vector<rt::Id> pages;
        for (const auto& resource : *resources) {
            if (!isTitledPage(resource))
                continue;
            auto descriptor = rt::dynamicCast<KWStickerContent>(resource);
            titles.push_back(descriptor->title());
            std::vector<rt::Id> page;
            if (auto contents = descriptor->contents()) {
                for (const auto& source : *contents)
                    appendSource(page, source, *files);
            }
            pages.push_back(rt::make<NSArray>(std::move(page)));
        }
        auto titleList = rt::make<NSArray>(std::move(titles));
        auto pageList = rt::make<NSArray>(std::move(pages));
        dsp::Queue::main().async([completion, titleList, pageList] {
            if (completion)
                completion(titleList, pageList);
        });
    });
}

void KWStickerBar::setupStickerDisplayView()
{
    auto display = rt::make<JRStickerDisplayView>(CGRect { { 0, 0 }, bounds().size });
    display->setBackgroundColor(UIColor::clearColor());
    display->setItemSize({ 80, 80 });
    display->setItemMargin(10);
    display->setNormalTitleColor(UIColor::whiteColor());
    display->setSelectTitleColor(UIColor::colorWithRed(52 / 255.0, 230 / 255.0, 92 / 255.0, 1));
    display->setNormalImage(NSBundleKWME::KWME_imageNamed("StickerDisplayPlaceholder.png"));
    display->setFailureImage(NSBundleKWME::KWME_imageNamed("StickerDisplayFail.png"));
    rt::Weak<KWStickerBar> weakSelf(this);
    display->setDidSelectBlock([weakSelf](const rt::Ref<NSData>&, const rt::Ref<UIImage>& image) {
        static const rt::SEL selected = rt::sel("kw_stickerBar:didSelectImage:");
        auto self = weakSelf.lock();
        auto delegate = self ? self->delegate() : nullptr;
        // The image only: the editor places what it sees, not the file's bytes.
        if (delegate && rt::respondsTo(delegate, selected))
            rt::send<void>(delegate, selected, self, image);
    });
    if (m_cacheResources)
        display->setCacheData(m_cacheResources);
    else
        display->setTitles(m_allStickerTitles, m_allStickers);
    addSubview(display);
    m_stickerDisplayView = display;
    // The display leaves the bottom inset free, which the next layout pass works out.
    setNeedsLayout();
}

void KWStickerBar::layoutSubviews()
{
    UIView::layoutSubviews();
    if (auto display = m_stickerDisplayView.lock()) {
        CGRect frame = display->frame();
        frame.size.height = std::max(0.0, bounds().size.height - safeAreaInsets().bottom);
        display->setFrame(frame);
    }
}

RT_IMPLEMENT(KWStickerBar)
{
    cls.method<&KWStickerBar::init>("init");
    cls.method<&KWStickerBar::initWithFrame>("initWithFrame:");
    cls.method<&KWStickerBar::initWithFrameResources>("initWithFrame:resources:");
    cls.method<&KWStickerBar::initWithFrameCacheResources>("initWithFrame:cacheResources:");
    cls.property<&KWStickerBar::cacheResources, &KWStickerBar::setCacheResources>(
        "cacheResources", rt::Ownership::Strong);
    cls.method<&KWStickerBar::hasAlbumData>("hasAlbumData");
    cls.method<&KWStickerBar::setupStickerDataAuthorization>("setupStickerDataAuthorization");
    cls.method<&KWStickerBar::setupStickerDisplayView>("setupStickerDisplayView");
    cls.property<&KWStickerBar::external, &KWStickerBar::setExternal>("external");
    cls.property<&KWStickerBar::delegate, &KWStickerBar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&KWStickerBar::resources, &KWStickerBar::setResources>("resources", rt::Ownership::Strong);
    cls.property<&KWStickerBar::allStickerTitles, &KWStickerBar::setAllStickerTitles>(
        "allStickerTitles", rt::Ownership::Strong);
    cls.property<&KWStickerBar::allStickers, &KWStickerBar::setAllStickers>(
        "allStickers", rt::Ownership::Strong);
    cls.property<&KWStickerBar::stickerDisplayView>("stickerDisplayView", rt::Ownership::Weak);
    cls.property<&KWStickerBar::myHeight>("myHeight");
}
