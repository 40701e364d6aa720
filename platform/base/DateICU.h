// What the date classes share over ICU; included only by their sources, so no header of the
// platform layer exposes ICU.
#pragma once

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace dateicu {

inline icu::UnicodeString ustr(std::u16string_view text)
{
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

inline icu::UnicodeString ustr8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::u16string u16(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

inline std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Milliseconds since 1970 (ICU's UDate) of seconds since 1970.
inline double udate(double seconds)
{
    return seconds * 1000.0;
}

// Rises whenever a test changes the device's zone, the current calendar, locale or languages;
// per-thread caches compare it before they reuse what they built.
std::atomic<unsigned>& settingsGeneration();
inline void settingsChanged()
{
    settingsGeneration().fetch_add(1, std::memory_order_acq_rel);
}

// The ICU zone of a zone name as NSTimeZone keeps it ("Asia/Shanghai", "GMT", "GMT+0800"); the
// thread keeps the zones it made.
const icu::TimeZone& zoneNamed(const std::string& name);

} // namespace dateicu

namespace dateicu {

// The thread's ICU calendar of these settings (a calendar identifier, a zone name, a locale and
// a first weekday, 0 for the locale's), lenient; nothing for an identifier ICU has no calendar
// for. The caller sets its time before reading it.
icu::Calendar* threadCalendar(
    const std::string& identifier, const std::string& zone, const std::string& locale, unsigned firstWeekday);

// ICU's locale of a platform identifier ("en_US_POSIX", "zh-Hans").
icu::Locale localeOf(const std::string& identifier);

} // namespace dateicu
