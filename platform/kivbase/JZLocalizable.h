// Texts shown to users and developer (error) texts by key. With no translation table loaded a key
// is its own text.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class JZLocalizable final : public rt::Object {
    RT_CLASS(JZLocalizable, rt::Object)
public:
    static rt::Ref<NSString> userLocalizedStringForKey(const rt::Ref<NSString>& key);
    static rt::Ref<NSString> devLocalizedStringForKey(const rt::Ref<NSString>& key);
    // Installs translation tables (key to text); nothing restores identity.
    static void setTables(rt::Ref<NSDictionary> user, rt::Ref<NSDictionary> developer);
};
