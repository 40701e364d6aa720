// Dates to texts and back in a pattern of Unicode Technical Standard #35 ("yyyy-MM-dd HH:mm:ss"),
// a locale and a time zone, over ICU's SimpleDateFormat. A new formatter takes the current
// locale and the device's zone; its settings are its own afterwards.
//
// Reading is strict as the platform's is by default: the pattern must cover the whole text, and
// an empty pattern reads nothing. One formatter may be used from several threads.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSString.h"
#include "platform/base/NSTimeZone.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum NSDateFormatterStyle : unsigned long {
    NSDateFormatterNoStyle = 0,
    NSDateFormatterShortStyle = 1,
    NSDateFormatterMediumStyle = 2,
    NSDateFormatterLongStyle = 3,
    NSDateFormatterFullStyle = 4,
};

class NSDateFormatter final : public rt::Object {
    RT_CLASS(NSDateFormatter, rt::Object)
public:
    NSDateFormatter();
    ~NSDateFormatter() override;

    const std::u16string& dateFormat() const { return m_dateFormat; }
    void setDateFormat(std::u16string pattern);
    const rt::Ref<NSLocale>& locale() const { return m_locale; }
    void setLocale(rt::Ref<NSLocale> locale);
    const rt::Ref<NSTimeZone>& timeZone() const { return m_timeZone; }
    void setTimeZone(rt::Ref<NSTimeZone> zone);
    bool isLenient() const { return m_lenient; }
    void setLenient(bool lenient);
    // The styles set the pattern to the locale's pattern for them (both no style: empty).
    NSDateFormatterStyle dateStyle() const { return m_dateStyle; }
    void setDateStyle(NSDateFormatterStyle style);
    NSDateFormatterStyle timeStyle() const { return m_timeStyle; }
    void setTimeStyle(NSDateFormatterStyle style);
    // The pattern becomes the locale's best pattern for the template's fields.
    void setLocalizedDateFormatFromTemplate(const std::u16string& dateTemplate);

    // The empty text for nothing or an empty pattern.
    std::u16string stringFromDate(const NSDate* date) const;
    // Nothing unless the pattern reads the whole text.
    rt::Ref<NSDate> dateFromString(const std::u16string& text) const;

    // The locale's best pattern for the template's fields ("EEE MMM dd yyyy" in "en" gives
    // "EEE, MMM dd, yyyy"); nothing when ICU has none. `options` is unused, as on the platform.
    static std::optional<std::u16string> dateFormatFromTemplate(
        const std::u16string& dateTemplate, unsigned long options, const NSLocale* locale);

private:
    struct Engine;
    void settingsChanged();
    void applyStyles();
    Engine& engine() const;

    std::u16string m_dateFormat;
    rt::Ref<NSLocale> m_locale;
    rt::Ref<NSTimeZone> m_timeZone;
    bool m_lenient { false };
    NSDateFormatterStyle m_dateStyle { NSDateFormatterNoStyle };
    NSDateFormatterStyle m_timeStyle { NSDateFormatterNoStyle };
    mutable std::mutex m_lock;
    mutable std::unique_ptr<Engine> m_engine;
};
