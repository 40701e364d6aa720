// The sticker library's downloads: one shared manager runs file downloads of one URL session through
// an operation queue of at most five transfers, merges every request for one URL into one transfer
// that answers all its requesters in the order they asked, keeps each finished download as a file
// of a cache folder (below Caches, named after the manager's class) and answers later requests for
// that URL from the file inside the request call, and tries a failed transfer again before it
// reports the error. A status outside 2xx is a failed transfer: tried again, then reported, never
// cached.
//
// Cache files are named by the Base64 text of the URL's absolute string; "/" of that text becomes
// "_" (which Base64 never writes) so every name is one file inside the folder, and a name longer
// than a file name may be (255 bytes) becomes "sha256-" and the hex digest of the URL.
//
// Main thread only: the session answers on the main operation queue, and requests, withdrawals and
// cancels come from interface code. dataFromSandboxWithURL also serves background readers.
#pragma once

#include "editor/unopened/stickers/KWDownloadInfo.h"
#include "editor/unopened/stickers/KWURLSessionOperation.h"
#include "platform/uikit/NSOperation.h"
#include "platform/uikit/NSURLSession.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class KWDownloadManager : public rt::Object {
    RT_CLASS(KWDownloadManager, rt::Object)
public:
    // The longest cache file name a file system takes.
    static constexpr size_t kMaxCacheNameBytes = 255;

    // init: caching on, two attempts, the default session answering on the main queue, five at once.
    KWDownloadManager();
    ~KWDownloadManager() override;

    // Creates the cache folder of the class named `className` (errors ignored).
    static void initialize(std::string_view className = kRuntimeName);
    static rt::Ref<KWDownloadManager> shareKWDownloadManager();
    // Removes every item of the class's cache folder; logs "removeItemAtPath Failed!" per failure.
    static void kw_clearCached(std::string_view className = kRuntimeName);
    // The cache folder of the class named `className`, below the current Caches folder.
    static std::string cacheFolderForClassName(std::string_view className);

    bool cacheData() const { return m_cacheData; }
    void setCacheData(bool cacheData) { m_cacheData = cacheData; }
    uint64_t repeatCountWhenDownloadFailed() const { return m_repeatCountWhenDownloadFailed; }
    void setRepeatCountWhenDownloadFailed(uint64_t count) { m_repeatCountWhenDownloadFailed = count; }
    const rt::Ref<NSURLSession>& session() const { return m_session; }
    const rt::Ref<NSOperationQueue>& queue() const { return m_queue; }
    long maxConcurrentOperationCount() const { return m_queue->maxConcurrentOperationCount(); }
    void setMaxConcurrentOperationCount(long count) { m_queue->setMaxConcurrentOperationCount(count); }
    // The requesters of a URL in flight, in request order (empty when none).
    std::vector<rt::Ref<KWDownloadInfo>> requestersOfURL(const NSURL* url) const;
    // How many URLs are in flight.
    size_t downloadCount() const { return m_downloadDictionary.size(); }

    std::string cacheFolder() const;
    // The cache file name of a URL, for any manager class.
    static std::string cacheNameOfURL(const NSURL* url);
    std::string sandboxNameWithURL(const NSURL* url) const { return cacheNameOfURL(url); }
    rt::Ref<NSData> dataFromSandboxWithURL(const NSURL* url) const;

    void kw_requestGetURL(rt::Ref<NSURL> url, KWDownloadCompleteBlock completion);
    void kw_downloadURL(
        rt::Ref<NSURL> url, KWDownloadProgressBlock progress, KWDownloadCompleteBlock completion);
    void kw_downloadInfo(const rt::Ref<KWDownloadInfo>& info, KWDownloadProgressBlock progress,
        KWDownloadCompleteBlock completion);
    void downloadInfo(const rt::Ref<KWDownloadInfo>& info);
    bool redownloadURL(const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error);
    void kw_downloadCancelInfo(const rt::Ref<KWDownloadInfo>& info);
    void kw_cancelWithURL(const rt::Ref<NSURL>& url);
    void kw_cancel();

    // The session's delegate messages.
    void URLSessionDownloadTaskDidWriteData(NSURLSession* session, NSURLSessionDownloadTask* task,
        int64_t bytesWritten, int64_t total, int64_t expected);
    void URLSessionDownloadTaskDidFinishDownloadingToURL(
        NSURLSession* session, NSURLSessionDownloadTask* task, NSURL* location);
    void URLSessionTask(NSURLSession* session, NSURLSessionTask* task, NSError* error);

private:
    using Requesters = std::vector<rt::Ref<KWDownloadInfo>>;
    // A URL in flight: its requesters, and the task whose answer they wait for. A cancelled
    // transfer answers later; by then a new request may wait on a fresh task, which it must not
    // silence.
    struct Download {
        Requesters requesters;
        rt::Ref<NSURLSessionTask> task;
    };
    Requesters* requestersFor(const std::string& key);
    // The URL in flight of `key` while it waits on `task`, else nothing.
    Download* downloadWaitingOn(const std::string& key, const NSURLSessionTask* task);
    enum class AnswerProgress { None, Whole };
    // Forgets the URL of `key` and answers each of its requesters (blocks that exist, cleared
    // first): with Whole a progress of the data's whole length, then the completion.
    void answerAll(const std::string& key, const rt::Ref<NSData>& data, const rt::Ref<NSError>& error,
        AnswerProgress withProgress = AnswerProgress::None);
    void silenceAll(const std::string& key);
    void fail(NSURLSessionTask* task, const rt::Ref<NSError>& error);

    bool m_cacheData { true };
    uint64_t m_repeatCountWhenDownloadFailed { 2 };
    rt::Ref<NSURLSession> m_session;
    std::map<std::string, Download> m_downloadDictionary;
    rt::Ref<NSOperationQueue> m_queue;
};

// The view category: a view downloads one image for itself and hears only the URL it asked for last.
// The fraction is written ÷ expected, 0 while the size is unknown.
using KWViewDownloadProgressBlock = std::function<void(double, rt::Ref<NSURL>)>;
void kw_downloadImageWithURL(UIView* view, rt::Ref<NSURL> url, KWViewDownloadProgressBlock progress,
    KWDownloadCompleteBlock completed);
void kw_downloadCancel(UIView* view);
rt::Ref<NSData> dataFromCacheWithURL(UIView* view, const NSURL* url);
rt::Ref<KWDownloadInfo> kw_downloadInfo(const UIView* view);
void setKw_downloadInfo(UIView* view, const rt::Ref<KWDownloadInfo>& info);
