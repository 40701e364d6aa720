#include "editor/unopened/stickers/KWDownloadManager.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/runtime/Association.h"
#include "platform/uikit/web/WebResource.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

namespace {

// The address is the key of a view's requester ("KWDownloadViewInfoKey").
const char kKWDownloadViewInfoKey[] = "KWDownloadViewInfoKey";

std::string kwDownloadKey(const NSURL* url)
{
    return url ? url->absoluteString() : std::string();
}

bool kwDownloadStatusIsSuccess(const NSURLSessionTask* task)
{
    auto http = rt::dynamicCast<NSHTTPURLResponse>(task->response());
    return !http || (http->statusCode() >= 200 && http->statusCode() < 300);
}

} // namespace

KWDownloadManager::KWDownloadManager()
    : m_session(
        NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
            rt::Id(this), NSOperationQueue::mainQueue()))
    , m_queue(rt::make<NSOperationQueue>())
{
    m_queue->setMaxConcurrentOperationCount(5);
    initialize(rtClass()->name());
}

KWDownloadManager::~KWDownloadManager()
{
    // Nothing would hear the transfers any more.
    m_queue->cancelAllOperations();
    m_session->invalidateAndCancel();
    // The session holds its delegate weakly, so no answer will finish a running operation now; an
    // operation left executing would keep itself and the queue forever.
    auto operations = m_queue->operations();
    for (size_t k = 0; operations && k < operations->count(); ++k) {
        if (auto operation = rt::dynamicCast<KWURLSessionOperation>(operations->objectAtIndex(k)))
            operation->completeOperation();
    }
}

std::string KWDownloadManager::cacheFolderForClassName(std::string_view className)
{
    return paths::join(paths::cachesDirectory(), className);
}

void KWDownloadManager::initialize(std::string_view className)
{
    std::string folder = cacheFolderForClassName(className);
    bool isDirectory = false;
    if (!NSFileManager::defaultManager()->fileExistsAtPath(folder, &isDirectory) || !isDirectory)
        NSFileManager::defaultManager()->createDirectoryAtPath(folder, Intermediates::Create);
}

rt::Ref<KWDownloadManager> KWDownloadManager::shareKWDownloadManager()
{
    // Never destroyed: at exit the main queue its session answers on may already be gone.
    static auto* shared = new rt::Ref<KWDownloadManager>(rt::make<KWDownloadManager>());
    return *shared;
}

void KWDownloadManager::kw_clearCached(std::string_view className)
{
    std::string folder = cacheFolderForClassName(className);
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder);
    if (!names)
        return;
    for (size_t k = 0; k < names->count(); ++k) {
        auto name = rt::dynamicCast<NSString>(names->objectAtIndex(k));
        if (!name || !NSFileManager::defaultManager()->removeItemAtPath(paths::join(folder, name->utf8())))
            NSLog("removeItemAtPath Failed!");
    }
}

std::string KWDownloadManager::cacheFolder() const
{
    return cacheFolderForClassName(rtClass()->name());
}

std::string KWDownloadManager::cacheNameOfURL(const NSURL* url)
{
    std::string text = kwDownloadKey(url);
    std::string name = NSData::dataWithText(text)->base64EncodedString();
    // "/" would make the name a path below a folder nothing creates.
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    if (!name.empty() && name.size() <= kMaxCacheNameBytes)
        return name;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hashed = "sha256-";
    char hex[3];
    for (unsigned char byte : digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        hashed += hex;
    }
    return hashed;
}

rt::Ref<NSData> KWDownloadManager::dataFromSandboxWithURL(const NSURL* url) const
{
    std::string path = paths::join(cacheFolder(), sandboxNameWithURL(url));
    auto* files = NSFileManager::defaultManager();
    bool isDirectory = false;
    if (!files->fileExistsAtPath(path, &isDirectory) || isDirectory)
        return nullptr;
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data || data->length() == 0) {
        // An empty file is a download that went wrong; the next request fetches it again.
        files->removeItemAtPath(path);
        return nullptr;
    }
    return data;
}

std::vector<rt::Ref<KWDownloadInfo>> KWDownloadManager::requestersOfURL(const NSURL* url) const
{
    auto found = m_downloadDictionary.find(kwDownloadKey(url));
    return found == m_downloadDictionary.end() ? Requesters {} : found->second.requesters;
}

KWDownloadManager::Requesters* KWDownloadManager::requestersFor(const std::string& key)
{
    auto found = m_downloadDictionary.find(key);
    return found == m_downloadDictionary.end() ? nullptr : &found->second.requesters;
}

KWDownloadManager::Download* KWDownloadManager::downloadWaitingOn(
    const std::string& key, const NSURLSessionTask* task)
{
    auto found = m_downloadDictionary.find(key);
    if (found == m_downloadDictionary.end() || found->second.task.get() != task)
        return nullptr;
    return &found->second;
}

void KWDownloadManager::kw_requestGetURL(rt::Ref<NSURL> url, KWDownloadCompleteBlock completion)
{
    auto request = NSURLRequest::requestWithURL(url);
    auto operation = KWURLSessionOperation::initWithDataSessionRequest(m_session, request,
        [url, completion = std::move(completion)](
            rt::Ref<NSData> data, rt::Ref<NSURLResponse>, rt::Ref<NSError> error) {
            if (completion)
                completion(data, error, url);
        });
    m_queue->addOperation(operation);
}

void KWDownloadManager::kw_downloadURL(
    rt::Ref<NSURL> url, KWDownloadProgressBlock progress, KWDownloadCompleteBlock completion)
{
    kw_downloadInfo(
        KWDownloadInfo::kw_downloadInfoWithURL(std::move(url)), std::move(progress), std::move(completion));
}

void KWDownloadManager::kw_downloadInfo(
    const rt::Ref<KWDownloadInfo>& info, KWDownloadProgressBlock progress, KWDownloadCompleteBlock completion)
{
    if (!info)
        return;
    info->setProgress(std::move(progress));
    info->setComplete(std::move(completion));
    std::string key = kwDownloadKey(info->downloadURL().get());
    if (auto* requesters = requestersFor(key)) {
        requesters->push_back(info);
        return;
    }
    m_downloadDictionary[key] = { { info }, nullptr };
    downloadInfo(info);
}

void KWDownloadManager::answerAll(const std::string& key, const rt::Ref<NSData>& data,
    const rt::Ref<NSError>& error, AnswerProgress withProgress)
{
    auto found = m_downloadDictionary.find(key);
    if (found == m_downloadDictionary.end())
        return;
    // Taken out first: a block may ask again for the same URL, which must start afresh.
    Requesters requesters = std::move(found->second.requesters);
    m_downloadDictionary.erase(found);
    for (auto& info : requesters) {
        auto progress = info->progress();
        auto complete = info->complete();
        info->setProgress(nullptr);
        info->setComplete(nullptr);
        if (progress && withProgress == AnswerProgress::Whole && data)
            progress(int64_t(data->length()), int64_t(data->length()), info->downloadURL());
        if (complete)
            complete(data, error, info->downloadURL());
    }
}

void KWDownloadManager::silenceAll(const std::string& key)
{
    auto found = m_downloadDictionary.find(key);
    if (found == m_downloadDictionary.end())
        return;
    for (auto& info : found->second.requesters) {
        info->setProgress(nullptr);
        info->setComplete(nullptr);
    }
    m_downloadDictionary.erase(found);
}

void KWDownloadManager::downloadInfo(const rt::Ref<KWDownloadInfo>& info)
{
    const auto& url = info->downloadURL();
    std::string key = kwDownloadKey(url.get());
    if (auto data = dataFromSandboxWithURL(url.get())) {
        answerAll(key, data, nullptr, AnswerProgress::Whole);
        return;
    }
    auto operation = KWURLSessionOperation::initWithDownloadSession(m_session, url);
    info->setOperation(operation);
    if (auto found = m_downloadDictionary.find(key); found != m_downloadDictionary.end())
        found->second.task = operation->task();
    m_queue->addOperation(operation);
}

bool KWDownloadManager::redownloadURL(const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error)
{
    auto* requesters = requestersFor(kwDownloadKey(url.get()));
    if (!requesters)
        return false;
    size_t index = 0;
    while (index < requesters->size()) {
        auto info = (*requesters)[index];
        if (uint64_t(info->downloadTimes()) < m_repeatCountWhenDownloadFailed) {
            info->setDownloadTimes(info->downloadTimes() + 1);
            ++index;
            continue;
        }
        auto complete = info->complete();
        info->setProgress(nullptr);
        info->setComplete(nullptr);
        requesters->erase(requesters->begin() + long(index));
        if (complete)
            complete(nullptr, error, url);
        // The block may have asked for more; the array is looked up afresh.
        requesters = requestersFor(kwDownloadKey(url.get()));
        if (!requesters)
            return false;
    }
    if (requesters->empty())
        return false;
    downloadInfo(requesters->front());
    return true;
}

void KWDownloadManager::kw_downloadCancelInfo(const rt::Ref<KWDownloadInfo>& info)
{
    if (!info)
        return;
    std::string key = kwDownloadKey(info->downloadURL().get());
    auto* requesters = requestersFor(key);
    if (requesters) {
        auto found = std::find(requesters->begin(), requesters->end(), info);
        if (found != requesters->end()) {
            requesters->erase(found);
            info->setProgress(nullptr);
            info->setComplete(nullptr);
        }
    }
    if (!requesters || requesters->empty())
        m_downloadDictionary.erase(key);
}

void KWDownloadManager::kw_cancelWithURL(const rt::Ref<NSURL>& url)
{
    std::string key = kwDownloadKey(url.get());
    auto* requesters = requestersFor(key);
    if (!requesters)
        return;
    rt::Ref<NSOperation> operation = requesters->empty() ? nullptr : requesters->front()->operation();
    silenceAll(key);
    if (operation)
        operation->cancel();
}

void KWDownloadManager::kw_cancel()
{
    m_queue->cancelAllOperations();
    // Forgotten now, not when the cancels answer: a request made before then starts afresh.
    while (!m_downloadDictionary.empty())
        silenceAll(m_downloadDictionary.begin()->first);
}

void KWDownloadManager::URLSessionDownloadTaskDidWriteData(
    NSURLSession*, NSURLSessionDownloadTask* task, int64_t, int64_t total, int64_t expected)
{
    std::string key = kwDownloadKey(task->originalRequest()->URL().get());
    auto* requesters = requestersFor(key);
    if (!requesters)
        return;
    // A copy: a progress block may withdraw its requester.
    Requesters current = *requesters;
    for (auto& info : current) {
        if (auto progress = info->progress())
            progress(total, expected, info->downloadURL());
    }
}

void KWDownloadManager::URLSessionDownloadTaskDidFinishDownloadingToURL(
    NSURLSession*, NSURLSessionDownloadTask* task, NSURL* location)
{
    if (auto operation = kw_operation(task))
        operation->completeOperation();
    // An error page is no sticker: the completion that follows reports it as a failure.
    if (!kwDownloadStatusIsSuccess(task))
        return;
    const auto& url = task->originalRequest()->URL();
    std::string path = location ? location->path() : std::string();
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data)
        data = NSData::data();
    if (m_cacheData) {
        initialize(rtClass()->name());
        NSFileManager::defaultManager()->moveItemAtPath(
            path, paths::join(cacheFolder(), sandboxNameWithURL(url.get())));
    }
    answerAll(kwDownloadKey(url.get()), data, nullptr);
}

void KWDownloadManager::fail(NSURLSessionTask* task, const rt::Ref<NSError>& error)
{
    const auto& url = task->originalRequest()->URL();
    std::string key = kwDownloadKey(url.get());
    // A transfer the URL's requesters no longer wait on (cancelled, or left behind by withdrawn
    // requesters) is no failure of theirs.
    if (!downloadWaitingOn(key, task))
        return;
    if (task->state() == NSURLSessionTaskStateCanceling) {
        silenceAll(key);
        return;
    }
    if (redownloadURL(url, error))
        return;
    answerAll(key, nullptr, error);
}

void KWDownloadManager::URLSessionTask(NSURLSession*, NSURLSessionTask* task, NSError* error)
{
    if (auto operation = kw_operation(task))
        operation->completeOperation();
    if (error) {
        fail(task, rt::Ref<NSError>(error));
        return;
    }
    if (!kwDownloadStatusIsSuccess(task) && rt::dynamicCast<NSURLSessionDownloadTask>(rt::Id(task)))
        fail(task, webpage::urlError(NSURLErrorBadServerResponse, task->originalRequest()->URL().get()));
}

rt::Ref<KWDownloadInfo> kw_downloadInfo(const UIView* view)
{
    if (!view)
        return nullptr;
    return rt::dynamicCast<KWDownloadInfo>(rt::getAssociatedObject(view, kKWDownloadViewInfoKey));
}

void setKw_downloadInfo(UIView* view, const rt::Ref<KWDownloadInfo>& info)
{
    if (view)
        rt::setAssociatedObject(view, kKWDownloadViewInfoKey, info, rt::AssociationPolicy::RetainNonatomic);
}

void kw_downloadCancel(UIView* view)
{
    if (!view)
        return;
    KWDownloadManager::shareKWDownloadManager()->kw_downloadCancelInfo(kw_downloadInfo(view));
    setKw_downloadInfo(view, nullptr);
}

rt::Ref<NSData> dataFromCacheWithURL(UIView*, const NSURL* url)
{
    return KWDownloadManager::shareKWDownloadManager()->dataFromSandboxWithURL(url);
}

void kw_downloadImageWithURL(
    UIView* view, rt::Ref<NSURL> url, KWViewDownloadProgressBlock progress, KWDownloadCompleteBlock completed)
{
    if (!view)
        return;
    kw_downloadCancel(view);
    auto info = KWDownloadInfo::kw_downloadInfoWithURL(url);
    setKw_downloadInfo(view, info);
    rt::Ref<UIView> held(view);
    std::string wanted = kwDownloadKey(url.get());
    auto stillWanted = [held, wanted] {
        auto current = kw_downloadInfo(held.get());
        return current && kwDownloadKey(current->downloadURL().get()) == wanted;
    };
    KWDownloadProgressBlock progressWrapper
        = [progress, stillWanted](int64_t written, int64_t expected, rt::Ref<NSURL> answered) {
              if (!progress || !stillWanted())
                  return;
              // A size the server did not state gives no fraction yet, never a negative one; nor
              // does a fraction pass the whole when more comes than was said.
              float fraction = expected > 0 ? std::clamp(float(written) / float(expected), 0.0f, 1.0f) : 0.0f;
              progress(double(fraction), answered);
          };
    KWDownloadCompleteBlock completeWrapper = [held, completed, stillWanted](rt::Ref<NSData> data,
                                                  rt::Ref<NSError> error, rt::Ref<NSURL> answered) {
        if (!completed || !stillWanted())
            return;
        setKw_downloadInfo(held.get(), nullptr);
        completed(data, error, answered);
    };
    KWDownloadManager::shareKWDownloadManager()->kw_downloadInfo(
        info, std::move(progressWrapper), std::move(completeWrapper));
}

RT_IMPLEMENT(KWDownloadManager)
{
    cls.method<&KWDownloadManager::URLSessionDownloadTaskDidWriteData>(
        "URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
    cls.method<&KWDownloadManager::URLSessionDownloadTaskDidFinishDownloadingToURL>(
        "URLSession:downloadTask:didFinishDownloadingToURL:");
    cls.method<&KWDownloadManager::URLSessionTask>("URLSession:task:didCompleteWithError:");
    cls.method<&KWDownloadManager::cacheData>("cacheData");
    cls.method<&KWDownloadManager::kw_cancel>("kw_cancel");
    cls.method<&KWDownloadManager::maxConcurrentOperationCount>("maxConcurrentOperationCount");
    cls.method<&KWDownloadManager::setMaxConcurrentOperationCount>("setMaxConcurrentOperationCount:");
}
