#include "platform/base/NSLocale.h"

#include "platform/base/DateICU.h"
#include "platform/base/NSString.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include <mutex>

namespace {

struct LocaleSettings final {
    std::mutex lock;
    std::string current { "en_US" };
    std::vector<std::string> languages { "en" };
};

LocaleSettings& localeSettings()
{
    static LocaleSettings locales;
    return locales;
}

std::string symbol(const std::string& identifier, icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(dateicu::localeOf(identifier), status);
    return U_SUCCESS(status) ? dateicu::utf8(symbols.getSymbol(which)) : std::string();
}

} // namespace

NSLocale::NSLocale(std::string identifier)
    : m_identifier { std::move(identifier) }
{
}

rt::Ref<NSLocale> NSLocale::localeWithLocaleIdentifier(std::string_view identifier)
{
    return rt::make<NSLocale>(std::string(identifier));
}

rt::Ref<NSLocale> NSLocale::currentLocale()
{
    auto& locales = localeSettings();
    std::lock_guard guard(locales.lock);
    return rt::make<NSLocale>(locales.current);
}

rt::Ref<NSArray> NSLocale::preferredLanguages()
{
    std::vector<rt::Id> items;
    auto& locales = localeSettings();
    std::lock_guard guard(locales.lock);
    for (const auto& language : locales.languages)
        items.push_back(nsstr(language));
    return rt::make<NSArray>(std::move(items));
}

std::string NSLocale::firstPreferredLanguage()
{
    auto& locales = localeSettings();
    std::lock_guard guard(locales.lock);
    return locales.languages.empty() ? std::string("en") : locales.languages.front();
}

void NSLocale::setCurrentLocaleIdentifier(std::string_view identifier)
{
    {
        auto& locales = localeSettings();
        std::lock_guard guard(locales.lock);
        locales.current = std::string(identifier);
    }
    dateicu::settingsChanged();
}

void NSLocale::setPreferredLanguages(std::vector<std::string> languages)
{
    {
        auto& locales = localeSettings();
        std::lock_guard guard(locales.lock);
        locales.languages = std::move(languages);
    }
    dateicu::settingsChanged();
}

std::string NSLocale::languageCode() const
{
    return dateicu::localeOf(m_identifier).getLanguage();
}

std::string NSLocale::countryCode() const
{
    return dateicu::localeOf(m_identifier).getCountry();
}

std::string NSLocale::decimalSeparator() const
{
    return symbol(m_identifier, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

std::string NSLocale::groupingSeparator() const
{
    return symbol(m_identifier, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

bool NSLocale::isEqual(const rt::Object* other) const
{
    auto* locale = dynamic_cast<const NSLocale*>(other);
    return locale && locale->m_identifier == m_identifier;
}

size_t NSLocale::hash() const
{
    return std::hash<std::string> {}(m_identifier);
}

namespace {
rt::Ref<NSLocale> localeWithIdentifierText(const std::string& identifier)
{
    return NSLocale::localeWithLocaleIdentifier(identifier);
}
} // namespace

RT_IMPLEMENT(NSLocale)
{
    cls.classMethod<&localeWithIdentifierText>("localeWithLocaleIdentifier:")
        .classMethod<&NSLocale::currentLocale>("currentLocale")
        .classMethod<&NSLocale::autoupdatingCurrentLocale>("autoupdatingCurrentLocale")
        .classMethod<&NSLocale::preferredLanguages>("preferredLanguages");
    cls.method<&NSLocale::localeIdentifier>("localeIdentifier")
        .method<&NSLocale::languageCode>("languageCode")
        .method<&NSLocale::countryCode>("countryCode")
        .method<&NSLocale::decimalSeparator>("decimalSeparator")
        .method<&NSLocale::groupingSeparator>("groupingSeparator");
}
