// Texts shown to users and developer (error) texts by key, from the main bundle's
// "JZLocalizable.bundle": "User.strings" and "Developer.strings", property lists of texts by key,
// read when first asked for (again when the main bundle moves). A key the table lacks, or any key
// when there is no table, is its own text.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class JZLocalizable final : public rt::Object {
    RT_CLASS(JZLocalizable, rt::Object)
public:
    static rt::Ref<NSString> userLocalizedStringForKey(const rt::Ref<NSString>& key);
    static rt::Ref<NSString> devLocalizedStringForKey(const rt::Ref<NSString>& key);
    // Test side: installs translation tables (key to text) in place of the bundle's; nothing for a
    // table makes every key its own text.
    static void setTables(rt::Ref<NSDictionary> user, rt::Ref<NSDictionary> developer);
    // Test side: back to the bundle's tables.
    static void useBundleTables();
};
