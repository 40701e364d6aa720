// Whether the tests are built with AddressSanitizer (gcc says so by a macro, clang by a feature):
// sanitized code runs several times slower, so tests that time real work or walk very deep values
// scale by it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZYL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYL_TEST_SANITIZED 1
#endif
#endif
#ifndef ZYL_TEST_SANITIZED
#define ZYL_TEST_SANITIZED 0
#endif

namespace zyltest {
inline constexpr bool kSanitized = ZYL_TEST_SANITIZED;
} // namespace zyltest
