#include "platform/kivbase/H5CoreTool.h"

#include "platform/base/NSFileManager.h"
#include "platform/coregraphics/FontLibrary.h"

#include <map>
#include <mutex>

namespace {

// Families of the font files already added, so a file is read once.
struct H5CoreToolStore {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> fonts;
};

H5CoreToolStore& h5CoreToolStore()
{
    // Lives until the process ends, like the font library it points into.
    static auto* shared = new H5CoreToolStore;
    return *shared;
}

} // namespace

rt::Ref<NSString> H5CoreTool::dynamicLoadFont(std::string_view path)
{
    if (path.empty())
        return nullptr;
    auto& items = h5CoreToolStore();
    {
        std::lock_guard guard(items.lock);
        if (auto found = items.fonts.find(path); found != items.fonts.end())
            return nsstr(found->second);
    }
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path))
        return nullptr;
    auto families = cg::FontLibrary::shared().registerFontFile(path);
    if (families.empty())
        return nullptr;
    std::lock_guard guard(items.lock);
    items.fonts.emplace(std::string(path), families.front());
    return nsstr(families.front());
}

rt::Ref<NSDictionary> H5CoreTool::dynamicLoadFontMeta(std::string_view path)
{
    auto family = dynamicLoadFont(path);
    if (!family)
        return nullptr;
    return NSDictionary::dictionary({ { nsstr("name"), family }, { nsstr("path"), nsstr(path) } });
}
