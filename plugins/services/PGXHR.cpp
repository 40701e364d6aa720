#include "plugins/services/PGXHR.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"

#include <cmath>

namespace {

rt::Ref<NSString> stringArgument(PGMethod* method, size_t index)
{
    return rt::dynamicCast<NSString>(method->getArgumentAtIndex(index));
}

// A body the script gave: a text as UTF-8, or an array of byte values; nothing otherwise.
rt::Ref<NSData> bodyOf(const rt::Id& value)
{
    if (auto text = rt::dynamicCast<NSString>(value))
        return NSData::dataWithText(text->utf8());
    auto array = rt::dynamicCast<NSArray>(value);
    if (!array)
        return nullptr;
    std::vector<uint8_t> bytes;
    bytes.reserve(array->count());
    for (auto& item : array->items()) {
        auto number = rt::dynamicCast<NSNumber>(item);
        double byte = number && !number->isBoolean() ? number->doubleValue() : -1;
        if (!(byte >= 0 && byte <= 255) || byte != std::floor(byte))
            return nullptr;
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return rt::make<NSData>(std::move(bytes));
}

} // namespace

PGXHR::~PGXHR()
{
    stopXhr();
}

rt::Ref<PGXHRConnection> PGXHR::getXHR(NSString* requestId)
{
    if (!requestId)
        return nullptr;
    std::lock_guard guard(m_lock);
    auto& slot = m_XHRConnections[requestId->utf16()];
    if (!slot) {
        slot = PGXHRConnection::connection();
        slot->setUUID(rt::Ref<NSString>(requestId));
        slot->setBridge(this);
    }
    return slot;
}

rt::Ref<PGXHRConnection> PGXHR::connectionForId(NSString* requestId)
{
    if (!requestId)
        return nullptr;
    std::lock_guard guard(m_lock);
    auto found = m_XHRConnections.find(requestId->utf16());
    return found == m_XHRConnections.end() ? nullptr : found->second;
}

void PGXHR::connectionEnd(PGXHRConnection* connection)
{
    if (!connection || !connection->UUID())
        return;
    rt::Ref<PGXHRConnection> leaving;
    {
        std::lock_guard guard(m_lock);
        auto found = m_XHRConnections.find(connection->UUID()->utf16());
        // The id may have a newer connection by now; only this one leaves.
        if (found == m_XHRConnections.end() || found->second.get() != connection)
            return;
        leaving = std::move(found->second);
        m_XHRConnections.erase(found);
    }
}

void PGXHR::stopXhr()
{
    std::unordered_map<std::u16string, rt::Ref<PGXHRConnection>> connections;
    {
        std::lock_guard guard(m_lock);
        connections.swap(m_XHRConnections);
    }
    // Aborted outside the table's lock: an abort waits for a message in progress, which may want it.
    for (auto& [id, connection] : connections)
        connection->abort();
}

void PGXHR::open(PGMethod* method)
{
    auto requestId = stringArgument(method, 0);
    auto verb = stringArgument(method, 1);
    auto url = stringArgument(method, 2);
    auto user = stringArgument(method, 3);
    auto password = stringArgument(method, 4);
    double timeout = PGPluginParamHelper::getFloatValue(
        method->getArgumentAtIndex(5).get(), kDefaultTimeoutMilliseconds);
    if (!requestId)
        return;
    auto connection = getXHR(requestId.get());
    connection->setUser(user);
    connection->setPassword(password);
    connection->setMethod(verb ? verb : nsstr("GET"));
    connection->setURL(url ? nsstr(JZStringHelpers::jz_URLEncode(url->utf8())) : nullptr);
    connection->setTimeout(timeout / 1000);
    connection->open();
}

void PGXHR::send(PGMethod* method)
{
    auto requestId = stringArgument(method, 0);
    auto connection = requestId ? connectionForId(requestId.get()) : nullptr;
    auto callbackId = stringArgument(method, 1);
    if (!connection) {
        // A page that swapped the ids, left one out or never opened this one would otherwise wait
        // in silence: its callback, wherever it stands, hears the request fail.
        auto heard = isPageCallbackId(callbackId.get()) ? callbackId
                                                        : pageCallbackIdAmong(method->arguments().get());
        devlog::note((method->feature() ? method->feature()->utf8() : std::string("XMLHttpRequest"))
            + ".send: "
            + (requestId ? "no request \"" + requestId->utf8() + "\" is open" : "the request id is no text")
            + ", so nothing is sent and callback "
            + (heard ? heard->utf8() + " hears it failed" : std::string("none hears it"))
            + " (send takes [requestId, callbackId, body, headers] after an open of that requestId)");
        if (heard)
            toSucessCallback(heard, PGXHRConnection::failedRecord(0), KeepCallback::No);
        return;
    }
    connection->setInFlight(QNDCoreInFlight::begin(*method, callbackId.get()));
    connection->setCallbackId(callbackId);
    connection->setBody(bodyOf(method->getArgumentAtIndex(2)));
    connection->setHeaderFields(rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(3)));
    connection->send();
}

void PGXHR::abort(PGMethod* method)
{
    auto requestId = stringArgument(method, 0);
    if (auto connection = requestId ? connectionForId(requestId.get()) : nullptr)
        connection->abort();
}

void PGXHR::overrideMimeType(PGMethod* method)
{
    auto requestId = stringArgument(method, 0);
    if (!requestId)
        return;
    auto connection = getXHR(requestId.get());
    if (auto mimeType = stringArgument(method, 1)) {
        connection->setOverrideMimeType(nsstr(ascii::lowered(mimeType->utf8())));
    }
}

RT_IMPLEMENT(PGXHR)
{
    cls.method<&PGXHR::open>("open:");
    cls.method<&PGXHR::send>("send:");
    cls.method<&PGXHR::abort>("abort:");
    cls.method<&PGXHR::overrideMimeType>("overrideMimeType:");
    cls.method<&PGXHR::stopXhr>("stopXhr");
    cls.method<&PGXHR::connectionEnd>("connectionEnd:");
}
