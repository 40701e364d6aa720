#include "platform/kivbase/PTNetConnection.h"

#include "platform/uikit/web/WebResource.h"

#include "platform/base/ASCII.h"
#include "platform/base/LargeBuffer.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/runtime/Message.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A chunk of the body is handed over once it is this large and at least as large as everything
// handed over before it, so a fast transfer makes O(log n) chunks.
constexpr size_t kMinimumChunk = 64 * 1024;
// ... or once its first byte has waited 10 ms plus 20 ms per MiB delivered before: a slow transfer
// still reports promptly, while a large body is not handed over again for every few bytes (a
// receiver that keeps the whole body pays for what came before with each chunk).
SteadyClock::duration chunkWait(uint64_t delivered)
{
    return std::chrono::milliseconds(10) + std::chrono::microseconds(delivered * 20000 / (1024 * 1024));
}
constexpr long kMaxRedirects = 16;
// What libcurl reads at once, and so the most one write of the body brings.
constexpr size_t kReadBuffer = 512 * 1024;

using ascii::lowered;

std::string_view trimmedHeader(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A header name or value that could split the header block, or a name that is no token.
bool isSafeHeader(std::string_view name, std::string_view value)
{
    if (name.empty())
        return false;
    for (char c : name) {
        if (c <= ' ' || c == ':' || c == 0x7F)
            return false;
    }
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

rt::Ref<NSError> urlError(long code, const std::string& url, const std::string& description)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(url), NSURLErrorFailingURLStringErrorKey);
    if (!description.empty())
        info->setObject(nsstr(description), NSLocalizedDescriptionKey);
    return NSError::error(NSURLErrorDomain, code, info);
}

// Only http and https load; a text without a scheme is no URL at all (no host is guessed).
long refusalForURL(std::string_view url)
{
    std::string start = lowered(url.substr(0, 8));
    if (start.starts_with("http://") || start.starts_with("https://"))
        return 0;
    size_t colon = url.find(':');
    bool hasScheme = colon != std::string_view::npos && colon > 0
        && std::all_of(url.begin(), url.begin() + static_cast<ptrdiff_t>(colon), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
           });
    return hasScheme ? NSURLErrorUnsupportedURL : NSURLErrorBadURL;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

struct PTNetConnection::Transfer final {
    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    // Held while the request runs, so a connection nobody else holds still finishes.
    rt::Ref<PTNetConnection> connection;
    CURL* easy { nullptr };
    curl_slist* headers { nullptr };
    std::string url;
    std::string body;
    std::string method;
    double timeout { kDefaultTimeout };
    // A request refused before it began (its URL error code), answered from the network thread.
    long refusal { 0 };
    char errorText[CURL_ERROR_SIZE] {};

    // Held while a delegate message runs; reset takes it to wait for one in progress elsewhere.
    std::recursive_mutex deliverLock;
    std::atomic<bool> cancelled { false };

    // The rest belongs to the network thread.
    bool added { false };
    long status { 0 };
    std::vector<std::pair<std::string, std::string>> headerLines;
    bool responseDelivered { false };
    std::vector<uint8_t> pending;
    uint64_t delivered { 0 };
    SteadyClock::time_point pendingSince;
    SteadyClock::time_point lastActivity;
    curl_off_t lastDownloaded { -1 };
    curl_off_t lastUploaded { -1 };

    // Sends a delegate message unless the request was reset; answers whether it was sent.
    template <class Send> bool deliver(Send&& send)
    {
        std::lock_guard guard(deliverLock);
        if (cancelled.load())
            return false;
        auto target = connection ? connection->delegate() : nullptr;
        if (!target)
            return false;
        try {
            send(target.get());
        } catch (const rt::Exception& e) {
            // A delegate that raised must not take the network thread down with it.
            NSLog("PTNetConnection: the delegate raised " + e.name() + ": " + e.reason());
        }
        return true;
    }

    // The request is over: the connection forgets it and is no longer held.
    void detach()
    {
        if (connection)
            connection->transferEnded(this);
        connection = nullptr;
    }

    void deliverResponse();
    void deliverPending();
    void finish(CURLcode code);
    void fail(long code, const std::string& description);
};

namespace {

// One thread runs every transfer of the process through a curl multi handle.
class NetLoop final {
public:
    static NetLoop& shared()
    {
        // Never destroyed: transfers may still run while the process ends.
        static auto* loop = new NetLoop;
        return *loop;
    }

    void add(std::shared_ptr<PTNetConnection::Transfer> transfer)
    {
        {
            std::lock_guard guard(m_lock);
            m_adds.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }
    void remove(std::shared_ptr<PTNetConnection::Transfer> transfer)
    {
        {
            std::lock_guard guard(m_lock);
            m_removes.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }
    bool isLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    NetLoop()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    void run();
    void takeCommands();
    void endTransfer(const std::shared_ptr<PTNetConnection::Transfer>& transfer);

    std::mutex m_lock;
    std::vector<std::shared_ptr<PTNetConnection::Transfer>> m_adds;
    std::vector<std::shared_ptr<PTNetConnection::Transfer>> m_removes;
    CURLM* m_multi { nullptr };
    std::thread m_thread;
    // Transfers on the multi handle, by their easy handle.
    std::vector<std::shared_ptr<PTNetConnection::Transfer>> m_running;
};

void NetLoop::takeCommands()
{
    std::vector<std::shared_ptr<PTNetConnection::Transfer>> adds, removes;
    {
        std::lock_guard guard(m_lock);
        adds.swap(m_adds);
        removes.swap(m_removes);
    }
    for (auto& transfer : adds) {
        if (transfer->cancelled.load())
            continue;
        if (transfer->refusal) {
            transfer->fail(
                transfer->refusal, transfer->refusal == NSURLErrorBadURL ? "bad URL" : "unsupported URL");
            transfer->detach();
            continue;
        }
        transfer->lastActivity = SteadyClock::now();
        if (curl_multi_add_handle(m_multi, transfer->easy) != CURLM_OK) {
            transfer->fail(NSURLErrorUnknown, "the request could not be started");
            continue;
        }
        transfer->added = true;
        m_running.push_back(transfer);
    }
    for (auto& transfer : removes)
        endTransfer(transfer);
}

void NetLoop::endTransfer(const std::shared_ptr<PTNetConnection::Transfer>& transfer)
{
    auto found = std::find(m_running.begin(), m_running.end(), transfer);
    if (found == m_running.end())
        return;
    if (transfer->added)
        curl_multi_remove_handle(m_multi, transfer->easy);
    transfer->added = false;
    transfer->detach();
    m_running.erase(found);
}

void NetLoop::run()
{
    while (true) {
        takeCommands();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        while (true) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(m_multi, &left);
            if (!message)
                break;
            if (message->msg != CURLMSG_DONE)
                continue;
            auto found = std::find_if(
                m_running.begin(), m_running.end(), [&](auto& t) { return t->easy == message->easy_handle; });
            if (found == m_running.end())
                continue;
            auto transfer = *found;
            transfer->finish(message->data.result);
            endTransfer(transfer);
        }
        // Chunks that are due, and idle time-outs; the poll waits no longer than the nearest.
        auto now = SteadyClock::now();
        auto wake = now + std::chrono::seconds(1);
        std::vector<std::shared_ptr<PTNetConnection::Transfer>> timedOut;
        for (auto& transfer : m_running) {
            if (transfer->cancelled.load())
                continue;
            // A chunk that reached its size went out as its bytes arrived; here only time is left.
            if (!transfer->pending.empty()) {
                auto due = transfer->pendingSince + chunkWait(transfer->delivered);
                if (now >= due)
                    transfer->deliverPending();
                else
                    wake = std::min(wake, due);
            }
            auto idle = std::chrono::duration_cast<SteadyClock::duration>(
                std::chrono::duration<double>(transfer->timeout));
            if (now - transfer->lastActivity >= idle)
                timedOut.push_back(transfer);
            else
                wake = std::min(wake, transfer->lastActivity + idle);
        }
        for (auto& transfer : timedOut) {
            transfer->deliverPending();
            transfer->fail(NSURLErrorTimedOut, "The request timed out.");
            endTransfer(transfer);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - SteadyClock::now()).count();
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 0, 1000)), nullptr);
    }
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<PTNetConnection::Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->cancelled.load())
        return 0;
    transfer->lastActivity = SteadyClock::now();
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx one): its headers replace any.
        transfer->headerLines.clear();
        size_t space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        transfer->status = status;
        return bytes;
    }
    if (trimmedHeader(line).empty()) {
        bool interim = transfer->status >= 100 && transfer->status < 200;
        bool followed = false;
        if (isRedirect(transfer->status)) {
            for (auto& [name, value] : transfer->headerLines)
                followed = followed || lowered(name) == "location";
        }
        if (!interim && !followed && !transfer->responseDelivered)
            transfer->deliverResponse();
        return bytes;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer->headerLines.emplace_back(std::string(trimmedHeader(line.substr(0, colon))),
            std::string(trimmedHeader(line.substr(colon + 1))));
    return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<PTNetConnection::Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->cancelled.load())
        return 0;
    if (!transfer->responseDelivered)
        transfer->deliverResponse();
    transfer->lastActivity = SteadyClock::now();
    if (transfer->pending.empty()) {
        transfer->pendingSince = transfer->lastActivity;
        // A chunk grows to what was delivered before it and is handed over as soon as it is that
        // large: one allocation, not a doubling series.
        transfer->pending.reserve(
            std::max<size_t>(kMinimumChunk, transfer->delivered) + std::max(bytes, kReadBuffer));
        largebuffer::adviseHugePages(transfer->pending.data(), transfer->pending.capacity());
    }
    auto* first = reinterpret_cast<const uint8_t*>(data);
    transfer->pending.insert(transfer->pending.end(), first, first + bytes);
    if (transfer->pending.size() >= std::max<uint64_t>(kMinimumChunk, transfer->delivered))
        transfer->deliverPending();
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<PTNetConnection::Transfer*>(user);
    if (transfer->cancelled.load())
        return 1;
    if (downloaded != transfer->lastDownloaded || uploaded != transfer->lastUploaded) {
        transfer->lastDownloaded = downloaded;
        transfer->lastUploaded = uploaded;
        transfer->lastActivity = SteadyClock::now();
    }
    return 0;
}

} // namespace

void PTNetConnection::Transfer::deliverResponse()
{
    responseDelivered = true;
    auto response = rt::make<PTNetResponse>();
    response->m_statusCode = status;
    auto headerFields = NSMutableDictionary::dictionary();
    std::vector<std::pair<std::string, std::string>> joined;
    for (auto& [name, value] : headerLines) {
        // A named copy: lambdas may not capture structured bindings before C++20 compilers caught up.
        const std::string wanted = lowered(name);
        auto same = std::find_if(
            joined.begin(), joined.end(), [&](auto& field) { return lowered(field.first) == wanted; });
        if (same == joined.end())
            joined.emplace_back(name, value);
        else
            same->second += ", " + value;
    }
    for (auto& [name, value] : joined) {
        headerFields->setObject(nsstr(value), nsstr(name));
        std::string key = lowered(name);
        if (key == "content-length") {
            long long length = -1;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error == std::errc() && end == value.data() + value.size() && length >= 0)
                response->m_expectedContentLength = length;
        } else if (key == "content-type") {
            std::string_view rest = value;
            size_t semicolon = rest.find(';');
            response->m_mimeType = nsstr(lowered(trimmedHeader(rest.substr(0, semicolon))));
            while (semicolon != std::string_view::npos) {
                rest = rest.substr(semicolon + 1);
                semicolon = rest.find(';');
                std::string_view parameter = trimmedHeader(rest.substr(0, semicolon));
                if (lowered(parameter.substr(0, 8)) == "charset=") {
                    std::string_view charset = trimmedHeader(parameter.substr(8));
                    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                        charset = charset.substr(1, charset.size() - 2);
                    response->m_textEncodingName = nsstr(lowered(charset));
                }
            }
        }
    }
    // A body sent compressed or in chunks has no length the receiver can count against.
    for (auto& [name, value] : joined) {
        std::string key = lowered(name);
        if ((key == "transfer-encoding" && lowered(value) != "identity") || key == "content-encoding")
            response->m_expectedContentLength = -1;
    }
    response->m_headers = headerFields;
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    response->m_url = nsstr(effective ? effective : url);
    deliver([&](rt::Object* target) {
        if (rt::respondsTo(target, rt::sel("netConnection:didReceiveResponse:")))
            rt::send(target, rt::sel("netConnection:didReceiveResponse:"), connection.get(), response.get());
    });
}

void PTNetConnection::Transfer::deliverPending()
{
    if (pending.empty())
        return;
    std::vector<uint8_t> chunk;
    chunk.swap(pending);
    delivered += chunk.size();
    auto data = rt::make<NSData>(std::move(chunk));
    deliver([&](rt::Object* target) {
        if (rt::respondsTo(target, rt::sel("netConnection:didReceiveData:")))
            rt::send(target, rt::sel("netConnection:didReceiveData:"), connection.get(), data.get());
    });
}

void PTNetConnection::Transfer::finish(CURLcode code)
{
    if (code == CURLE_OK && !responseDelivered)
        deliverResponse();
    deliverPending();
    // The server's cookies join the shared store whatever became of the body.
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &cookies) == CURLE_OK && cookies) {
        std::vector<std::string> lines;
        for (auto* item = cookies; item; item = item->next)
            lines.emplace_back(item->data);
        curl_slist_free_all(cookies);
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesFromNetscapeLines(lines);
    }
    if (code != CURLE_OK) {
        fail(webpage::urlErrorCodeForCurl(code), errorText[0] ? errorText : curl_easy_strerror(code));
        return;
    }
    // The request is over before its last message: the delegate may start the next one from there.
    if (connection)
        connection->transferEnded(this);
    deliver([&](rt::Object* target) {
        if (rt::respondsTo(target, rt::sel("netConnectionFinished:")))
            rt::send(target, rt::sel("netConnectionFinished:"), connection.get());
    });
}

void PTNetConnection::Transfer::fail(long code, const std::string& description)
{
    auto error = urlError(code, url, description);
    if (connection)
        connection->transferEnded(this);
    deliver([&](rt::Object* target) {
        if (rt::respondsTo(target, rt::sel("netConnection:didFailWithError:")))
            rt::send(target, rt::sel("netConnection:didFailWithError:"), connection.get(), error.get());
    });
}

PTNetConnection::~PTNetConnection()
{
    reset();
}

bool PTNetConnection::isRunning() const
{
    std::lock_guard guard(m_lock);
    return m_transfer != nullptr;
}

void PTNetConnection::transferEnded(const Transfer* transfer)
{
    std::lock_guard guard(m_lock);
    if (m_transfer.get() == transfer)
        m_transfer = nullptr;
}

void PTNetConnection::reset()
{
    std::shared_ptr<Transfer> transfer;
    {
        std::lock_guard guard(m_lock);
        transfer = std::exchange(m_transfer, nullptr);
    }
    if (!transfer)
        return;
    {
        // Waits for a delegate message that is running on the network thread; on that thread the
        // lock is already ours and the message in progress is the last.
        std::lock_guard guard(transfer->deliverLock);
        transfer->cancelled = true;
    }
    NetLoop::shared().remove(std::move(transfer));
}

void PTNetConnection::start()
{
    reset();
    auto transfer = std::make_shared<Transfer>();
    transfer->connection = rt::Ref<PTNetConnection>(this);
    transfer->url = m_url ? m_url->utf8() : std::string();
    transfer->method = m_method && m_method->length() ? m_method->utf8() : std::string("GET");
    std::transform(transfer->method.begin(), transfer->method.end(), transfer->method.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    transfer->timeout = std::isfinite(m_timeout) && m_timeout > 0 ? m_timeout : kDefaultTimeout;
    transfer->refusal = refusalForURL(transfer->url);
    NetLoop& loop = NetLoop::shared();
    CURL* curl = curl_easy_init();
    transfer->easy = curl;
    if (!curl) {
        NSLog("PTNetConnection: libcurl gave no handle");
        return;
    }
    static const std::string noProxy = webpage::noProxyList();
    curl_easy_setopt(curl, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorText);
    // A redirect must not lead a page's request to local files or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBuffer));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer.get());
    // The cookie engine on, fed from the shared store.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    for (auto& line : NSHTTPCookieStorage::sharedHTTPCookieStorage()->netscapeLines())
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
    if (m_user) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user->utf8().c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password ? m_password->utf8().c_str() : "");
    }

    bool hasContentType = false;
    if (m_headers) {
        for (auto& [key, value] : *m_headers) {
            auto name = rt::dynamicCast<NSString>(key);
            std::string text;
            if (auto string = rt::dynamicCast<NSString>(value))
                text = string->utf8();
            else if (auto number = rt::dynamicCast<NSNumber>(value))
                text = number->stringValue();
            else
                continue;
            if (!name || !isSafeHeader(name->utf8(), text))
                continue;
            hasContentType = hasContentType || lowered(name->utf8()) == "content-type";
            // "Name;" is how libcurl sends a header with an empty value.
            transfer->headers = curl_slist_append(
                transfer->headers, (name->utf8() + (text.empty() ? ";" : ": " + text)).c_str());
        }
    }
    const std::string& method = transfer->method;
    bool sendsBody = method != "GET" && method != "HEAD";
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET" && method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (sendsBody) {
        if (m_body)
            transfer->body.assign(m_body->view());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer->body.data());
        // No form type the caller did not ask for, and no wait for "100 Continue".
        if (!hasContentType)
            transfer->headers = curl_slist_append(transfer->headers, "Content-Type:");
        transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    }
    if (transfer->headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->headers);
    {
        std::lock_guard guard(m_lock);
        m_transfer = transfer;
    }
    loop.add(std::move(transfer));
}

rt::Ref<NSString> PTNetResponse::localizedStringForStatusCode(long statusCode)
{
    struct Text {
        long code;
        const char* text;
    };
    static constexpr Text kTexts[] = {
        { 100, "continue" },
        { 101, "switching protocols" },
        { 200, "no error" },
        { 201, "created" },
        { 202, "accepted" },
        { 203, "non-authoritative information" },
        { 204, "no content" },
        { 205, "reset content" },
        { 206, "partial content" },
        { 300, "multiple choices" },
        { 301, "moved permanently" },
        { 302, "found" },
        { 303, "see other" },
        { 304, "not modified" },
        { 305, "needs proxy" },
        { 307, "temporarily redirected" },
        { 308, "permanently redirected" },
        { 400, "bad request" },
        { 401, "unauthorized" },
        { 402, "payment required" },
        { 403, "forbidden" },
        { 404, "not found" },
        { 405, "method not allowed" },
        { 406, "unacceptable" },
        { 407, "proxy authentication required" },
        { 408, "request timed out" },
        { 409, "conflict" },
        { 410, "no longer exists" },
        { 411, "length required" },
        { 412, "precondition failed" },
        { 413, "request too large" },
        { 414, "requested URL too long" },
        { 415, "unsupported media type" },
        { 416, "requested range not satisfiable" },
        { 417, "expectation failed" },
        { 500, "internal server error" },
        { 501, "unimplemented" },
        { 502, "bad gateway" },
        { 503, "service unavailable" },
        { 504, "gateway timed out" },
        { 505, "unsupported version" },
    };
    for (auto& entry : kTexts) {
        if (entry.code == statusCode)
            return nsstr(entry.text);
    }
    if (statusCode >= 100 && statusCode < 200)
        return nsstr("informational");
    if (statusCode >= 200 && statusCode < 300)
        return nsstr("success");
    if (statusCode >= 300 && statusCode < 400)
        return nsstr("redirected");
    if (statusCode >= 400 && statusCode < 500)
        return nsstr("client error");
    return nsstr("server error");
}

RT_IMPLEMENT(PTNetResponse)
{
    cls.method<&PTNetResponse::statusCode>("statusCode");
    cls.method<&PTNetResponse::expectedContentLength>("expectedContentLength");
    cls.method<&PTNetResponse::textEncodingName>("textEncodingName");
    cls.method<&PTNetResponse::allHeaderFields>("allHeaderFields");
}

RT_IMPLEMENT(PTNetConnection)
{
    cls.method<&PTNetConnection::start>("start");
    cls.method<&PTNetConnection::reset>("reset");
    cls.method<&PTNetConnection::isRunning>("isRunning");
}
