#include "platform/kivbase/PTUserAgentUtil.h"

#include "platform/uikit/web/UIWebView.h"

rt::Ref<NSString> PTUserAgentUtil::currentUserAgent()
{
    return nsstr(UIWebView::userAgent());
}

RT_IMPLEMENT(PTUserAgentUtil)
{
    cls.classMethod<&PTUserAgentUtil::currentUserAgent>("currentUserAgent");
}
