#include "platform/kivbase/JZAFHTTPRequestOperationManager.h"

#include "platform/base/NSData.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTNetFetch.h"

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
    auto connection = rt::make<PTNetConnection>();
    connection->setMethod(nsstr("POST"));
    connection->setURL(nsstr(url));
    connection->setTimeout(30);
    std::string body = formBody(parameters.get());
    connection->setBody(NSData::dataWithBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size())));
    connection->setHeaderFields(NSDictionary::dictionary(
        { { nsstr("Content-Type"), nsstr("application/x-www-form-urlencoded; charset=utf-8") } }));
    PTNetFetch(connection,
        [success = std::move(success), failure = std::move(failure)](
            long status, std::string reply, NSError* error) {
            rt::Ref<NSError> failed = error     ? rt::Ref<NSError>(error)
                : status >= 200 && status < 300 ? nullptr
                                                : NSError::error("NSURLErrorDomain", -1011);
            if (failed) {
                if (failure)
                    failure(failed.get());
                return;
            }
            auto parsed = NSJSONSerialization::JSONObjectWithData(std::string_view(reply));
            if (success)
                success(parsed.ok() ? parsed.value() : nullptr);
        });
}

RT_IMPLEMENT(JZAFHTTPRequestOperationManager) { }
