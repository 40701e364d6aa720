// A web engine that runs no page, for the UI driver tests, which read the driver's answers off the
// answer observer rather than a page. QNDUIDriverPlugin_test.cpp implements it; a test starts the
// engine with it by its name, "SilentEngine".
#pragma once

#include "platform/kivbase/H5WEWebEngine.h"

class SilentEngine final : public H5WEWebEngine {
    RT_CLASS(SilentEngine, H5WEWebEngine)
public:
    void loadRequest(rt::Ref<NSURL>) override { }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }
};
