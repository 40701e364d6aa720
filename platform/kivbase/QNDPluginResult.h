// An answer to a script: status 1 (success) or 2 (failure), a message, and whether the callback
// stays registered for further answers.
//
// Its JSON text (what the page library receives) has three keys, always in this order:
//     {"status":1,"message":<value>,"keepCallback":false}
// where <value> is the message as JSON (an object, array, text or number; null when there is
// none) and an error message is the object {"code":<number>,"message":<text>}.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>

enum class PGCommandStatus : int { OK = 1, Error = 2 };

class QNDPluginResult final : public rt::Object {
    RT_CLASS(QNDPluginResult, rt::Object)
public:
    QNDPluginResult() = default;

    static rt::Ref<QNDPluginResult> resultWithStatus(PGCommandStatus);
    static rt::Ref<QNDPluginResult> resultWithStatus(
        PGCommandStatus, rt::Ref<NSDictionary> messageAsDictionary);
    static rt::Ref<QNDPluginResult> resultWithStatusMessageAsString(PGCommandStatus, rt::Ref<NSString>);
    static rt::Ref<QNDPluginResult> resultWithStatusMessageAsInt(PGCommandStatus, long long);
    static rt::Ref<QNDPluginResult> resultWithStatusMessageAsDouble(PGCommandStatus, double);
    static rt::Ref<QNDPluginResult> resultWithStatusMessageAsArray(PGCommandStatus, rt::Ref<NSArray>);
    // Any JSON value (or nothing) as the message.
    static rt::Ref<QNDPluginResult> resultWithStatusMessage(PGCommandStatus, rt::Id message);
    // The error object {code, message}.
    static rt::Ref<QNDPluginResult> resultWithStatusMessageToErrorObject(
        PGCommandStatus, long long code, rt::Ref<NSString> message);

    PGCommandStatus status() const { return m_status; }
    const rt::Id& message() const { return m_message; }
    bool keepCallback() const { return m_keepCallback; }
    void setKeepCallback(bool keep) { m_keepCallback = keep; }

    std::string toJSONString() const;

private:
    static rt::Ref<QNDPluginResult> make(PGCommandStatus, rt::Id message);
    PGCommandStatus m_status { PGCommandStatus::OK };
    rt::Id m_message;
    bool m_keepCallback { false };
};
