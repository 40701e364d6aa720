// The window plug-in's creation, groups and lookups: NWindow, createGroup, setSelectIndex and the
// synchronous lookups that name windows to scripts by their descriptors.
#include "platform/base/JSONText.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "shell/PGUI.h"

#include <string>

namespace {
using namespace pgui;

// The window descriptor's JSON text, written straight from the frame: lists of hundreds of windows
// are answered at a time. The same text as the descriptor dictionary's.
void appendDescriptor(std::string& out, const QNDCoreAppFrame& frame)
{
    out += "{\"uuid\":";
    json::appendString(out, frame.frameID()->utf16(), false);
    out += ",\"id\":";
    if (auto name = frame.viewName())
        json::appendString(out, name->utf16(), false);
    else
        out += "null";
    out += ",\"extras\":";
    auto extras = rt::dynamicCast<NSDictionary>(frame.userData());
    if (!extras || extras->count() == 0) {
        out += "{}}";
        return;
    }
    auto written
        = NSJSONSerialization::dataWithJSONObject(extras.get(), NSJSONWritingOptions::WithoutEscapingSlashes);
    out += written.ok() ? written.value() : std::string("{}");
    out += '}';
}

rt::Ref<NSData> descriptorOrNull(const rt::Ref<QNDCoreAppFrame>& frame)
{
    if (!frame)
        return PGPlugin::resultWithNull();
    std::string out;
    // Room for the usual descriptor, so that it is written without growing.
    out.reserve(128);
    out += "json:";
    appendDescriptor(out, *frame);
    return NSData::dataWithText(out);
}

// The descriptors of the frames that `keep` keeps, as array result data.
template <class Keep>
rt::Ref<NSData> descriptorList(const std::vector<rt::Ref<QNDCoreAppFrame>>& frames, Keep&& keep)
{
    std::string out = "json:[";
    bool first = true;
    for (auto& frame : frames) {
        if (!keep(*frame))
            continue;
        if (!first)
            out += ',';
        first = false;
        appendDescriptor(out, *frame);
    }
    out += ']';
    return NSData::dataWithText(out);
}

// A text as it may stand between single quotes: quotes and backslashes escaped.
std::string singleQuoted(const NSString* text)
{
    std::string out;
    for (char c : text ? text->utf8() : std::string()) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}
} // namespace

rt::Ref<QNDCoreAppFrame> PGUI::createWindow(NSArray* A, bool immediatelyLoad)
{
    if (!A || A->count() < 2)
        return nullptr;
    auto app = appContext();
    if (!app)
        return nullptr;
    auto P = parameters(A);
    auto url = textAt(P.get(), 0);
    auto styles = dictionaryAt(P.get(), 1);
    auto callbackId = textAt(P.get(), 2);
    auto pageURL = textAt(P.get(), 3);
    rt::Ref<NSMutableDictionary> extras;
    if (P && P->count() >= 5) {
        if (auto given = dictionaryAt(P.get(), 4)) {
            extras = given->mutableCopy();
            extras->removeObjectForKey(nsstr(g_qnd_string_id).get());
        }
    }
    auto frame = JSFrameContext();
    rt::Ref<NSString> listener = frame ? frame->frameID() : nullptr;

    auto options = H5CoreWebviewCreateOptins::createOptions();
    options->setBaseUrl(pageURL ? PTPathUtil::getUpOneLevelUrl(pageURL->utf8()) : nullptr);
    options->setUUID(textAt(A, 0));
    options->setName(nullptr);
    options->setStyels(styles);
    options->setOpenedWebviewId(listener);
    options->setImmediatelyLoad(immediatelyLoad);
    auto created = app->createWebview(url, options.get());
    if (!created)
        return nullptr;
    created->setUserData(extras);
    if (listener)
        created->callBackHash()->setValue(callbackId, listener);
    return created;
}

void PGUI::JSWindow_NWindow(NSArray* A)
{
    auto core = QNDCore::Instance();
    if (core && core->runMode() == 1)
        return;
    createWindow(A, true);
}

void PGUI::JSWindow_createGroup(NSArray* A)
{
    auto groupID = textAt(A, 0);
    auto app = appContext();
    // A group without an id could never be found or selected: nothing is made for it.
    if (!groupID || !app)
        return;
    auto P = parameters(A);
    auto subWindows = arrayAt(P.get(), 0);
    std::vector<rt::Ref<QNDCoreAppFrame>> pages;
    if (subWindows) {
        for (auto& sub : subWindows->items()) {
            if (auto page = createWindow(rt::dynamicCast<NSArray>(sub).get(), false))
                pages.push_back(page);
        }
    }
    if (auto frame = JSFrameContext())
        frame->callBackHash()->setValue(textAt(P.get(), 2), groupID);
    app->appWindow()->createWebviewGroup(dictionaryAt(P.get(), 1).get(), groupID, std::move(pages));
}

void PGUI::JSWindow_setSelectIndex(NSArray* A)
{
    auto groupID = textAt(A, 0);
    auto app = appContext();
    long long index = PGPluginParamHelper::getIntValue(entry(parameters(A).get(), 0).get(), -1);
    if (!groupID || !app || index == -1)
        return;
    if (auto group = app->appWindow()->getWebviewGroupByID(groupID->utf8()))
        group->setSelectIndex(static_cast<long>(index));
}

rt::Ref<NSData> PGUI::JSWindow_Sync_enumWindow(NSArray*)
{
    auto app = appContext();
    return descriptorList(app ? app->appWindow()->allFrames() : std::vector<rt::Ref<QNDCoreAppFrame>> {},
        [](const QNDCoreAppFrame& frame) {
            auto uuid = frame.viewUUID();
            return !uuid || !uuid->utf16().starts_with(u"HideControl");
        });
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getTopWebview(NSArray*)
{
    auto app = appContext();
    return descriptorOrNull(app ? app->appWindow()->getTopWebview() : nullptr);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getLaunchWebview(NSArray*)
{
    if (auto app = appContext()) {
        for (auto& frame : app->appWindow()->allFrames()) {
            if (frame->kind() == QNDCoreAppFrameKindWeb)
                return descriptorOrNull(frame);
        }
    }
    return resultWithNull();
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getSecondWebview(NSArray*)
{
    auto app = appContext();
    return descriptorOrNull(app ? app->secondWebview() : nullptr);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_currentWebview(NSArray* A)
{
    return descriptorOrNull(lookup(heldEntry(A, 0)));
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getSelfWindow(NSArray* A)
{
    auto frame = lookup(entry(A, 0).get());
    if (!frame)
        return nullptr;
    return NSData::dataWithText("{'uuid':'" + singleQuoted(frame->frameID().get()) + "', 'id':'"
        + singleQuoted(frame->viewName().get()) + "'}");
}

rt::Ref<NSData> PGUI::JSWindow_Sync_getDisplayWebview(NSArray*)
{
    auto app = appContext();
    if (!app)
        return resultWithNull();
    return descriptorList(app->appWindow()->getDisplayFrames(), [](const QNDCoreAppFrame&) { return true; });
}

rt::Ref<NSData> PGUI::JSWindow_Sync_findWindowByName(NSArray* A)
{
    auto app = appContext();
    auto name = A && A->count() >= 2 ? textAt(parameters(A).get(), 0) : nullptr;
    if (!app || !name)
        return resultWithNull();
    return descriptorOrNull(app->appWindow()->getFrameByName(name->utf8()));
}

rt::Ref<NSData> PGUI::JSWindow_Sync_opener(NSArray* A)
{
    auto frame = lookup(entry(A, 0).get());
    if (!frame || frame->belongTo() == QNDCoreBelongToGroup)
        return resultWithNull();
    return descriptorOrNull(lookup(frame->opener().get()));
}

rt::Ref<NSData> PGUI::JSWindow_Sync_opened(NSArray* A)
{
    auto frame = lookup(entry(A, 0).get());
    auto app = appContext();
    if (!frame || !app)
        return resultWithNull();
    return resultWithArray(app->appWindow()->getOpendFrameAllInfo(frame->frameID()).get());
}

rt::Ref<NSData> PGUI::JSWindow_Sync_parent(NSArray* A)
{
    auto frame = lookup(entry(A, 0).get());
    return descriptorOrNull(frame ? lookup(frame->parent().get()) : nullptr);
}

rt::Ref<NSData> PGUI::JSWindow_Sync_children(NSArray* A)
{
    auto out = NSMutableArray::array();
    if (auto frame = lookup(entry(A, 0).get())) {
        // Every child window: one without a name is listed without an "id". A frame's children are
        // the main thread's.
        auto children = QNDCore::readOnMainThread([&] { return frame->children(false); });
        for (auto& child : children) {
            auto described = NSMutableDictionary::dictionary();
            described->setValue(child->viewName(), nsstr(g_qnd_string_id));
            described->setObject(child->frameID(), g_qnd_string_uuid);
            auto extras = rt::dynamicCast<NSDictionary>(child->userData());
            described->setObject(
                extras ? rt::Id(extras) : rt::Id(NSDictionary::dictionary({})), g_qnd_string_extras);
            out->addObject(described);
        }
    }
    return resultWithArray(out.get());
}
