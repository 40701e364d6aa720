// A weex module for the end-to-end weex video page, registered as "e2eViews": it tells the page
// where an element's view is on screen and taps it, as a person would, so that the page can check
// its own layout and hear the events a tap raises.
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIView.h"

#include <cmath>

namespace {

class WXE2EViewsModule final : public rt::Object {
    RT_CLASS(WXE2EViewsModule, rt::Object)
public:
    rt::Id weexInstance() const { return m_instance.lock(); }
    void setWeexInstance(rt::Id instance) { m_instance = instance; }

    // {ref} → {x, y, width, height} in window points and {ownWidth, ownHeight} of its own bounds
    // (rounded; they differ for a turned view), "window": whether it is in one, "index": its place
    // among its superview's subviews; nothing for an element without a view.
    rt::Id frame(rt::Id argument, rt::Ref<rt::Block>)
    {
        auto view = viewOf(argument);
        if (!view)
            return nullptr;
        CGRect rect = view->convertRectToView(view->bounds(), nullptr);
        long index = -1;
        if (auto parent = view->superview()) {
            auto siblings = parent->subviews();
            for (size_t i = 0; i < siblings.size(); ++i)
                if (siblings[i].get() == view.get())
                    index = static_cast<long>(i);
        }
        auto number = [](double value) { return NSNumber::numberWithDouble(std::round(value)); };
        return NSDictionary::dictionary({
            { nsstr("x"), number(rect.origin.x) },
            { nsstr("y"), number(rect.origin.y) },
            { nsstr("width"), number(rect.size.width) },
            { nsstr("height"), number(rect.size.height) },
            { nsstr("ownWidth"), number(view->bounds().size.width) },
            { nsstr("ownHeight"), number(view->bounds().size.height) },
            { nsstr("window"), NSNumber::numberWithBool(static_cast<bool>(view->window())) },
            { nsstr("index"), NSNumber::numberWithLongLong(index) },
        });
    }

    // {ref} → one finger taps the middle of the element's view; answers once the tap is over
    // (true), or false for an element without a view.
    void tap(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        auto view = viewOf(argument);
        if (!view || !view->window()) {
            callback->call<void>(rt::Id(NSNumber::numberWithBool(false)), false);
            return;
        }
        CGRect rect = view->convertRectToView(view->bounds(), nullptr);
        UIKitDriverCall call;
        call.arguments = NSDictionary::dictionary({ { nsstr("point"),
            NSArray::array({ NSNumber::numberWithDouble(rect.origin.x + rect.size.width / 2),
                NSNumber::numberWithDouble(rect.origin.y + rect.size.height / 2) }) } });
        call.reply = [callback](UIKitDriverCall::Answer answer) {
            callback->call<void>(rt::Id(NSNumber::numberWithBool(answer.ok())), false);
        };
        uikitdriver::tapAtAction(call);
    }

private:
    rt::Ref<UIView> viewOf(const rt::Id& argument) const
    {
        auto instance = rt::dynamicCast<WXSDKInstance>(m_instance.lock());
        auto options = rt::dynamicCast<NSDictionary>(argument);
        auto ref = options ? rt::dynamicCast<NSString>(options->objectForKey("ref")) : nullptr;
        if (!instance || !ref)
            return nullptr;
        auto component = instance->componentManager()->componentForRef(ref->utf8());
        return component && component->isViewLoaded() ? component->view() : nullptr;
    }

    rt::Weak<rt::Object> m_instance;
};

const bool g_viewsRegistered = (WXSDKEngine::registerModule("e2eViews", "WXE2EViewsModule"), true);

} // namespace

RT_IMPLEMENT(WXE2EViewsModule)
{
    cls.method<&WXE2EViewsModule::weexInstance>("weexInstance");
    cls.method<&WXE2EViewsModule::setWeexInstance>("setWeexInstance:");
    cls.method<&WXE2EViewsModule::frame>("frame::");
    cls.method<&WXE2EViewsModule::tap>("tap::");
    WXSDKEngine::exportMethod(cls.cls(), "frame::", true);
    WXSDKEngine::exportMethod(cls.cls(), "tap::", false);
}
