// One script call to a plug-in: the feature and method the page named, the script's arguments in
// order (as a rule the callback id first) and the page that called.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class PGMethod final : public rt::Object {
    RT_CLASS(PGMethod, rt::Object)
public:
    PGMethod() = default;
    static rt::Ref<PGMethod> method(rt::Ref<NSString> feature, rt::Ref<NSString> name, rt::Ref<NSArray> arguments,
        rt::Ref<NSString> htmlID);

    const rt::Ref<NSArray>& arguments() const { return m_arguments; }
    // Nothing past the end (the null object stays the null object).
    rt::Id getArgumentAtIndex(size_t index) const;
    const rt::Ref<NSString>& htmlID() const { return m_htmlID; }
    const rt::Ref<NSString>& feature() const { return m_feature; }
    const rt::Ref<NSString>& methodName() const { return m_name; }

private:
    rt::Ref<NSString> m_feature;
    rt::Ref<NSString> m_name;
    rt::Ref<NSArray> m_arguments { rt::make<NSArray>() };
    rt::Ref<NSString> m_htmlID;
};
