#include "platform/base/NSAssertion.h"

#include "platform/base/NSLog.h"
#include "platform/runtime/Exception.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& handlerLock()
{
    static std::mutex lock;
    return lock;
}

NSAssertionHandler& installedHandler()
{
    static NSAssertionHandler handler;
    return handler;
}

NSAssertionHandler exchangeHandler(NSAssertionHandler handler)
{
    std::lock_guard guard(handlerLock());
    return std::exchange(installedHandler(), std::move(handler));
}

} // namespace

void NSAssertionFailure(std::string_view file, std::string message)
{
    NSLog("*** Assertion failure in " + devlog::oneLine(file) + ": " + devlog::oneLine(message));
    NSAssertionHandler handler;
    {
        std::lock_guard guard(handlerLock());
        handler = installedHandler();
    }
    // Called outside the lock: a handler may itself fail an assertion or swap handlers.
    if (handler) {
        handler(message, file);
        return;
    }
    throw rt::Exception(rt::kInternalInconsistencyException, std::move(message));
}

ScopedNSAssertionHandler::ScopedNSAssertionHandler(NSAssertionHandler handler)
    : m_previous(exchangeHandler(std::move(handler)))
{
}

ScopedNSAssertionHandler::~ScopedNSAssertionHandler()
{
    exchangeHandler(std::move(m_previous));
}
