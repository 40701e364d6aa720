// Fetching what a page is made of: files, http(s) through libcurl, and "about:" documents. A fetch
// always answers on the main queue in a later turn, never inside the call that asked, so a caller's
// state is settled before its answer arrives. http(s) transfers run on a global queue.
#pragma once

#include "platform/runtime/Object.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class NSError;
class NSURL;
class NSURLRequest;

namespace webpage {

// What a libcurl loader gives CURLOPT_NOPROXY: the environment's no_proxy list and loopback, so a
// proxy from the environment never captures local servers.
std::string noProxyList();

// Sets what every loader over libcurl asks of a transfer on `curl` (a CURL*): the URL without its
// fragment, no signals, http and https only (also after redirects, at most 16), any encoding, no
// proxy for loopback, and `timeoutSeconds` as the time to connect and the longest idle time (the
// platform's timeout is no bound on the whole transfer).
void setLoaderOptions(void* curl, const NSURL& url, double timeoutSeconds);

// The NSURLErrorDomain code of a libcurl result (a CURLcode), for every loader over libcurl.
long urlErrorCodeForCurl(int curlCode);

// What a fetch answered.
struct Resource final {
    // Where the bytes came from, after redirects.
    rt::Ref<NSURL> url;
    std::string body;
    // Lower case, without parameters; empty when unknown.
    std::string mimeType;
    // Lower case; empty when not declared.
    std::string charset;
    // The HTTP status; 0 for files and "about:" documents.
    long status { 0 };
    // Set when nothing could be fetched; the rest is then empty.
    rt::Ref<NSError> error;
};

using Completion = std::function<void(Resource)>;
// Set to give up a transfer early; its answer is then a cancellation nobody needs to read.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Whether fetch() loads URLs of this (lower-case) scheme.
bool canLoadScheme(std::string_view scheme);

// Fetches `request`; `done` runs on the main queue. `done` must hold only weak references to
// main-thread objects: for http(s) it is destroyed on a worker when the main loop is reset first.
void fetch(rt::Ref<NSURLRequest> request, std::string userAgent, CancelFlag cancel, Completion done);

// An NSURLErrorDomain error with the platform's description and the failing URL.
rt::Ref<NSError> urlError(long code, const NSURL* url);

// The MIME type a file's name suggests ("text/html" for .html and .htm, …); empty when unknown.
std::string mimeTypeForPath(std::string_view path);

// The bytes as UTF-8: a byte order mark wins, then `charset`, then UTF-8 itself. Bytes that do not
// decode become U+FFFD later, when the text reaches the script engine.
std::string textAsUTF8(std::string_view bytes, std::string_view charset);

} // namespace webpage
