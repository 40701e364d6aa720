#include "platform/kivbase/PTNetFetch.h"

#include "platform/dispatch/Queue.h"

#include <mutex>
#include <vector>

namespace {

// One request: the connection's delegate, kept in `g_fetching` until it ends.
class PTNetFetchOperation final : public rt::Object {
    RT_CLASS(PTNetFetchOperation, rt::Object)
public:
    PTNetFetchOperation() = default;
    void response(PTNetConnection*, PTNetResponse* response)
    {
        std::lock_guard guard(m_lock);
        m_status = response ? response->statusCode() : 0;
    }
    void data(PTNetConnection*, NSData* data)
    {
        std::lock_guard guard(m_lock);
        if (m_tooLarge)
            return;
        if (data->view().size() > m_maxBytes - m_body.size()) {
            m_tooLarge = true;
            std::string().swap(m_body);
            return;
        }
        m_body.append(data->view());
    }
    void finished(PTNetConnection*) { end(nullptr); }
    void failed(PTNetConnection*, NSError* error)
    {
        end(error ? rt::Ref<NSError>(error) : NSError::error("NSURLErrorDomain", -1));
    }

    rt::Ref<PTNetConnection> m_connection;
    std::function<void(long, std::string, NSError*)> m_done;
    size_t m_maxBytes { kPTNetFetchMaxBytes };

private:
    void end(rt::Ref<NSError> error);
    std::mutex m_lock;
    long m_status { 0 };
    std::string m_body;
    bool m_tooLarge { false };
};

std::mutex g_fetchLock;
std::vector<rt::Ref<PTNetFetchOperation>> g_fetching;

void PTNetFetchOperation::end(rt::Ref<NSError> error)
{
    long status;
    std::string body;
    {
        std::lock_guard guard(m_lock);
        if (!error && m_tooLarge)
            error = NSError::error("NSURLErrorDomain", -1103);
        status = error ? 0 : m_status;
        body = error ? std::string() : std::move(m_body);
    }
    rt::Ref<PTNetFetchOperation> self(this);
    dsp::Queue::main().async([self, error, status, body = std::move(body)]() mutable {
        {
            std::lock_guard guard(g_fetchLock);
            std::erase(g_fetching, self);
        }
        self->m_connection = nullptr;
        auto done = std::move(self->m_done);
        if (done)
            done(status, std::move(body), error.get());
    });
}

} // namespace

void PTNetFetch(rt::Ref<PTNetConnection> connection, std::function<void(long, std::string, NSError*)> done,
    size_t maxBytes)
{
    auto operation = rt::make<PTNetFetchOperation>();
    operation->m_done = std::move(done);
    operation->m_maxBytes = maxBytes;
    connection->setDelegate(operation.get());
    operation->m_connection = connection;
    {
        std::lock_guard guard(g_fetchLock);
        g_fetching.push_back(operation);
    }
    connection->start();
}

RT_IMPLEMENT(PTNetFetchOperation)
{
    cls.method<&PTNetFetchOperation::response>("netConnection:didReceiveResponse:");
    cls.method<&PTNetFetchOperation::data>("netConnection:didReceiveData:");
    cls.method<&PTNetFetchOperation::finished>("netConnectionFinished:");
    cls.method<&PTNetFetchOperation::failed>("netConnection:didFailWithError:");
}
