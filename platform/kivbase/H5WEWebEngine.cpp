#include "platform/kivbase/H5WEWebEngine.h"

#include "platform/base/NSDictionary.h"

void H5WEWebEngine::evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion)
{
    // An engine that cannot run script answers with an error rather than silence.
    if (completion)
        completion(nullptr, NSError::error("H5WEWebEngine", -1));
}

namespace {
void setDelegateOf(H5WEWebEngine* self, rt::Object* delegate) { self->setDelegate(rt::Id(delegate)); }
rt::Id delegateOf(H5WEWebEngine* self) { return self->delegate(); }
rt::Ref<NSString> titleOf(H5WEWebEngine* self) { return self->title(); }
rt::Ref<NSString> pageurlOf(H5WEWebEngine* self) { return self->pageurl(); }
void closeOf(H5WEWebEngine* self) { self->close(); }
void loadRequestOf(H5WEWebEngine* self, NSURL* url) { self->loadRequest(rt::Ref<NSURL>(url)); }
} // namespace

RT_IMPLEMENT(H5WEWebEngine)
{
    rt::addFunction<&setDelegateOf>(cls.cls(), "setDelegate:");
    rt::addFunction<&delegateOf>(cls.cls(), "delegate");
    rt::addFunction<&titleOf>(cls.cls(), "title");
    rt::addFunction<&pageurlOf>(cls.cls(), "pageurl");
    rt::addFunction<&closeOf>(cls.cls(), "close");
    rt::addFunction<&loadRequestOf>(cls.cls(), "loadRequest:");
}
