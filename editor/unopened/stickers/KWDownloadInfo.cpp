#include "editor/unopened/stickers/KWDownloadInfo.h"

rt::Ref<KWDownloadInfo> KWDownloadInfo::kw_downloadInfoWithURL(rt::Ref<NSURL> url)
{
    auto info = rt::make<KWDownloadInfo>();
    info->m_downloadURL = std::move(url);
    return info;
}

RT_IMPLEMENT(KWDownloadInfo)
{
    cls.classMethod<&KWDownloadInfo::kw_downloadInfoWithURL>("kw_downloadInfoWithURL:");
    cls.method<&KWDownloadInfo::downloadTimes>("downloadTimes");
    cls.method<&KWDownloadInfo::reDownload>("reDownload");
    cls.method<&KWDownloadInfo::downloadURL>("downloadURL");
    cls.method<&KWDownloadInfo::operation>("operation");
}
