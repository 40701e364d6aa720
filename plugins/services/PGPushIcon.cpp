#include "plugins/services/PGPushIcon.h"

#include "platform/base/NSData.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTNetConnection.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/runtime/Message.h"

#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <strings.h>

namespace {

class PGPushIconDownload;
// Downloads under way: the connection holds its delegate weakly, so the job lives here until done.
std::mutex g_jobsLock;
std::vector<rt::Ref<rt::Object>> g_jobs;

void forgetJob(const rt::Object* job)
{
    std::lock_guard guard(g_jobsLock);
    std::erase_if(g_jobs, [&](const rt::Ref<rt::Object>& held) { return held.get() == job; });
}

// One download: the connection's delegate, kept alive by the connection's run through `self`.
class PGPushIconDownload final : public rt::Object {
    RT_CLASS(PGPushIconDownload, rt::Object)
public:
    PGPushIconDownload() = default;

    void response(PTNetConnection*, PTNetResponse* response)
    {
        std::lock_guard guard(m_lock);
        m_status = response ? response->statusCode() : 0;
        if (response && response->allHeaderFields()) {
            for (auto& [key, value] : response->allHeaderFields()->entries()) {
                auto name = rt::dynamicCast<NSString>(key);
                auto text = rt::dynamicCast<NSString>(value);
                if (name && text && strcasecmp(name->utf8().c_str(), "Content-Disposition") == 0)
                    m_disposition = text->utf8();
            }
        }
    }
    void data(PTNetConnection*, NSData* data)
    {
        std::lock_guard guard(m_lock);
        m_body.append(data->view());
    }
    void finished(PTNetConnection*) { end(m_status >= 200 && m_status < 300); }
    void failed(PTNetConnection*, NSError*) { end(false); }

    std::string m_url;
    std::string m_folder;
    std::string m_fallback;
    std::function<void(std::string)> m_done;
    // Instead of a file: the body (empty on failure), handed over on the network thread.
    std::function<void(std::string)> m_sink;
    rt::Ref<PTNetConnection> m_connection;

private:
    void end(bool ok)
    {
        if (m_sink) {
            std::string body;
            {
                std::lock_guard guard(m_lock);
                if (ok)
                    body = std::move(m_body);
            }
            rt::Ref<PGPushIconDownload> self(this);
            auto sink = std::move(m_sink);
            dsp::Queue::global().async([self] { forgetJob(self.get()); });
            sink(std::move(body));
            return;
        }
        std::string path;
        {
            std::lock_guard guard(m_lock);
            if (ok && !m_body.empty()) {
                std::string name = PGPushIcon::safeSuggestedName(m_disposition, m_url, m_fallback);
                paths::makeDirectories(m_folder);
                path = paths::join(m_folder, name);
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(m_body.data(), std::streamsize(m_body.size()));
                if (!out)
                    path.clear();
            }
        }
        rt::Ref<PGPushIconDownload> self(this);
        dsp::Queue::main().async([self, path] {
            auto done = std::move(self->m_done);
            self->m_connection = nullptr;
            forgetJob(self.get());
            if (done)
                done(path);
        });
    }

    std::mutex m_lock;
    long m_status { 0 };
    std::string m_disposition;
    std::string m_body;
};

} // namespace

namespace PGPushIcon {

bool isWebUrl(std::string_view text)
{
    return JZStringHelpers::isWebUrlString(text);
}

std::string urlEncode(std::string_view text)
{
    return JZStringHelpers::jz_URLEncode(text);
}

std::string safeSuggestedName(std::string_view disposition, std::string_view url, std::string_view fallback)
{
    std::string suggested;
    if (size_t at = disposition.find("filename="); at != std::string_view::npos) {
        suggested = std::string(disposition.substr(at + 9));
        if (size_t end = suggested.find(';'); end != std::string::npos)
            suggested.resize(end);
        if (suggested.size() >= 2 && suggested.front() == '"' && suggested.back() == '"')
            suggested = suggested.substr(1, suggested.size() - 2);
    } else {
        std::string_view path = url.substr(0, url.find_first_of("?#"));
        if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
            size_t slash = path.find('/', scheme + 3);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
        }
        if (size_t slash = path.rfind('/'); slash != std::string_view::npos)
            suggested = std::string(path.substr(slash + 1));
    }
    std::string safe = PTPathUtil::safeFileName(suggested);
    return safe.empty() ? std::string(fallback) : safe;
}

void download(
    std::string url, std::string folder, std::string fallback, std::function<void(std::string)> done)
{
    auto job = rt::make<PGPushIconDownload>();
    job->m_url = url;
    job->m_folder = std::move(folder);
    job->m_fallback = std::move(fallback);
    job->m_done = std::move(done);
    job->m_connection = rt::make<PTNetConnection>();
    job->m_connection->setDelegate(job.get());
    job->m_connection->setURL(nsstr(url));
    job->m_connection->setTimeout(30);
    {
        std::lock_guard guard(g_jobsLock);
        g_jobs.push_back(job);
    }
    job->m_connection->start();
}

std::optional<std::string> fetchBlocking(const std::string& url)
{
    auto job = rt::make<PGPushIconDownload>();
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    job->m_url = url;
    job->m_sink = [promise](std::string body) { promise->set_value(std::move(body)); };
    job->m_connection = rt::make<PTNetConnection>();
    job->m_connection->setDelegate(job.get());
    job->m_connection->setURL(nsstr(url));
    job->m_connection->setTimeout(30);
    {
        std::lock_guard guard(g_jobsLock);
        g_jobs.push_back(job);
    }
    job->m_connection->start();
    std::string body = future.get();
    if (body.empty())
        return std::nullopt;
    return body;
}

} // namespace PGPushIcon

RT_IMPLEMENT(PGPushIconDownload)
{
    cls.method<&PGPushIconDownload::response>("netConnection:didReceiveResponse:");
    cls.method<&PGPushIconDownload::data>("netConnection:didReceiveData:");
    cls.method<&PGPushIconDownload::finished>("netConnectionFinished:");
    cls.method<&PGPushIconDownload::failed>("netConnection:didFailWithError:");
}
