// For tests of the binary types: the errors they log, and Node.js as the reference for ECMAScript's
// typed arrays (a script written to a temporary file, its standard output split into lines; nothing
// touches the network).
#pragma once

#include "foundation/core/NodeScript_test.h"
#include "foundation/core/console.h"

#include "platform/kivbase/JZKivBridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zyl::testing {

// Console records carry their values only in the base package: this makes the process one while
// it lives.
class BasePackage final {
public:
    BasePackage() { JZKivBridge::setFlag(JZKivFlag::BaseIpa, true); }
    ~BasePackage() { JZKivBridge::setFlag(JZKivFlag::BaseIpa, false); }
};

// Records the console while it lives; `expect` checks that exactly these messages were logged, one
// record each, at level "ERROR", and forgets them.
class ErrorLog final {
public:
    void expect(std::vector<std::string> messages, const char* where = "")
    {
        auto entries = m_capture.entries();
        auto fresh
            = std::vector<ConsoleCapture::Entry>(entries.begin() + static_cast<long>(m_seen), entries.end());
        m_seen = entries.size();
        ASSERT_EQ(fresh.size(), messages.size()) << where;
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(fresh[i].level, "ERROR") << where;
            EXPECT_NE(fresh[i].record.find("\"" + messages[i] + "\""), std::string::npos)
                << where << ": " << fresh[i].record;
        }
    }
    void expectNone(const char* where = "") { expect({}, where); }

private:
    BasePackage m_basePackage;
    ConsoleCapture m_capture;
    size_t m_seen { 0 };
};

using zyl::testing::nodeAvailable;

// The lines the script printed, or nothing when node failed.
inline std::optional<std::vector<std::string>> runNode(const std::string& script)
{
    return zyl::testing::runNodeScript(script);
}

// Lowercase hex of bytes, the common ground of both sides' results.
inline std::string hexBytes(const uint8_t* bytes, size_t length)
{
    std::ostringstream text;
    for (size_t i = 0; i < length; ++i)
        text << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]);
    return text.str();
}

// Script helper: `hex(typedArrayOrBuffer)` prints its bytes the way hexBytes does.
inline const char* kNodePrelude = R"JS(
function hex(x) {
  const bytes = x instanceof ArrayBuffer ? new Uint8Array(x) : new Uint8Array(x.buffer, x.byteOffset, x.byteLength);
  return Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
}
)JS";

} // namespace zyl::testing
