// The bare engine function the bridge benchmarks stand beside: it takes a text and answers it, with
// nothing of ours on the way.
#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace bench {

inline JSValueRef bareEcho(JSContextRef context, JSObjectRef, JSObjectRef, size_t argumentCount,
    const JSValueRef arguments[], JSValueRef*)
{
    if (!argumentCount)
        return JSValueMakeUndefined(context);
    JSStringRef text = JSValueToStringCopy(context, arguments[0], nullptr);
    JSValueRef result = JSValueMakeString(context, text);
    JSStringRelease(text);
    return result;
}

} // namespace bench
