#include "plugins/capture/ScanStartOptions.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"

#include <strings.h>

rt::Ref<NSString> scanFrameFilePath(
    const NSString& filename, const QNDCoreAppContext* app, std::string_view caller)
{
    auto path = PTPathUtil::absolutePathPrefix(
        filename.utf8(), "barcode_", g_qnd_string_jpg, PTSameName::MakeUnique, app);
    // The frame is written by the capture: only where scripts may write.
    if (path && PTPathUtil::allowsWritePath(*path, app))
        return nsstr(*path);
    NSLog(std::string(caller) + ": frames cannot be saved at \"" + filename.utf8() + "\"");
    return nullptr;
}

std::optional<std::string> scanSoundPath(
    const rt::Object* sound, const NSURL* base, const QNDCoreAppContext* app)
{
    auto text = PGPluginParamHelper::getStringValue(sound, nsstr(g_qnd_string_default));
    std::string name = text ? text->utf8() : std::string(g_qnd_string_default);
    if (strcasecmp(name.c_str(), g_qnd_string_default) == 0)
        return NSBundle::mainBundle()->pathForResource("beep-beep", "caf", "QuendraApi.bundle");
    if (strcasecmp(name.c_str(), g_qnd_string_none) == 0 || !app)
        return std::nullopt;
    auto path = PTPathUtil::h5Path2SysPath(name, base, app);
    // A sound is read from the file: only one the page may read.
    if (!path || !PTPathUtil::allowsReadPath(*path, app))
        return std::nullopt;
    return path;
}
