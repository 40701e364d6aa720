// The window plug-in's child views: windows, groups, created views and other plug-ins' native
// views hosted inside a window, found and listed by the ids pages gave them.
#include "platform/base/NSNumber.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreFeature.h"
#include "platform/runtime/Message.h"
#include "shell/PGUI.h"

#include <string>

namespace {
using namespace pgui;

// Hosts `child` in `window` under `key`, laying the window out again when that placed it.
void hostChild(QNDCoreAppFrame& window, const rt::Ref<UIView>& child, const rt::Ref<NSString>& key)
{
    window.appendNView(child, key);
    if (child->superview())
        window.setNeedsLayout();
}

struct ProvidedView {
    rt::Ref<UIView> view;
    rt::Ref<PGPlugin> provider;
};

// The native view `viewID` of plug-in `feature`. Plug-ins are made per window and a page's views
// live in the instance of the page that made them, so each window's instance is asked, the newest
// window first, until one answers; when no window has made one yet, the application's instance.
ProvidedView providedView(QNDCoreAppContext& app, std::string_view feature, const rt::Ref<NSString>& viewID)
{
    rt::SEL byID = rt::sel("__getNativeViewById:");
    auto ask = [&](const rt::Ref<PGPlugin>& provider) -> ProvidedView {
        if (!provider || !rt::respondsTo(provider, byID))
            return {};
        auto view = rt::dynamicCast<UIView>(rt::send<rt::Id>(provider, byID, rt::Id(viewID)));
        return view ? ProvidedView { view, provider } : ProvidedView {};
    };
    auto frames = app.appWindow()->registeredFrames();
    bool anyInstance = false;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if ((*frame)->isClosing() || !(*frame)->hasPlugin(feature))
            continue;
        anyInstance = true;
        if (auto found = ask((*frame)->pluginForFeature(feature)); found.view)
            return found;
    }
    return anyInstance ? ProvidedView {} : ask(app.feature()->getPluginObjFromName(feature));
}
} // namespace

void PGUI::JSWindow_append(NSArray* A)
{
    auto app = appContext();
    if (!app || !A || A->count() < 2)
        return;
    auto P = parameters(A);
    auto kind = textAt(P.get(), 0);
    auto childID = textAt(P.get(), 1);
    auto windowID = textAt(A, 0);
    if (kind && kind->utf8() == "WebviewGroup") {
        if (childID && windowID)
            app->appWindow()->appendWebviewGroup(childID->utf8(), windowID->utf8());
        return;
    }
    auto window = lookup(windowID.get());
    if (!window || !childID)
        return;
    rt::Ref<UIView> child = m_pWindowAppendView
        ? rt::dynamicCast<UIView>(m_pWindowAppendView->objectForKey(childID.get()))
        : nullptr;
    if (!child)
        child = lookup(childID.get());
    // A window or view holding the window, or the window itself, cannot go inside it: each would
    // hold the other and neither could ever leave.
    if (!child || window->isDescendantOfView(child.get()))
        return;
    if (child->superview()) {
        auto frame = rt::dynamicCast<QNDCoreAppFrame>(child);
        if (!frame || frame->parent())
            return;
        app->appWindow()->removeFrameFromParent(frame);
    }
    hostChild(*window, child, childID);
}

void PGUI::JSWindow_remove(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    auto childID = textAt(parameters(A).get(), 0);
    if (window && childID && window->removedNViewById(childID->utf8()))
        window->layoutApplyOptions();
}

void PGUI::JSWindow_removeNativeView(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    auto childID = textAt(parameters(A).get(), 1);
    if (window && childID && window->removedNViewById(childID->utf8()))
        window->layoutApplyOptions();
}

void PGUI::JSWindow_removeFromParent(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    auto parentID = window ? window->parent() : nullptr;
    if (auto parent = lookup(parentID.get()))
        parent->removedNView(window);
}

void PGUI::JSWindow_appendNativeView(NSArray* A)
{
    auto app = appContext();
    if (!app || !A || A->count() < 2)
        return;
    auto P = parameters(A);
    auto feature = textAt(P.get(), 0);
    auto viewID = textAt(P.get(), 1);
    if (!viewID)
        return;
    ProvidedView found { app->appWindow()->getNativeViewById(viewID->utf8()), nullptr };
    if (!found.view && feature)
        found = providedView(*app, feature->utf8(), viewID);
    auto window = lookup(entry(A, 0).get());
    if (!found.view || !window || window->isDescendantOfView(found.view.get()))
        return;
    if (found.view->superview())
        found.view->removeFromSuperview();
    hostChild(*window, found.view, viewID);
    // The window's hooks reach the plug-in that drives the view, wherever its page is.
    if (found.provider)
        window->setNViewProvider(found.view, found.provider);
}

void PGUI::JSWindow_updateSubNViews(NSArray* A)
{
    auto descriptions = arrayAt(parameters(A).get(), 0);
    auto window = descriptions ? lookup(entry(A, 0).get()) : nullptr;
    if (window)
        window->updateSubNViews(descriptions);
}

rt::Ref<NSData> PGUI::JSWindow_findViewById(NSArray* A)
{
    if (!A || A->count() < 2)
        return nullptr;
    rt::Id viewID = entry(parameters(A).get(), 0);
    if (!viewID)
        return nullptr;
    // A created view, else a window; the answer holds what the view has of the three values.
    rt::Ref<NSString> identity, uuid;
    rt::Ref<NSDictionary> options;
    auto created = m_pWindowAppendView
        ? rt::dynamicCast<QNDNView>(m_pWindowAppendView->objectForKey(viewID.get()))
        : nullptr;
    if (created) {
        identity = created->identity();
        uuid = created->viewUUID();
        options = created->options();
    } else if (auto frame = lookup(viewID.get())) {
        identity = frame->frameID();
        uuid = frame->viewUUID();
        options = frame->options();
    } else {
        return nullptr;
    }
    auto answer = NSMutableDictionary::dictionary();
    if (identity)
        answer->setObject(identity, nsstr("identity"));
    if (uuid)
        answer->setObject(uuid, nsstr("uuid"));
    if (options)
        answer->setObject(options, nsstr("option"));
    return resultWithJSON(answer.get());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getSubNViews(NSArray* A)
{
    auto window = lookup(entry(A, 0).get());
    auto list = NSMutableArray::array();
    if (window) {
        // The children list belongs to the main thread.
        QNDCore::syncRunInMainThread([&] {
            for (auto& view : window->allSubNViews()) {
                if (auto native = rt::dynamicCast<QNDNView>(view))
                    list->addObject(descriptor(native->viewUUID().get(), native->viewName().get(), nullptr));
            }
        });
    }
    return resultWithArray(list.get());
}
