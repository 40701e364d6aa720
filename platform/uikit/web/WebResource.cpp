#include "platform/uikit/web/WebResource.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/dispatch/Queue.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace webpage {

namespace {

// A page or script larger than this is refused rather than held in memory.
constexpr size_t kMaxBodyBytes = 256u << 20;

using ascii::lowered;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view descriptionFor(long code)
{
    switch (code) {
    case NSURLErrorCancelled:
        return "cancelled";
    case NSURLErrorBadURL:
        return "bad URL";
    case NSURLErrorTimedOut:
        return "The request timed out.";
    case NSURLErrorUnsupportedURL:
        return "unsupported URL";
    case NSURLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case NSURLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case NSURLErrorBadServerResponse:
        return "bad server response";
    case NSURLErrorFileDoesNotExist:
        return "The requested URL was not found on this server.";
    case NSURLErrorFileIsDirectory:
        return "file is directory";
    case NSURLErrorNoPermissionsToReadFile:
        return "You do not have permission to access the requested resource.";
    case NSURLErrorDataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case NSURLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    default:
        return "unknown error";
    }
}

Resource failure(long code, const NSURL* url)
{
    Resource resource;
    resource.url = rt::Ref<NSURL>(const_cast<NSURL*>(url));
    resource.error = urlError(code, url);
    return resource;
}

void answerOnMain(Completion done, Resource resource)
{
    dsp::Queue::main().async(
        [done = std::move(done), resource = std::move(resource)]() mutable { done(std::move(resource)); });
}

Resource readFile(const NSURL& url)
{
    std::string path = url.path();
    std::vector<uint8_t> bytes;
    int error = path.empty() ? ENOENT : fileio::readFile(path, bytes);
    switch (error) {
    case 0:
        break;
    case ENOENT:
    case ENOTDIR:
        return failure(NSURLErrorFileDoesNotExist, &url);
    case EISDIR:
        return failure(NSURLErrorFileIsDirectory, &url);
    case EACCES:
    case EPERM:
        return failure(NSURLErrorNoPermissionsToReadFile, &url);
    default:
        return failure(NSURLErrorUnknown, &url);
    }
    Resource resource;
    resource.url = rt::Ref<NSURL>(const_cast<NSURL*>(&url));
    resource.body.assign(bytes.begin(), bytes.end());
    resource.mimeType = mimeTypeForPath(path);
    return resource;
}

struct Transfer final {
    std::string body;
    bool tooLarge { false };
    CancelFlag cancel;
};

size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->body.size() + bytes > kMaxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

void splitContentType(std::string_view header, Resource& resource)
{
    size_t semicolon = header.find(';');
    resource.mimeType = lowered(trimmed(header.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        std::string_view rest = header.substr(semicolon + 1);
        semicolon = rest.find(';');
        std::string_view parameter = trimmed(rest.substr(0, semicolon));
        header = rest;
        if (lowered(parameter.substr(0, 8)) == "charset=") {
            std::string_view value = trimmed(parameter.substr(8));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            resource.charset = lowered(value);
        }
    }
}

Resource performHTTP(const NSURLRequest& request, const std::string& userAgent, const CancelFlag& cancel)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const NSURL* url = request.URL().get();
    CURL* curl = curl_easy_init();
    if (!curl)
        return failure(NSURLErrorUnknown, url);
    Transfer transfer;
    transfer.cancel = cancel;
    curl_slist* headers = nullptr;
    bool hasUserAgent = false;
    for (const auto& [name, value] : request.headerFields()) {
        hasUserAgent = hasUserAgent || lowered(name) == "user-agent";
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    setLoaderOptions(curl, *url, request.timeoutInterval());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!hasUserAgent && !userAgent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const std::string& method = request.method();
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (const auto& body = request.HTTPBody(); body && method != "GET" && method != "HEAD") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->length()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body->view().data());
    }

    CURLcode code = curl_easy_perform(curl);
    Resource resource;
    if (code != CURLE_OK) {
        resource = failure(
            transfer.tooLarge ? NSURLErrorDataLengthExceedsMaximum : urlErrorCodeForCurl(code), url);
    } else {
        long status = 0;
        char* effective = nullptr;
        char* contentType = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        resource.url = effective ? NSURL::URLWithString(effective) : nullptr;
        if (!resource.url)
            resource.url = rt::Ref<NSURL>(const_cast<NSURL*>(url));
        // A redirect drops the fragment; the page still scrolls to the one it was asked for.
        else if (url->fragment() && !resource.url->fragment())
            resource.url = NSURL::URLWithString(resource.url->absoluteString() + "#" + *url->fragment());
        resource.status = status;
        resource.body = std::move(transfer.body);
        if (contentType)
            splitContentType(contentType, resource);
        else
            resource.mimeType = mimeTypeForPath(resource.url->path());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return resource;
}

} // namespace

bool canLoadScheme(std::string_view scheme)
{
    return scheme == "file" || scheme == "http" || scheme == "https" || scheme == "about";
}

void fetch(rt::Ref<NSURLRequest> request, std::string userAgent, CancelFlag cancel, Completion done)
{
    const NSURL* url = request ? request->URL().get() : nullptr;
    if (!url) {
        answerOnMain(std::move(done), failure(NSURLErrorBadURL, nullptr));
        return;
    }
    const std::string& scheme = url->scheme();
    if (scheme == "http" || scheme == "https") {
        dsp::Queue::global().async([request = std::move(request), userAgent = std::move(userAgent),
                                       cancel = std::move(cancel), done = std::move(done)]() mutable {
            answerOnMain(std::move(done), performHTTP(*request, userAgent, cancel));
        });
        return;
    }
    // Local reads are quick; doing them in a main turn keeps tests of file pages free of waiting.
    dsp::Queue::main().async([request = std::move(request), done = std::move(done)] {
        const NSURL& target = *request->URL();
        if (target.isFileURL()) {
            done(readFile(target));
        } else if (target.scheme() == "about") {
            Resource blank;
            blank.url = request->URL();
            blank.mimeType = "text/html";
            done(std::move(blank));
        } else {
            done(failure(NSURLErrorUnsupportedURL, &target));
        }
    });
}

rt::Ref<NSError> urlError(long code, const NSURL* url)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(descriptionFor(code)), NSLocalizedDescriptionKey);
    if (url) {
        info->setObject(rt::Ref<NSURL>(const_cast<NSURL*>(url)), NSURLErrorFailingURLErrorKey);
        info->setObject(nsstr(url->absoluteString()), NSURLErrorFailingURLStringErrorKey);
    }
    return NSError::error(NSURLErrorDomain, code, info);
}

std::string mimeTypeForPath(std::string_view path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension = lowered(path.substr(dot + 1));
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        { "html", "text/html" },
        { "htm", "text/html" },
        { "xhtml", "application/xhtml+xml" },
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "css", "text/css" },
        { "json", "application/json" },
        { "txt", "text/plain" },
        { "xml", "text/xml" },
        { "svg", "image/svg+xml" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
    };
    for (const auto& [ext, type] : kTypes) {
        if (extension == ext)
            return std::string(type);
    }
    return {};
}

std::string textAsUTF8(std::string_view bytes, std::string_view charset)
{
    std::string from = lowered(charset);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) {
        from = "utf-16le";
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
        from = "utf-16be";
        bytes.remove_prefix(2);
    }
    if (from.empty() || from == "utf-8" || from == "utf8")
        return std::string(bytes);
    iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(bytes);
    std::string out;
    std::vector<char> input(bytes.begin(), bytes.end());
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A byte that does not decode (or a truncated sequence at the end) stands for itself as U+FFFD.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return out;
}

void setLoaderOptions(void* handle, const NSURL& url, double timeoutSeconds)
{
    CURL* curl = handle;
    // libcurl keeps copies of the texts it is given.
    curl_easy_setopt(curl, CURLOPT_URL, url.absoluteStringWithoutFragment().c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect must not lead a remote page to local files or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxyList().c_str());
    // A timeout that is no positive number of seconds, or passes a day, is a day.
    double timeout = timeoutSeconds > 0 ? std::min(timeoutSeconds, 86400.0) : 86400.0;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)));
}

std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : { "no_proxy", "NO_PROXY" }) {
        if (const char* value = std::getenv(name); value && *value)
            return std::string(value) + "," + list;
    }
    return list;
}

long urlErrorCodeForCurl(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return NSURLErrorCancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
        return NSURLErrorBadServerResponse;
    default:
        return NSURLErrorUnknown;
    }
}

} // namespace webpage
