// Internal to dispatch: misuse that would otherwise deadlock or corrupt state stops the process
// with a message rather than hanging a test run.
#pragma once

namespace dsp::detail {

[[noreturn]] void fatal(const char* message);

} // namespace dsp::detail
