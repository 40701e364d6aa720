// The user agent the engine's pages carry: the process's web-view agent, which an application's
// custom agent replaces (QNDCoreAppContext setCustumUserArgent:check:).
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class PTUserAgentUtil final : public rt::Object {
    RT_CLASS(PTUserAgentUtil, rt::Object)
public:
    static rt::Ref<NSString> currentUserAgent();
};
