// The base of objects that take part in the application's event chain: application delegates and
// view controllers.
#pragma once

#include "platform/runtime/Declare.h"

class UIResponder : public rt::Object {
    RT_CLASS(UIResponder, rt::Object)
public:
    UIResponder() = default;
};
