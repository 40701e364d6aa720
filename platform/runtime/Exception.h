// The one exception type of the object world (name and reason), raised by the runtime for
// unrecognised selectors and unknown keys and catchable around any invocation.
#pragma once

#include <exception>
#include <string>

namespace rt {

class Exception final : public std::exception {
public:
    Exception(std::string name, std::string reason)
        : m_name { std::move(name) }
        , m_reason { std::move(reason) }
    {
    }
    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_name;
    std::string m_reason;
};

inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kUnknownKeyException = "NSUnknownKeyException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";

} // namespace rt
