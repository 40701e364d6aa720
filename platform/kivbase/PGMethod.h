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
    // One call's parts; no arguments is the empty list.
    PGMethod(rt::Ref<NSString> feature, rt::Ref<NSString> name, rt::Ref<NSArray> arguments,
        rt::Ref<NSString> htmlID);
    static rt::Ref<PGMethod> method(rt::Ref<NSString> feature, rt::Ref<NSString> name,
        rt::Ref<NSArray> arguments, rt::Ref<NSString> htmlID);

    const rt::Ref<NSArray>& arguments() const { return m_arguments; }
    // Nothing past the end (the null object stays the null object).
    rt::Id getArgumentAtIndex(size_t index) const;
    // Whether getArgumentAtIndex was asked for an argument past the end: the call left one out.
    bool askedPastEnd() const { return m_askedPastEnd; }
    const rt::Ref<NSString>& htmlID() const { return m_htmlID; }
    const rt::Ref<NSString>& feature() const { return m_feature; }
    const rt::Ref<NSString>& methodName() const { return m_name; }

private:
    rt::Ref<NSString> m_feature;
    rt::Ref<NSString> m_name;
    rt::Ref<NSArray> m_arguments { rt::make<NSArray>() };
    rt::Ref<NSString> m_htmlID;
    mutable bool m_askedPastEnd { false };
};

// Calls that no plug-in can answer, answered by the bridge itself on the call's failure callback
// with {"code": code, "message": text}, so that a page never waits for an answer that cannot come.
// The codes are negative, apart from every plug-in's own.
enum class PGCallFailure : long long {
    FeatureNotFound = -1001, // "Feature not found: F" (the manifest does not list F)
    NoPlugin = -1002, //        "Feature F names the class C, which is missing" / "..., which is no plug-in"
    MethodNotFound = -1003, //  "Method not found: F.M"
    MethodRaised = -1004, //    "Method failed: F.M: reason"
};
