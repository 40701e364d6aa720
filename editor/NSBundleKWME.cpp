#include "editor/NSBundleKWME.h"

#include "platform/kivbase/JZLocalizable.h"

#include <mutex>

namespace {

std::mutex g_bundleLock;
rt::Ref<NSBundle> g_mediaEditingBundle;

// Splits "name.ext" into its base and type as file names do: the extension is the last component's
// text after its last dot (a leading dot starts a hidden name, not an extension); a name without
// one means a PNG.
void splitName(std::string_view name, std::string_view& base, std::string_view& type)
{
    size_t slash = name.rfind('/');
    size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > componentStart && dot + 1 < name.size()) {
        base = name.substr(0, dot);
        type = name.substr(dot + 1);
        return;
    }
    base = name;
    type = name.empty() ? std::string_view() : std::string_view("png");
}

} // namespace

rt::Ref<NSBundle> NSBundleKWME::KW_mediaEditingBundle()
{
    std::lock_guard guard(g_bundleLock);
    if (!g_mediaEditingBundle) {
        // The editor's code, like every class of the program, lives in the main bundle.
        if (auto path = NSBundle::mainBundle()->pathForResource("JZMediaEditingController", "bundle"))
            g_mediaEditingBundle = NSBundle::bundleWithPath(*path);
    }
    return g_mediaEditingBundle;
}

void NSBundleKWME::KW_forgetMediaEditingBundle()
{
    std::lock_guard guard(g_bundleLock);
    g_mediaEditingBundle = nullptr;
}

rt::Ref<UIImage> NSBundleKWME::KWME_imageNamed(std::string_view name, std::string_view directory)
{
    std::string_view base;
    std::string_view type;
    splitName(name, base, type);
    if (auto bundle = KW_mediaEditingBundle(); bundle && !base.empty()) {
        // The bundle's pathForResource refuses names and folders that climb out of it.
        if (auto path = bundle->pathForResource(std::string(base) + "@2x", type, directory)) {
            if (auto image = UIImage::imageWithContentsOfFile(*path))
                return image;
        }
        if (auto path = bundle->pathForResource(base, type, directory)) {
            if (auto image = UIImage::imageWithContentsOfFile(*path))
                return image;
        }
    }
    return UIImage::imageNamed(name);
}

rt::Ref<UIImage> NSBundleKWME::KWME_imageNamed(std::string_view name)
{
    return KWME_imageNamed(name, {});
}

rt::Ref<UIImage> NSBundleKWME::KWME_stickersImageNamed(std::string_view name)
{
    return KWME_imageNamed(name, "stickers");
}

rt::Ref<UIImage> NSBundleKWME::KWME_audioTrackImageNamed(std::string_view name)
{
    return KWME_imageNamed(name, "AudioTrack");
}

rt::Ref<UIImage> NSBundleKWME::KWME_brushImageNamed(std::string_view name)
{
    return KWME_imageNamed(name, "brush");
}

std::optional<std::string> NSBundleKWME::KWME_stickersPath()
{
    auto bundle = KW_mediaEditingBundle();
    return bundle ? bundle->pathForResource("stickers", {}) : std::nullopt;
}

rt::Ref<NSString> NSBundleKWME::KWME_localizedStringForKey(std::string_view key)
{
    return JZLocalizable::userLocalizedStringForKey(nsstr(key));
}

rt::Ref<NSString> NSBundleKWME::KWME_localizedStringForKey(std::string_view key, std::string_view)
{
    return KWME_localizedStringForKey(key);
}
