#include "platform/kivbase/H5CoreTool.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSUUID.h"
#include "platform/coregraphics/FontLibrary.h"
#include "platform/kivbase/PTMeasurement.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct H5CoreToolStore {
    std::mutex lock;
    std::map<std::string, rt::Id, std::less<>> items;
    // Families of the font files already added, so a file is read once.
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

rt::Id H5CoreTool::getItemForKey(std::string_view key)
{
    auto& items = h5CoreToolStore();
    std::lock_guard guard(items.lock);
    auto found = items.items.find(key);
    return found == items.items.end() ? nullptr : found->second;
}

void H5CoreTool::setItem(rt::Id item, std::string_view key)
{
    auto& items = h5CoreToolStore();
    std::lock_guard guard(items.lock);
    if (item)
        items.items[std::string(key)] = std::move(item);
    else if (auto found = items.items.find(key); found != items.items.end())
        items.items.erase(found);
}

rt::Ref<NSString> H5CoreTool::genUUID(std::string_view prefix)
{
    return nsstr(std::string(prefix) + NSUUID::UUID()->UUIDString()->utf8());
}

std::string H5CoreTool::getRetainPath(std::string_view path, long scale)
{
    if (scale <= 1)
        return std::string(path);
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart)
        dot = path.size();
    auto stem = path.substr(nameStart, dot - nameStart);
    // "a@2x" already names its scale; doubling it would look for "a@2x@2x".
    if (stem.size() >= 3 && stem[stem.size() - 1] == 'x' && stem[stem.size() - 3] == '@')
        return std::string(path);
    return std::string(path.substr(0, dot)) + "@" + std::to_string(scale) + "x"
        + std::string(path.substr(dot));
}

std::string H5CoreTool::uniquePathInPath(std::string_view directory)
{
    std::string base(directory);
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (;;) {
        auto candidate = base + NSUUID::UUID()->UUIDString()->utf8();
        if (!NSFileManager::defaultManager()->fileExistsAtPath(candidate))
            return candidate;
    }
}

std::optional<CGRect> getValueFromJSRect(const rt::Object* value, CGSize reference, JSRectError* error)
{
    auto* dict = dynamic_cast<const NSDictionary*>(value);
    if (!dict) {
        if (error)
            error->key = "";
        return std::nullopt;
    }
    auto isAuto = [](const rt::Object* given) {
        auto* text = dynamic_cast<const NSString*>(given);
        return !given || dynamic_cast<const NSNull*>(given) || (text && text->utf8() == "auto");
    };
    // An offset or side: nothing when malformed.
    auto measure = [&](const char* key, double referenceLength) -> std::optional<double> {
        auto given = dict->objectForKey(key);
        if (isAuto(given.get()))
            return 0.0;
        double measured = PT_Parse_GetMeasurement(given.get(), referenceLength);
        if (measured == -1) {
            if (error)
                error->key = key;
            return std::nullopt;
        }
        return measured;
    };
    auto left = measure("left", reference.width);
    auto top = measure("top", reference.height);
    auto width = measure("width", reference.width);
    auto height = measure("height", reference.height);
    if (!left || !top || !width || !height)
        return std::nullopt;
    if (isAuto(dict->objectForKey("width").get()))
        width = std::max(0.0, reference.width - *left);
    if (isAuto(dict->objectForKey("height").get()))
        height = std::max(0.0, reference.height - *top);
    // Pages write wild numbers; keep them within what a view can hold.
    auto held = [](double v) { return std::clamp(v, -1e6, 1e6); };
    return CGRect { { held(*left), held(*top) }, { held(*width), held(*height) } };
}
