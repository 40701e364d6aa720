// The advertising identifier the application offers the engine: the identifier's text when the
// user allows tracking, the empty text otherwise. From system version 14 on, the first call while
// the user has not decided asks them and answers the empty text at once.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class JZAdSupport final : public rt::Object {
    RT_CLASS(JZAdSupport, rt::Object)
public:
    static rt::Ref<NSString> getIdfaIndentify();
};
