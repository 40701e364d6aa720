#include "platform/kivbase/JZAFHTTPRequestOperationManager.h"

#include "platform/base/NSData.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTNetConnection.h"

#include <mutex>
#include <vector>

namespace {

// One request: the connection's delegate, kept in `g_running` until it ends.
class JZAFHTTPRequestOperation final : public rt::Object {
    RT_CLASS(JZAFHTTPRequestOperation, rt::Object)
public:
    JZAFHTTPRequestOperation() = default;
    void response(PTNetConnection*, PTNetResponse* response)
    {
        std::lock_guard guard(m_lock);
        m_status = response ? response->statusCode() : 0;
    }
    void data(PTNetConnection*, NSData* data)
    {
        std::lock_guard guard(m_lock);
        m_body.append(data->view());
    }
    void finished(PTNetConnection*);
    void failed(PTNetConnection*, NSError* error);

    rt::Ref<PTNetConnection> m_connection;
    std::function<void(rt::Id)> m_success;
    std::function<void(NSError*)> m_failure;

private:
    void end(rt::Ref<NSError> error);
    std::mutex m_lock;
    long m_status { 0 };
    std::string m_body;
};

std::mutex g_requestManagerLock;
std::vector<rt::Ref<JZAFHTTPRequestOperation>> g_running;

void JZAFHTTPRequestOperation::finished(PTNetConnection*)
{
    long status;
    {
        std::lock_guard guard(m_lock);
        status = m_status;
    }
    end(status >= 200 && status < 300 ? nullptr : NSError::error("NSURLErrorDomain", -1011));
}

void JZAFHTTPRequestOperation::failed(PTNetConnection*, NSError* error)
{
    end(error ? rt::Ref<NSError>(error) : NSError::error("NSURLErrorDomain", -1));
}

void JZAFHTTPRequestOperation::end(rt::Ref<NSError> error)
{
    std::string body;
    {
        std::lock_guard guard(m_lock);
        body = std::move(m_body);
    }
    rt::Ref<JZAFHTTPRequestOperation> self(this);
    dsp::Queue::main().async([self, error, body = std::move(body)] {
        {
            std::lock_guard guard(g_requestManagerLock);
            std::erase(g_running, self);
        }
        self->m_connection = nullptr;
        if (error) {
            if (self->m_failure)
                self->m_failure(error.get());
            return;
        }
        auto parsed = NSJSONSerialization::JSONObjectWithData(std::string_view(body));
        if (self->m_success)
            self->m_success(parsed.ok() ? parsed.value() : nullptr);
    });
}

} // namespace

rt::Ref<JZAFHTTPRequestOperationManager> JZAFHTTPRequestOperationManager::manager()
{
    return rt::make<JZAFHTTPRequestOperationManager>();
}

std::string JZAFHTTPRequestOperationManager::formBody(const NSDictionary* parameters)
{
    std::string body;
    if (!parameters)
        return body;
    for (auto& [key, value] : parameters->entries()) {
        auto name = rt::dynamicCast<NSString>(key);
        std::string text;
        if (auto string = rt::dynamicCast<NSString>(value))
            text = string->utf8();
        else if (auto number = rt::dynamicCast<NSNumber>(value))
            text = number->describe();
        else
            continue;
        if (!name)
            continue;
        if (!body.empty())
            body += '&';
        body += JZStringHelpers::URLEncodedStringEx(name->utf8()) + "="
            + JZStringHelpers::URLEncodedStringEx(text);
    }
    return body;
}

void JZAFHTTPRequestOperationManager::POST(const std::string& url, const rt::Ref<NSDictionary>& parameters,
    std::function<void(rt::Id)> success, std::function<void(NSError*)> failure)
{
    auto operation = rt::make<JZAFHTTPRequestOperation>();
    operation->m_success = std::move(success);
    operation->m_failure = std::move(failure);
    auto connection = rt::make<PTNetConnection>();
    connection->setDelegate(operation.get());
    connection->setMethod(nsstr("POST"));
    connection->setURL(nsstr(url));
    connection->setTimeout(30);
    std::string body = formBody(parameters.get());
    connection->setBody(NSData::dataWithBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size())));
    connection->setHeaderFields(NSDictionary::dictionary(
        { { nsstr("Content-Type"), nsstr("application/x-www-form-urlencoded; charset=utf-8") } }));
    operation->m_connection = connection;
    {
        std::lock_guard guard(g_requestManagerLock);
        g_running.push_back(operation);
    }
    connection->start();
}

RT_IMPLEMENT(JZAFHTTPRequestOperation)
{
    cls.method<&JZAFHTTPRequestOperation::response>("netConnection:didReceiveResponse:");
    cls.method<&JZAFHTTPRequestOperation::data>("netConnection:didReceiveData:");
    cls.method<&JZAFHTTPRequestOperation::finished>("netConnectionFinished:");
    cls.method<&JZAFHTTPRequestOperation::failed>("netConnection:didFailWithError:");
}

RT_IMPLEMENT(JZAFHTTPRequestOperationManager) { }
