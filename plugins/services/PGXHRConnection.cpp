#include "plugins/services/PGXHRConnection.h"

#include "platform/base/ASCII.h"
#include "platform/base/LargeBuffer.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "plugins/services/PGXHR.h"

#include <algorithm>

namespace {

// The most a response's announced length makes the body reserve at once.
constexpr long long kReserveLimit = 256ll * 1024 * 1024;

bool mentionsGBK(const std::string& text)
{
    return text.find("gbk") != std::string::npos || text.find("gb2312") != std::string::npos;
}

bool isGBCharset(const rt::Ref<NSString>& name)
{
    if (!name)
        return false;
    std::string lowered = ascii::lowered(name->utf8());
    // GB2312 and GB18030 text is GBK text or a superset of it; GB18030 decodes all three.
    return lowered == "gbk" || lowered == "gb2312" || lowered == "gb18030";
}

// Room for `more` bytes after what `record` holds. A large record grows into a fresh buffer that
// the kernel is asked to back with huge pages before anything is written to it.
void reserveRecord(std::string& record, size_t more)
{
    size_t needed = record.size() + more;
    if (needed <= record.capacity())
        return;
    std::string grown;
    grown.reserve(std::max(needed, 2 * record.capacity()));
    largebuffer::adviseHugePages(grown.data(), grown.capacity());
    grown.append(record);
    record.swap(grown);
}

} // namespace

PGXHRConnection::~PGXHRConnection()
{
    reset();
}

rt::Ref<PGXHRConnection> PGXHRConnection::connection()
{
    auto made = rt::make<PGXHRConnection>();
    made->setDelegate(made.get());
    return made;
}

rt::Ref<PGXHR> PGXHRConnection::bridge() const
{
    return m_bridge.lock();
}

void PGXHRConnection::setBridge(PGXHR* bridge)
{
    m_bridge = rt::Ref<PGXHR>(bridge);
}

void PGXHRConnection::setCallbackId(rt::Ref<NSString> callbackId)
{
    std::lock_guard guard(m_lock);
    m_mCallbackid = std::move(callbackId);
}

void PGXHRConnection::setOverrideMimeType(rt::Ref<NSString> mimeType)
{
    std::lock_guard guard(m_lock);
    m_overrideMimeType = std::move(mimeType);
}

rt::Ref<NSString> PGXHRConnection::overrideMimeType() const
{
    std::lock_guard guard(m_lock);
    return m_overrideMimeType;
}

long long PGXHRConnection::contentLength() const
{
    std::lock_guard guard(m_lock);
    return m_contentLength;
}

long PGXHRConnection::statusCode() const
{
    std::lock_guard guard(m_lock);
    return m_statusCode;
}

rt::Ref<NSString> PGXHRConnection::responseText() const
{
    std::string quoted;
    {
        std::lock_guard guard(m_lock);
        if (!m_decoder.decodes())
            return nullptr;
        quoted = "\"" + m_record.substr(m_textStart, m_textEnd - m_textStart) + "\"";
    }
    auto text = NSJSONSerialization::JSONObjectWithData(quoted, NSJSONReadingOptions::FragmentsAllowed);
    return text.ok() ? rt::dynamicCast<NSString>(text.value()) : nullptr;
}

void PGXHRConnection::open()
{
    // A request of an earlier open that still runs would keep filling the emptied body.
    reset();
    std::lock_guard guard(m_lock);
    forgetText();
    m_statusCode = 0;
    m_decoder.start(PGXHRTextEncoding::UTF8);
}

void PGXHRConnection::forgetText()
{
    m_received = 0;
    m_record.clear();
    m_record.shrink_to_fit();
    m_textStart = 0;
    m_textEnd = 0;
}

void PGXHRConnection::send()
{
    start();
}

void PGXHRConnection::abort()
{
    // The request stops first: once reset returns no message of it runs, so nothing refills what
    // is cleared here.
    reset();
    std::lock_guard guard(m_lock);
    m_mCallbackid = nullptr;
    m_contentLength = 0;
    forgetText();
    m_decoder.start(m_decoder.encoding());
}

void PGXHRConnection::answer(const rt::Ref<NSString>& callbackId, const std::string& json)
{
    if (auto plugin = bridge())
        plugin->toCallback(callbackId, json);
}

void PGXHRConnection::netConnectionDidReceiveResponse(PTNetConnection*, PTNetResponse* response)
{
    long long expected = response->expectedContentLength();
    rt::Ref<NSString> callbackId;
    {
        std::lock_guard guard(m_lock);
        m_statusCode = response->statusCode();
        m_contentLength = expected == -1 ? 0 : expected;
        PGXHRTextEncoding encoding = PGXHRTextEncoding::UTF8;
        if (m_overrideMimeType && mentionsGBK(m_overrideMimeType->utf8()))
            encoding = PGXHRTextEncoding::GB18030;
        else if (isGBCharset(response->textEncodingName()))
            encoding = PGXHRTextEncoding::GB18030;
        forgetText();
        m_record.assign("{\"status\":1,\"message\":{\"");
        m_record += g_qnd_string_readyState;
        m_record += "\":3,\"";
        m_record += g_qnd_string_responseText;
        m_record += "\":\"";
        // One allocation for an announced body, as text that needs no escapes (up to a bound a
        // hostile length cannot push past).
        if (expected > 0)
            reserveRecord(m_record, static_cast<size_t>(std::min<long long>(expected, kReserveLimit)) + 256);
        m_textStart = m_textEnd = m_record.size();
        m_decoder.start(encoding);
        callbackId = m_mCallbackid;
    }
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSNumber::numberWithLongLong(3), g_qnd_string_readyState);
    record->setObject(NSNumber::numberWithLongLong(response->statusCode()), g_qnd_string_status);
    record->setObject(response->allHeaderFields() ? rt::Id(response->allHeaderFields())
                                                  : rt::Id(NSDictionary::dictionary({})),
        g_qnd_string_header);
    record->setObject(
        PTNetResponse::localizedStringForStatusCode(response->statusCode()), g_qnd_string_statusText);
    record->setObject(NSNumber::numberWithBool(expected != -1), "lengthComputable");
    record->setObject(NSNumber::numberWithLongLong(expected == -1 ? 0 : expected), g_qnd_string_totalSize);
    if (auto plugin = bridge())
        plugin->toSucessCallback(callbackId, record, KeepCallback::Yes);
}

void PGXHRConnection::netConnectionDidReceiveData(PTNetConnection*, NSData* data)
{
    rt::Ref<NSString> callbackId;
    std::string shortRecord;
    // The record is written here rather than through a dictionary: it carries the whole text so
    // far, and copying that into a text object and back would cost more than the transfer.
    {
        std::lock_guard guard(m_lock);
        callbackId = m_mCallbackid;
        m_received += data->length();
        if (!m_decoder.broken()) {
            auto text = m_decoder.update(data->view());
            if (m_decoder.broken()) {
                // No later record carries text: its memory goes now.
                m_record.clear();
                m_record.shrink_to_fit();
                m_textStart = m_textEnd = 0;
            } else {
                m_record.resize(m_textEnd);
                reserveRecord(m_record, text.first.size() + text.second.size() + 256);
                appendJSONStringBody(m_record, text.first);
                appendJSONStringBody(m_record, text.second);
                m_textEnd = m_record.size();
            }
        }
        std::string revSize = "\"" + std::string(g_qnd_string_revSize) + "\":" + std::to_string(m_received)
            + "},\"keepCallback\":true}";
        if (m_decoder.decodes()) {
            m_record += "\",";
            m_record += revSize;
        } else {
            shortRecord = std::string("{\"status\":1,\"message\":{\"") + g_qnd_string_readyState + "\":3," + revSize;
        }
    }
    // The record is read outside the lock: it changes only in this connection's messages, which
    // all come on the network thread, one at a time. A page still busy with the record before
    // gets this one instead, since it holds all of that one's text.
    if (auto plugin = bridge())
        plugin->toLatestCallback(callbackId, shortRecord.empty() ? m_record : shortRecord);
}

void PGXHRConnection::netConnectionFinished(PTNetConnection*)
{
    rt::Ref<NSString> callbackId;
    unsigned long long received = 0;
    bool undecodable = false;
    {
        std::lock_guard guard(m_lock);
        callbackId = m_mCallbackid;
        received = m_received;
        undecodable = !m_decoder.decodes() && received > 0;
        if (undecodable)
            m_statusCode = 406;
        else
            m_contentLength = static_cast<long long>(received);
    }
    if (undecodable) {
        failed(callbackId, 406);
        return;
    }
    ended();
    answer(callbackId,
        std::string("{\"status\":1,\"message\":{\"") + g_qnd_string_readyState + "\":4,\""
            + g_qnd_string_revSize + "\":" + std::to_string(received) + "},\"keepCallback\":false}");
}

void PGXHRConnection::netConnectionDidFailWithError(PTNetConnection*, NSError*)
{
    rt::Ref<NSString> callbackId;
    long status = 0;
    {
        std::lock_guard guard(m_lock);
        callbackId = m_mCallbackid;
        status = m_statusCode;
    }
    failed(callbackId, status);
}

void PGXHRConnection::failed(const rt::Ref<NSString>& callbackId, long statusCode)
{
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSNumber::numberWithLongLong(4), g_qnd_string_readyState);
    record->setObject(NSNumber::numberWithLongLong(statusCode), g_qnd_string_status);
    record->setObject(NSNumber::numberWithBool(true), g_qnd_string_error);
    ended();
    if (auto plugin = bridge())
        plugin->toSucessCallback(callbackId, record, KeepCallback::No);
}

// The request leaves the table before its last answer: a page that reuses the id as soon as it
// hears the end must find it free, not see its next send dropped by a late removal.
void PGXHRConnection::ended()
{
    rt::Ref<PGXHRConnection> self(this);
    abort();
    if (auto plugin = bridge())
        plugin->connectionEnd(this);
}

RT_IMPLEMENT(PGXHRConnection)
{
    cls.method<&PGXHRConnection::open>("open");
    cls.method<&PGXHRConnection::send>("send");
    cls.method<&PGXHRConnection::abort>("abort");
    cls.method<&PGXHRConnection::netConnectionDidReceiveResponse>("netConnection:didReceiveResponse:");
    cls.method<&PGXHRConnection::netConnectionDidReceiveData>("netConnection:didReceiveData:");
    cls.method<&PGXHRConnection::netConnectionFinished>("netConnectionFinished:");
    cls.method<&PGXHRConnection::netConnectionDidFailWithError>("netConnection:didFailWithError:");
}
