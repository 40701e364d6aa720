// The engine's HTTP request manager: a form POST whose reply is read as JSON. Runs over the
// engine's HTTP connection; success (the parsed reply, or nothing for a reply that is no JSON) or
// failure (the connection's error, or an NSURLErrorDomain -1011 error for an HTTP error status)
// is called on the main queue.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>

class JZAFHTTPRequestOperationManager final : public rt::Object {
    RT_CLASS(JZAFHTTPRequestOperationManager, rt::Object)
public:
    JZAFHTTPRequestOperationManager() = default;
    static rt::Ref<JZAFHTTPRequestOperationManager> manager();
    // POST:parameters:success:failure: — text (or number) parameters sent form-encoded.
    void POST(const std::string& url, const rt::Ref<NSDictionary>& parameters,
        std::function<void(rt::Id)> success, std::function<void(NSError*)> failure);
    // The form body of the parameters: name=value pairs joined by "&", both escaped.
    static std::string formBody(const NSDictionary* parameters);
};
