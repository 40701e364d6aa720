// Failed internal assertions: a broken precondition of the program itself (not of a page's input)
// is logged and raised as an NSInternalInconsistencyException, as the platform's assertion handler
// does. A test that wants to see the failure without the exception installs a handler for a scope;
// the failing code then goes on after the handler returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Receives the message and the source file of each failure while installed.
using NSAssertionHandler = std::function<void(std::string_view message, std::string_view file)>;

// Logs "*** Assertion failure in <file>: <message>", then calls the installed handler and returns,
// or raises rt::Exception(rt::kInternalInconsistencyException, message) when none is installed.
void NSAssertionFailure(std::string_view file, std::string message);

// Installs a handler for its lifetime and restores the one it replaced (nothing: raise) after.
// Thread-safe; the handler is called on the failing thread, without any lock held.
class ScopedNSAssertionHandler final {
public:
    explicit ScopedNSAssertionHandler(NSAssertionHandler handler);
    ~ScopedNSAssertionHandler();
    ScopedNSAssertionHandler(const ScopedNSAssertionHandler&) = delete;
    ScopedNSAssertionHandler& operator=(const ScopedNSAssertionHandler&) = delete;

private:
    NSAssertionHandler m_previous;
};
