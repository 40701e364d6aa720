// The console of compiled typed-script code: every call turns its values into one console record
// ("---BEGIN:CONSOLE---" + a compact JSON array of descriptors with sorted keys +
// "---END:CONSOLE---") and hands it, with a level word, to the console handler the weex engine
// holds for "H5ConsoleProtocol", as {"m": record, "l": level}. Other parts of the library report
// programming errors the same way: `console::report(items, "ERROR")`.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/JZZYLProxy.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

class console final {
public:
    template <class... A> static void log(const A&... values) { report({ Any(values)... }, "LOG"); }
    template <class... A> static void info(const A&... values) { report({ Any(values)... }, "INFO"); }
    template <class... A> static void warn(const A&... values) { report({ Any(values)... }, "WARN"); }
    template <class... A> static void error(const A&... values) { report({ Any(values)... }, "ERROR"); }
    template <class... A> static void debug(const A&... values) { report({ Any(values)... }, "DEBUG"); }
    // The record `log` would hand over, handed over to nobody.
    template <class... A> static std::string getLogV2(const A&... values)
    {
        return parseLog({ Any(values)... });
    }

    // The record of `items` (library-internal). The body holds one descriptor per item only when
    // the application runs as the base package; otherwise, or when the descriptors are no valid
    // JSON, the record is the two markers alone.
    static std::string parseLog(const std::vector<Any>& items);
    // parseLog, then the hand-over with `level` ("LOG", "INFO", "WARN", "ERROR", "DEBUG").
    static void report(const std::vector<Any>& items, std::string_view level);

    // The descriptor of one value (a platform dictionary with text keys): nothing and empty
    // optionals, functions, plain objects, values that describe themselves, maps, arrays, sets
    // and every other object or structure by its reflected properties, cycles cut by a marker.
    static rt::Id getDetailDescribe(const Any& value);
    // True for absent and for an empty optional.
    static bool isOptionalValueNil(const Any& value);

    // Function descriptors, read out of the signature text of a function value's type.
    struct FunctionSignature {
        std::optional<std::vector<std::string>> parameters;
        std::optional<std::string> returned;
    };
    // {"type": "function", "parameter": [...], "returned": ..., "value": "f () { [native code] }"}.
    static rt::Id createFunctionDescribe(const Any& function);
    static FunctionSignature extractFunctionSignature(std::string_view typeName);
    // Every Optional<T> written T?; nothing when the pattern cannot be compiled.
    static std::optional<std::string> replaceOptionals(std::string_view text);
};

// For tests: while one lives, every hand-over is also recorded here (on any thread).
class ConsoleCapture final {
public:
    struct Entry {
        std::string record;
        std::string level;
    };
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::vector<Entry> entries() const;

    // Called by the hand-over.
    static void record(std::string_view record, std::string_view level);
};

} // namespace zyl
