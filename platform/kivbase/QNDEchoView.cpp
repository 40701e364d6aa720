#include "platform/kivbase/QNDEchoView.h"

#include "platform/base/NSNumber.h"
#include "platform/kivbase/PGPlugin.h"

void QNDEchoView::echo(rt::Object* value)
{
    auto plugin = rt::dynamicCast<PGPlugin>(JSContext());
    if (!plugin)
        return;
    auto text = [](rt::Ref<NSString> given) { return given ? rt::Id(given) : rt::Id(NSNull::null()); };
    auto answer = NSDictionary::dictionary({ { nsstr("uuid"), text(viewUUID()) },
        { nsstr("identity"), text(identity()) }, { nsstr("name"), text(viewName()) },
        { nsstr("value"), value ? rt::Id(value) : rt::Id(NSNull::null()) } });
    plugin->toSucessCallback(jsCallbackId(), answer, KeepCallback::Yes);
}

RT_IMPLEMENT(QNDEchoView)
{
    cls.method<&QNDEchoView::echo>("echo:");
}
