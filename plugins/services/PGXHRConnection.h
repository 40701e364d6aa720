// One XMLHttpRequest of a page: an HTTP connection that is its own delegate and turns what the
// connection reports into progress answers to the page's callback id (see PGXHR for the records).
// Script calls reach it on the main thread; the connection's messages, and so every answer, come
// on the network thread. An abort stops every further answer of the send it interrupts.
#pragma once

#include "platform/kivbase/PTNetConnection.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "plugins/services/PGXHRTextDecoder.h"

#include <mutex>
#include <string>

class PGXHR;

class PGXHRConnection final : public PTNetConnection {
    RT_CLASS(PGXHRConnection, PTNetConnection)
public:
    PGXHRConnection() = default;
    // Aborts a request still running.
    ~PGXHRConnection() override;

    // A connection that is its own delegate (the platform's init).
    static rt::Ref<PGXHRConnection> connection();

    const rt::Ref<NSString>& UUID() const { return m_UUID; }
    void setUUID(rt::Ref<NSString> uuid) { m_UUID = std::move(uuid); }
    rt::Ref<PGXHR> bridge() const;
    void setBridge(PGXHR* bridge);
    void setCallbackId(rt::Ref<NSString> callbackId);
    // Held from the send until its last answer is on its way (or an abort): the page waits for it.
    void setInFlight(QNDCoreInFlight::Ticket ticket);
    // The MIME type a script set, lower-cased by the caller, or nothing.
    void setOverrideMimeType(rt::Ref<NSString> mimeType);
    rt::Ref<NSString> overrideMimeType() const;
    // The announced body length of the current response (0 when none), the received length once ended.
    long long contentLength() const;
    long statusCode() const;

    // Opening empties what an earlier request received (a request still running is aborted first).
    void open();
    // Starts the request.
    void send();
    // Forgets the current send: its callback id, text and body; the request stops and answers no more.
    void abort();
    // The record that ends a request that failed: {"readyState": 4, "status": statusCode, "error": true}.
    static rt::Ref<NSDictionary> failedRecord(long statusCode);

    // The connection's messages (it is its own delegate).
    void netConnectionDidReceiveResponse(PTNetConnection*, PTNetResponse*);
    void netConnectionDidReceiveData(PTNetConnection*, NSData*);
    void netConnectionFinished(PTNetConnection*);
    void netConnectionDidFailWithError(PTNetConnection*, NSError*);

private:
    void answer(const rt::Ref<NSString>& callbackId, const std::string& json);
    void failed(const rt::Ref<NSString>& callbackId, long statusCode);
    void ended();
    void forgetReceived();

    mutable std::mutex m_lock;
    // What was received is counted; the body is not kept.
    unsigned long long m_received { 0 };
    rt::Ref<NSString> m_UUID;
    rt::Weak<PGXHR> m_bridge;
    rt::Ref<NSString> m_mCallbackid;
    long long m_contentLength { 0 };
    rt::Ref<NSString> m_overrideMimeType;
    PGXHRTextDecoder m_decoder;
    long m_statusCode { 0 };
    QNDCoreInFlight::Ticket m_inFlight;
};
