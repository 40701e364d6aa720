#include "platform/base/NSDateFormatter.h"

#include "platform/base/DateICU.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <unordered_map>

struct NSDateFormatter::Engine final {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

// The thread's pattern generator of a locale; making one costs far more than asking it.
icu::DateTimePatternGenerator* generatorFor(const std::string& locale)
{
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    if (auto found = generators.find(locale); found != generators.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(dateicu::localeOf(locale), status));
    if (U_FAILURE(status))
        generator.reset();
    return generators.emplace(locale, std::move(generator)).first->second.get();
}

icu::DateFormat::EStyle icuStyle(NSDateFormatterStyle style)
{
    switch (style) {
    case NSDateFormatterShortStyle:
        return icu::DateFormat::kShort;
    case NSDateFormatterMediumStyle:
        return icu::DateFormat::kMedium;
    case NSDateFormatterLongStyle:
        return icu::DateFormat::kLong;
    case NSDateFormatterFullStyle:
        return icu::DateFormat::kFull;
    default:
        return icu::DateFormat::kNone;
    }
}

} // namespace

NSDateFormatter::NSDateFormatter()
    : m_locale { NSLocale::currentLocale() }
    , m_timeZone { NSTimeZone::defaultTimeZone() }
{
}

NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::settingsChanged()
{
    std::lock_guard guard(m_lock);
    m_engine.reset();
}

void NSDateFormatter::setDateFormat(std::u16string pattern)
{
    m_dateFormat = std::move(pattern);
    settingsChanged();
}

void NSDateFormatter::setLocale(rt::Ref<NSLocale> locale)
{
    m_locale = locale ? std::move(locale) : NSLocale::currentLocale();
    applyStyles();
    settingsChanged();
}

void NSDateFormatter::setTimeZone(rt::Ref<NSTimeZone> zone)
{
    m_timeZone = zone ? std::move(zone) : NSTimeZone::defaultTimeZone();
    settingsChanged();
}

void NSDateFormatter::setLenient(bool lenient)
{
    m_lenient = lenient;
    settingsChanged();
}

void NSDateFormatter::setDateStyle(NSDateFormatterStyle style)
{
    m_dateStyle = style;
    applyStyles();
    settingsChanged();
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style)
{
    m_timeStyle = style;
    applyStyles();
    settingsChanged();
}

void NSDateFormatter::applyStyles()
{
    if (m_dateStyle == NSDateFormatterNoStyle && m_timeStyle == NSDateFormatterNoStyle)
        return;
    std::unique_ptr<icu::DateFormat> styled(icu::DateFormat::createDateTimeInstance(
        icuStyle(m_dateStyle), icuStyle(m_timeStyle), dateicu::localeOf(m_locale->localeIdentifier())));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get());
    if (!simple)
        return;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    m_dateFormat = dateicu::u16(pattern);
}

void NSDateFormatter::setLocalizedDateFormatFromTemplate(const std::u16string& dateTemplate)
{
    if (auto pattern = dateFormatFromTemplate(dateTemplate, 0, m_locale.get()))
        setDateFormat(std::move(*pattern));
}

NSDateFormatter::Engine& NSDateFormatter::engine() const
{
    if (m_engine)
        return *m_engine;
    m_engine = std::make_unique<Engine>();
    if (m_dateFormat.empty())
        return *m_engine;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(
        dateicu::ustr(m_dateFormat), dateicu::localeOf(m_locale->localeIdentifier()), status);
    if (U_FAILURE(status))
        return *m_engine;
    format->setTimeZone(dateicu::zoneNamed(m_timeZone->name()));
    format->setLenient(m_lenient);
    m_engine->format = std::move(format);
    return *m_engine;
}

std::u16string NSDateFormatter::stringFromDate(const NSDate* date) const
{
    if (!date || !std::isfinite(date->timeIntervalSince1970()))
        return {};
    std::lock_guard guard(m_lock);
    auto& format = engine().format;
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(std::floor(dateicu::udate(date->timeIntervalSince1970())), out);
    return dateicu::u16(out);
}

rt::Ref<NSDate> NSDateFormatter::dateFromString(const std::u16string& text) const
{
    std::lock_guard guard(m_lock);
    auto& format = engine().format;
    if (!format || text.empty())
        return nullptr;
    icu::UnicodeString source = dateicu::ustr(text);
    icu::ParsePosition position(0);
    UDate millis = format->parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return nullptr;
    return rt::make<NSDate>(millis / 1000.0);
}

std::optional<std::u16string> NSDateFormatter::dateFormatFromTemplate(
    const std::u16string& dateTemplate, unsigned long, const NSLocale* locale)
{
    auto* generator
        = generatorFor(locale ? locale->localeIdentifier() : NSLocale::currentLocale()->localeIdentifier());
    if (!generator)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Every field keeps the width the template asks for ("dd" stays two digits).
    icu::UnicodeString pattern
        = generator->getBestPattern(dateicu::ustr(dateTemplate), UDATPG_MATCH_ALL_FIELDS_LENGTH, status);
    if (U_FAILURE(status) || pattern.isEmpty())
        return std::nullopt;
    return dateicu::u16(pattern);
}

namespace {
std::optional<std::u16string> formatFromTemplate(
    const std::u16string& dateTemplate, unsigned long options, NSLocale* locale)
{
    return NSDateFormatter::dateFormatFromTemplate(dateTemplate, options, locale);
}
} // namespace

RT_IMPLEMENT(NSDateFormatter)
{
    cls.classMethod<&formatFromTemplate>("dateFormatFromTemplate:options:locale:");
    cls.property<&NSDateFormatter::dateFormat, &NSDateFormatter::setDateFormat>(
        "dateFormat", rt::Ownership::Copy);
    cls.property<&NSDateFormatter::locale, &NSDateFormatter::setLocale>("locale", rt::Ownership::Copy);
    cls.property<&NSDateFormatter::timeZone, &NSDateFormatter::setTimeZone>("timeZone", rt::Ownership::Copy);
    cls.property<&NSDateFormatter::isLenient, &NSDateFormatter::setLenient>(
        "lenient", rt::Ownership::Assign, "isLenient");
    cls.property<&NSDateFormatter::dateStyle, &NSDateFormatter::setDateStyle>("dateStyle");
    cls.property<&NSDateFormatter::timeStyle, &NSDateFormatter::setTimeStyle>("timeStyle");
    cls.method<&NSDateFormatter::setLocalizedDateFormatFromTemplate>("setLocalizedDateFormatFromTemplate:")
        .method<&NSDateFormatter::stringFromDate>("stringFromDate:")
        .method<&NSDateFormatter::dateFromString>("dateFromString:");
}
