#include "plugins/services/PGXHRConnection.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/PageAnswer.h"
#include "plugins/services/PGXHR.h"

namespace {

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

// A piece of the text an update decoded: the chunk's own bytes where it lies in the chunk, a copy
// of what the decoder made otherwise.
TextPiece pieceOf(std::string_view text, NSData* chunk)
{
    auto bytes = chunk->view();
    if (text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size())
        return TextPiece { rt::Ref<NSData>(chunk), static_cast<size_t>(text.data() - bytes.data()),
            text.size() };
    return TextPiece { NSData::dataWithText(text), 0, text.size() };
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

void PGXHRConnection::setInFlight(QNDCoreInFlight::Ticket ticket)
{
    std::lock_guard guard(m_lock);
    m_inFlight = std::move(ticket);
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

void PGXHRConnection::open()
{
    // A request of an earlier open that still runs would keep filling the emptied body.
    reset();
    std::lock_guard guard(m_lock);
    m_inFlight.end();
    forgetReceived();
    m_statusCode = 0;
    m_decoder.start(PGXHRTextEncoding::UTF8);
}

void PGXHRConnection::forgetReceived()
{
    m_received = 0;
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
    m_inFlight.end();
    m_contentLength = 0;
    forgetReceived();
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
        forgetReceived();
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
    PageAnswer answer;
    {
        std::lock_guard guard(m_lock);
        callbackId = m_mCallbackid;
        m_received += data->length();
        if (!m_decoder.broken()) {
            auto text = m_decoder.update(data->view());
            for (auto part : { text.first, text.second }) {
                if (!part.empty())
                    answer.text.push_back(pieceOf(part, data));
            }
        }
        answer.json = std::string("{\"status\":1,\"message\":{\"") + g_qnd_string_readyState + "\":3,\""
            + g_qnd_string_revSize + "\":" + std::to_string(m_received) + "},\"keepCallback\":true";
        if (!m_decoder.broken()) {
            // The page library puts the whole text so far into the record's responseText, unless
            // it ends inside a character that the next chunk completes.
            answer.json += std::string(",\"textField\":\"") + g_qnd_string_responseText + "\"";
            if (!m_decoder.decodes())
                answer.json += ",\"textIncomplete\":true";
            answer.carriesText = true;
        } else {
            answer.text.clear();
        }
        answer.json += "}";
    }
    if (auto plugin = bridge())
        plugin->toLatestCallback(callbackId, std::move(answer));
}

void PGXHRConnection::netConnectionFinished(PTNetConnection*)
{
    rt::Ref<NSString> callbackId;
    unsigned long long received = 0;
    bool undecodable = false;
    // The request counts as in flight until its last answer is queued for the page.
    QNDCoreInFlight::Ticket inFlight;
    {
        std::lock_guard guard(m_lock);
        inFlight = std::move(m_inFlight);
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

rt::Ref<NSDictionary> PGXHRConnection::failedRecord(long statusCode)
{
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSNumber::numberWithLongLong(4), g_qnd_string_readyState);
    record->setObject(NSNumber::numberWithLongLong(statusCode), g_qnd_string_status);
    record->setObject(NSNumber::numberWithBool(true), g_qnd_string_error);
    return record;
}

void PGXHRConnection::failed(const rt::Ref<NSString>& callbackId, long statusCode)
{
    auto record = failedRecord(statusCode);
    QNDCoreInFlight::Ticket inFlight;
    {
        std::lock_guard guard(m_lock);
        inFlight = std::move(m_inFlight);
    }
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
