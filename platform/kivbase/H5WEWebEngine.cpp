#include "platform/kivbase/H5WEWebEngine.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSURLRequest.h"

void H5WEWebEngine::evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion)
{
    // An engine that cannot run script answers with an error rather than silence.
    if (completion)
        completion(nullptr, NSError::error("H5WEWebEngine", -1));
}

void H5WEWebEngine::loadURLRequest(NSURLRequest* request)
{
    if (request)
        loadRequest(request->URL());
}

RT_IMPLEMENT(H5WEWebEngine)
{
    cls.method<&H5WEWebEngine::setDelegate>("setDelegate:");
    cls.method<&H5WEWebEngine::delegate>("delegate");
    cls.method<&H5WEWebEngine::title>("title");
    cls.method<&H5WEWebEngine::pageurl>("pageurl");
    cls.method<&H5WEWebEngine::close>("close");
    cls.method<&H5WEWebEngine::loadRequest>("loadRequest:");
}
