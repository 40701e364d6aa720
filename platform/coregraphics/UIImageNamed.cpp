// Named images: files of the main bundle looked up as the phone looks up an application's images.
//
// A name is a path relative to the bundle's folder ("JZPGVideo.bundle/player_play"); its extension
// is the file type, "png" when it has none. Without a scale suffix of its own the name stands for
// up to three files, "NAME@3x", "NAME@2x" and "NAME", tried in that order except that the file of
// the screen's scale comes first; the image's scale is the suffix of the file found (1 without).
// A name that ends in "@2x" or "@3x" names that file alone.
//
// The first image found for a file is kept and answered again, so every caller shares one object,
// also callers that name the file differently ("a" and "a.png", "a" and "a@2x" at scale 2),
// until the application's memory warning empties the store (callers keep what they hold), the main
// bundle moves to another folder or the screen's scale changes. Names that find nothing are not kept: a later
// call looks again.
#include "platform/base/NSBundle.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <mutex>
#include <optional>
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
    // By the name asked for, so that a name asked again costs no look-up in the folder, and by the
    // file found, so that two names of one file share its image.
    std::unordered_map<std::string, rt::Ref<UIImage>> images;
    std::unordered_map<std::string, rt::Ref<UIImage>> files;

    void drop(NamedImageStore& into)
    {
        into.images.swap(images);
        into.files.swap(files);
    }
};

// Never destroyed: images may be asked for, and warnings posted, while the program ends.
NamedImageStore& namedImageStore()
{
    static NamedImageStore* store = [] {
        auto* made = new NamedImageStore;
        NSNotificationCenter::defaultCenter()->addObserverForName(
            nsstr(kMemoryWarning), nullptr, [made](NSNotification*) {
                NamedImageStore dropped;
                {
                    std::lock_guard guard(made->lock);
                    made->drop(dropped);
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

// The path of the file a name stands for, or nothing.
std::optional<std::string> findNamedImage(const NSBundle& bundle, std::string_view name, std::string_view first)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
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
        return std::nullopt;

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
            return path;
    }
    return std::nullopt;
}

} // namespace

rt::Ref<UIImage> UIImage::imageNamed(std::string_view name)
{
    auto& store = namedImageStore();
    auto bundle = NSBundle::mainBundle();
    std::string folder = bundle->bundlePath()->utf8();
    std::string_view suffix = screenSuffix();
    std::string key(name);
    NamedImageStore dropped;
    {
        std::lock_guard guard(store.lock);
        if (store.folder != folder || store.suffix != suffix) {
            store.drop(dropped);
            store.folder = folder;
            store.suffix = suffix;
        }
        if (auto kept = store.images.find(key); kept != store.images.end())
            return kept->second;
    }
    auto path = findNamedImage(*bundle, name, suffix);
    if (!path)
        return nullptr;
    {
        std::lock_guard guard(store.lock);
        if (store.folder == folder && store.suffix == suffix) {
            if (auto kept = store.files.find(*path); kept != store.files.end())
                return store.images.try_emplace(std::move(key), kept->second).first->second;
        }
    }
    // Decoded outside the lock; when two threads read the same file, the first one kept is answered
    // to both.
    auto image = UIImage::imageWithContentsOfFile(*path);
    if (!image)
        return nullptr;
    std::lock_guard guard(store.lock);
    if (store.folder != folder || store.suffix != suffix)
        return image;
    auto& kept = store.files.try_emplace(std::move(*path), std::move(image)).first->second;
    return store.images.try_emplace(std::move(key), kept).first->second;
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
