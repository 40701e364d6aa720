// Locales by identifier ("en", "en_US_POSIX", "zh_Hans_CN"), the user's current locale and the
// application's preferred localisations. Both settings start as "en_US" and ["en"] (a fixed
// start, so tests and pages do not depend on the host) and are read anew at every call.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>
#include <vector>

class NSLocale final : public rt::Object {
    RT_CLASS(NSLocale, rt::Object)
public:
    explicit NSLocale(std::string identifier);

    // Any identifier is taken, as on the platform; ICU falls back for parts it does not know.
    static rt::Ref<NSLocale> localeWithLocaleIdentifier(std::string_view identifier);
    static rt::Ref<NSLocale> currentLocale();
    static rt::Ref<NSLocale> autoupdatingCurrentLocale() { return currentLocale(); }
    // The preferred localisations, first the most wanted (the bundle's preferredLocalizations).
    static rt::Ref<NSArray> preferredLanguages();
    // The first preferred localisation; "en" when the list is empty.
    static std::string firstPreferredLanguage();

    // Test-facing settings.
    static void setCurrentLocaleIdentifier(std::string_view identifier);
    static void setPreferredLanguages(std::vector<std::string> languages);

    const std::string& localeIdentifier() const { return m_identifier; }
    std::string languageCode() const;
    std::string countryCode() const;
    std::string decimalSeparator() const;
    std::string groupingSeparator() const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    std::string describe() const override { return m_identifier; }

private:
    std::string m_identifier;
};
