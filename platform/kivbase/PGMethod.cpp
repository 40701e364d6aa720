#include "platform/kivbase/PGMethod.h"

// The parts are taken as they come, so that a call with arguments (every page call) makes no empty
// list only to drop it.
PGMethod::PGMethod(
    rt::Ref<NSString> feature, rt::Ref<NSString> name, rt::Ref<NSArray> arguments, rt::Ref<NSString> htmlID)
    : m_feature { std::move(feature) }
    , m_name { std::move(name) }
    , m_arguments { arguments ? std::move(arguments) : rt::make<NSArray>() }
    , m_htmlID { std::move(htmlID) }
{
}

rt::Ref<PGMethod> PGMethod::method(
    rt::Ref<NSString> feature, rt::Ref<NSString> name, rt::Ref<NSArray> arguments, rt::Ref<NSString> htmlID)
{
    return rt::make<PGMethod>(std::move(feature), std::move(name), std::move(arguments), std::move(htmlID));
}

rt::Id PGMethod::getArgumentAtIndex(size_t index) const
{
    if (index >= m_arguments->count())
        m_askedPastEnd = true;
    return m_arguments->objectAtIndexOrNil(index);
}

RT_IMPLEMENT(PGMethod)
{
    cls.method<&PGMethod::arguments>("arguments");
    cls.method<&PGMethod::htmlID>("htmlID");
    cls.method<&PGMethod::getArgumentAtIndex>("getArgumentAtIndex:");
}
