#include "platform/kivbase/PGMethod.h"

rt::Ref<PGMethod> PGMethod::method(
    rt::Ref<NSString> feature, rt::Ref<NSString> name, rt::Ref<NSArray> arguments, rt::Ref<NSString> htmlID)
{
    auto made = rt::make<PGMethod>();
    made->m_feature = std::move(feature);
    made->m_name = std::move(name);
    if (arguments)
        made->m_arguments = std::move(arguments);
    made->m_htmlID = std::move(htmlID);
    return made;
}

rt::Id PGMethod::getArgumentAtIndex(size_t index) const
{
    return m_arguments->objectAtIndexOrNil(index);
}

RT_IMPLEMENT(PGMethod)
{
    cls.method<&PGMethod::arguments>("arguments");
    cls.method<&PGMethod::htmlID>("htmlID");
    cls.method<&PGMethod::getArgumentAtIndex>("getArgumentAtIndex:");
}
