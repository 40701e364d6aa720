#include "platform/kivbase/PTPathUtil.h"

#include "platform/kivbase/QNDCoreAppContext.h"

#include <utility>

// The selectors, for callers that find the helpers by name.
namespace {

std::string pathTextOf(const NSString* text)
{
    return text ? text->utf8() : std::string();
}

rt::Ref<NSString> textOrNil(const std::optional<std::string>& text)
{
    return text ? nsstr(*text) : nullptr;
}

// A base given as a URL, a "file:" text or a plain absolute path.
rt::Ref<NSURL> baseURLOf(const rt::Id& base)
{
    if (auto url = rt::dynamicCast<NSURL>(base))
        return url;
    auto text = rt::dynamicCast<NSString>(base);
    if (!text || text->length() == 0)
        return nullptr;
    std::string utf8 = text->utf8();
    return utf8[0] == '/' ? NSURL::fileURLWithPath(utf8) : NSURL::URLWithString(utf8);
}

rt::Ref<NSString> selH5Path2SysPathContext(
    rt::Ref<NSString> path, rt::Id base, rt::Ref<QNDCoreAppContext> context)
{
    auto url = baseURLOf(base);
    return textOrNil(PTPathUtil::h5Path2SysPath(pathTextOf(path.get()), url.get(), context.get()));
}

rt::Ref<NSString> selH5Path2SysPath(rt::Ref<NSString> path, rt::Id base)
{
    return selH5Path2SysPathContext(std::move(path), std::move(base), nullptr);
}

rt::Ref<NSString> selStandardizingPath(rt::Ref<NSString> path)
{
    return path ? nsstr(PTPathUtil::standardizingPath(path->utf8())) : nullptr;
}

PTSameName sameNameOf(bool allow)
{
    return allow ? PTSameName::Allow : PTSameName::MakeUnique;
}

rt::Ref<NSString> selAbsolutePathSuggestedFilename(rt::Ref<NSString> requested, rt::Ref<NSString> filename,
    rt::Ref<NSString> prefix, rt::Ref<NSString> suffix, bool allowSameName,
    rt::Ref<QNDCoreAppContext> context)
{
    return textOrNil(
        PTPathUtil::absolutePathSuggestedFilename(pathTextOf(requested.get()), pathTextOf(filename.get()),
            pathTextOf(prefix.get()), pathTextOf(suffix.get()), sameNameOf(allowSameName), context.get()));
}

rt::Ref<NSString> selAbsolutePathPrefix(rt::Ref<NSString> requested, rt::Ref<NSString> prefix,
    rt::Ref<NSString> suffix, bool allowSameName, rt::Ref<QNDCoreAppContext> context)
{
    return textOrNil(PTPathUtil::absolutePathPrefix(pathTextOf(requested.get()), pathTextOf(prefix.get()),
        pathTextOf(suffix.get()), sameNameOf(allowSameName), context.get()));
}

rt::Ref<NSString> selUniqueFileName(
    rt::Ref<NSString> prefix, rt::Ref<NSString> ext, rt::Ref<NSString> directory, bool create)
{
    return textOrNil(PTPathUtil::uniqueFileNameWithPrefix(pathTextOf(prefix.get()), pathTextOf(ext.get()),
        pathTextOf(directory.get()), create ? PTCreateFile::Yes : PTCreateFile::No));
}
} // namespace

RT_IMPLEMENT(PTPathUtil)
{
    cls.classMethod<&selH5Path2SysPathContext>("h5Path2SysPath:basePath:context:");
    cls.classMethod<&selH5Path2SysPath>("h5Path2SysPath:basePath:");
    cls.classMethod<&PTPathUtil::absolutePath>("absolutePath:withContext:");
    cls.classMethod<&PTPathUtil::sysPath2H5path>("sysPath2H5path:withContext:");
    cls.classMethod<&PTPathUtil::relativePath>("relativePath:withContext:");
    cls.classMethod<&PTPathUtil::allowsWritePath>("allowsWritePath:withContext:");
    cls.classMethod<&selStandardizingPath>("standardizingPath:");
    cls.classMethod<&PTPathUtil::getMimeTypeFromPath>("getMimeTypeFromPath:");
    cls.classMethod<&PTPathUtil::runtimeDocumentPath>("runtimeDocumentPath");
    cls.classMethod<&PTPathUtil::runtimeDownloadPath>("runtimeDownloadPath");
    cls.classMethod<&PTPathUtil::runtimeTmpPath>("runtimeTmpPath");
    cls.classMethod<&PTPathUtil::runtimeDataPath>("runtimeDataPath");
    cls.classMethod<&PTPathUtil::absolutePathSuggestedPath>(
        "absolutePath:suggestedPath:suggestedFilename:prefix:suffix:");
    cls.classMethod<&selAbsolutePathSuggestedFilename>(
        "absolutePath:suggestedFilename:prefix:suffix:allowSameName:context:");
    cls.classMethod<&selAbsolutePathPrefix>("absolutePath:prefix:suffix:allowSameName:context:");
    cls.classMethod<&PTPathUtil::uniqueNameInAppDocHasPrefix>("uniqueNameInAppDocHasPrefix:suffix:");
    cls.classMethod<&selUniqueFileName>("uniqueFileNameWithPrefix:ext:inPath:create:");
    cls.classMethod<&PTPathUtil::ensureDirExist>("ensureDirExist:");
    cls.classMethod<&PTPathUtil::getRetainPath>("getRetainPath:scale:");
    cls.classMethod<&PTPathUtil::uniquePathInPath>("uniquePathInPath:");
}
