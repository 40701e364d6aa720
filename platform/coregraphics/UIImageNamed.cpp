// Named images: files of the main bundle looked up as the phone looks up an application's images.
//
// A name is a path relative to the bundle's folder ("JZPGVideo.bundle/player_play"); its extension
// is the file type, "png" when it has none. Without a scale suffix of its own the name stands for
// up to three files, "NAME@3x", "NAME@2x" and "NAME", tried in that order except that the file of
// the screen's scale comes first; the image's scale is the suffix of the file found (1 without).
// A name that ends in "@2x" or "@3x" names that file alone.
//
// The first image found for a name is kept and answered again, so every caller shares one object,
// until the application's memory warning empties the store (callers keep what they hold), the main
// bundle moves to another folder or the screen's scale changes. Names that find nothing are not kept: a later
// call looks again.
#include "platform/base/NSBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::string_view kMemoryWarning = "UIApplicationDidReceiveMemoryWarningNotification";

struct NamedImageStore {
    std::mutex lock;
    // The main bundle's folder the images were read from, and the screen's scale they were chosen for.
    std::string folder;
    std::string_view suffix;
    std::unordered_map<std::string, rt::Ref<UIImage>> images;
};

// Never destroyed: images may be asked for, and warnings posted, while the program ends.
NamedImageStore& namedImageStore()
{
    static NamedImageStore* store = [] {
        auto* made = new NamedImageStore;
        NSNotificationCenter::defaultCenter()->addObserverForName(
            nsstr(kMemoryWarning), nullptr, [made](NSNotification*) {
                std::unordered_map<std::string, rt::Ref<UIImage>> dropped;
                {
                    std::lock_guard guard(made->lock);
                    dropped.swap(made->images);
                }
            });
        return made;
    }();
    return *store;
}

std::string_view screenSuffix()
{
    double scale = cg::mainScreenScale();
    if (scale >= 2.5)
        return "@3x";
    if (scale >= 1.5)
        return "@2x";
    return "";
}

rt::Ref<UIImage> findNamedImage(const NSBundle& bundle, std::string_view name, std::string_view first)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return nullptr;
    size_t slash = name.rfind('/');
    std::string_view directory = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
    std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::string_view base = file;
    std::string_view type = "png";
    if (size_t dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) {
        base = file.substr(0, dot);
        type = file.substr(dot + 1);
    }
    if (base.empty() || type.empty())
        return nullptr;

    std::vector<std::string> candidates;
    if (base.ends_with("@2x") || base.ends_with("@3x")) {
        candidates.emplace_back(base);
    } else {
        candidates.push_back(std::string(base) + std::string(first));
        for (std::string_view suffix : { "@3x", "@2x", "" }) {
            if (suffix != first)
                candidates.push_back(std::string(base) + std::string(suffix));
        }
    }
    for (const auto& candidate : candidates) {
        if (auto path = bundle.pathForResource(candidate, type, directory))
            return UIImage::imageWithContentsOfFile(*path);
    }
    return nullptr;
}

} // namespace

rt::Ref<UIImage> UIImage::imageNamed(std::string_view name)
{
    auto& store = namedImageStore();
    auto bundle = NSBundle::mainBundle();
    std::string folder = bundle->bundlePath()->utf8();
    std::string_view suffix = screenSuffix();
    std::string key(name);
    std::unordered_map<std::string, rt::Ref<UIImage>> dropped;
    {
        std::lock_guard guard(store.lock);
        if (store.folder != folder || store.suffix != suffix) {
            dropped.swap(store.images);
            store.folder = folder;
            store.suffix = suffix;
        }
        if (auto kept = store.images.find(key); kept != store.images.end())
            return kept->second;
    }
    // Decoded outside the lock; when two threads read the same name, the first one kept is answered
    // to both.
    auto image = findNamedImage(*bundle, name, suffix);
    if (!image)
        return nullptr;
    std::lock_guard guard(store.lock);
    if (store.folder != folder || store.suffix != suffix)
        return image;
    return store.images.try_emplace(std::move(key), std::move(image)).first->second;
}

rt::Ref<UIImage> UIImage::imageNamedString(const rt::Ref<NSString>& name)
{
    return name ? imageNamed(name->utf8()) : nullptr;
}

namespace {
// Registered when the library loads, beside the image's own methods.
const bool g_namedImageRegistered = [] {
    rt::addClassFunction<&UIImage::imageNamedString>(UIImage::staticClass(), "imageNamed:");
    return true;
}();
} // namespace
