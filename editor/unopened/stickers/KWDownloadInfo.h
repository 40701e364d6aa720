// One requester of one URL at the download manager: its blocks until it is answered, withdrawn or
// silenced, and the attempt it is on.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/NSOperation.h"

#include <cstdint>
#include <functional>

// (bytes written so far, bytes expected or -1, the requester's URL)
using KWDownloadProgressBlock = std::function<void(int64_t, int64_t, rt::Ref<NSURL>)>;
// (data or nil, error or nil, the requester's URL)
using KWDownloadCompleteBlock = std::function<void(rt::Ref<NSData>, rt::Ref<NSError>, rt::Ref<NSURL>)>;

class KWDownloadInfo final : public rt::Object {
    RT_CLASS(KWDownloadInfo, rt::Object)
public:
    KWDownloadInfo() = default;
    static rt::Ref<KWDownloadInfo> kw_downloadInfoWithURL(rt::Ref<NSURL> url);

    int64_t downloadTimes() const { return m_downloadTimes; }
    void setDownloadTimes(int64_t times) { m_downloadTimes = times; }
    bool reDownload() const { return m_downloadTimes > 1; }
    const rt::Ref<NSURL>& downloadURL() const { return m_downloadURL; }
    void setDownloadURL(rt::Ref<NSURL> url) { m_downloadURL = std::move(url); }
    const KWDownloadProgressBlock& progress() const { return m_progress; }
    void setProgress(KWDownloadProgressBlock block) { m_progress = std::move(block); }
    const KWDownloadCompleteBlock& complete() const { return m_complete; }
    void setComplete(KWDownloadCompleteBlock block) { m_complete = std::move(block); }
    // The operation this requester started, while it lives.
    rt::Ref<NSOperation> operation() const { return m_operation.lock(); }
    void setOperation(const rt::Ref<NSOperation>& operation) { m_operation = operation; }

private:
    int64_t m_downloadTimes { 1 };
    rt::Ref<NSURL> m_downloadURL;
    KWDownloadProgressBlock m_progress;
    KWDownloadCompleteBlock m_complete;
    rt::Weak<NSOperation> m_operation;
};
