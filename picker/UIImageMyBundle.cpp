#include "picker/UIImageMyBundle.h"

#include "picker/NSBundleJZQPImagePicker.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The bundle's pictures once read, by name. Every grid cell asks for its icons as it is made: read
// and decoded from their files each time, a grid's first screen of cells held the main thread for
// tens of milliseconds. A handful of small icons, kept for the process (never destroyed: cells may
// ask while the program ends).
struct BundleImages {
    std::mutex lock;
    std::unordered_map<std::string, rt::Ref<UIImage>> images;
};

BundleImages& bundleImages()
{
    static auto* kept = new BundleImages;
    return *kept;
}

} // namespace

rt::Ref<UIImage> UIImageMyBundle::imageNamedFromMyBundle(std::string_view name)
{
    if (name.empty())
        return nullptr;
    auto bundle = NSBundleJZQPImagePicker::jzqp_imagePickerBundle();
    auto folder = bundle ? bundle->bundlePath() : nullptr;
    if (!folder)
        return UIImage::imageNamed(name);
    // By the bundle's folder too: the application's bundle may move (as tests move it).
    std::string key = folder->utf8() + '\0' + std::string(name);
    auto& kept = bundleImages();
    {
        std::lock_guard guard(kept.lock);
        if (auto found = kept.images.find(key); found != kept.images.end())
            return found->second;
    }
    auto path = bundle->pathForResource(std::string(name) + "@2x", "png");
    auto image = path ? UIImage::imageWithContentsOfFile(*path) : nullptr;
    // The application's named images keep their own store.
    if (!image)
        return UIImage::imageNamed(name);
    std::lock_guard guard(kept.lock);
    return kept.images.try_emplace(std::move(key), image).first->second;
}
