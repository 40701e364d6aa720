#include "shell/PGNativeObj.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5CoreTool.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PGNativeImageSliderView.h"
#include "platform/kivbase/PGNativeNavigationbar.h"
#include "platform/kivbase/PGObject.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppWindow.h"

#include <optional>

namespace {

rt::Id nobjArgument(PGMethod* method, size_t index)
{
    return method ? method->getArgumentAtIndex(index) : nullptr;
}

rt::Ref<NSString> nobjTextArgument(PGMethod* method, size_t index)
{
    return rt::dynamicCast<NSString>(nobjArgument(method, index));
}

rt::Ref<NSString> nobjTextIn(const NSDictionary* dict, const char* key)
{
    return dict ? rt::dynamicCast<NSString>(dict->objectForKey(key)) : nullptr;
}

// The view class a script's type names: an image slider, else a drawing view.
const char* nobjViewClassForType(const NSString* type)
{
    if (type && ascii::equalsIgnoringCase(type->utf8(), "ImageSlider"))
        return "PGNativeImageSliderView";
    return "PGNativeView";
}

} // namespace

PGNativeObj::~PGNativeObj()
{
    clearAnimations();
    m_bitmapObjs.clear();
}

namespace {
rt::Ref<QNDCoreAppWindow> appWindowOf(const PGPlugin& plugin)
{
    auto app = plugin.appContext();
    return app ? app->appWindow() : nullptr;
}
} // namespace

rt::Ref<NSURL> PGNativeObj::baseURL() const
{
    auto frame = JSFrameContext();
    return frame ? frame->baseURL() : nullptr;
}

std::optional<std::string> PGNativeObj::sysPath(const rt::Object* pagePath) const
{
    auto* text = dynamic_cast<const NSString*>(pagePath);
    if (!text || text->length() == 0)
        return std::nullopt;
    auto app = appContext();
    return PTPathUtil::h5Path2SysPath(text->utf8(), baseURL().get(), app.get());
}

rt::Ref<NSDictionary> PGNativeObj::pageOptions(const NSString* pageID) const
{
    return NSDictionary::dictionary({ { nsstr("_A"),
        pageID ? rt::Id(rt::Ref<NSString>(const_cast<NSString*>(pageID))) : rt::Id(NSNull::null()) } });
}

rt::Ref<NSDictionary> PGNativeObj::openerOptions(QNDCoreAppFrame* frame, const NSString* callerPage) const
{
    auto opener = frame ? frame->opener() : nullptr;
    return pageOptions(opener && opener->length() ? opener.get() : callerPage);
}

rt::Ref<PGNativeView> PGNativeObj::drawingView(PGMethod* method) const
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    if (!window || !identity)
        return nullptr;
    return rt::dynamicCast<PGNativeView>(window->getNativeViewById(identity->utf8()));
}

rt::Ref<QNDNView> PGNativeObj::createNativeView(NSString* identity, NSString* jsID, rt::Object* styles,
    rt::Object* drawList, rt::Object* type, NSDictionary* options)
{
    auto window = appWindowOf(*this);
    if (!window)
        return nullptr;
    auto styleDict = rt::Ref<NSDictionary>(dynamic_cast<NSDictionary*>(styles));
    auto typeText = rt::Ref<NSString>(dynamic_cast<NSString*>(type));
    if (typeText) {
        auto copy = styleDict ? styleDict->mutableCopy() : NSMutableDictionary::dictionary();
        auto base = baseURL();
        copy->setObject(nsstr(base ? base->absoluteString() : std::string()), g_qnd_string_baseURL);
        styleDict = copy;
    }
    // A view must be found again by its id; a page that gave none gets one.
    auto id = identity ? rt::Ref<NSString>(identity) : PGObject::genUUID("N__nativeView");
    auto view = window->createNativeViewById(
        id, jsID ? rt::Ref<NSString>(jsID) : nullptr, styleDict.get(), nobjViewClassForType(typeText.get()));
    if (!view)
        return nullptr;
    view->setJSContext(rt::Id(this));
    if (auto drawing = rt::dynamicCast<PGNativeView>(view)) {
        drawing->setContext(rt::Id(this));
        if (dynamic_cast<NSArray*>(drawList))
            draw(drawList, drawing.get(), options);
    } else if (auto slider = rt::dynamicCast<PGNativeImageSliderView>(view)) {
        slider->setContext(rt::Id(this));
    }
    return view;
}

void PGNativeObj::draw(rt::Object* list, PGNativeView* view, NSDictionary* options)
{
    auto* items = dynamic_cast<NSArray*>(list);
    if (!items || !view)
        return;
    // Copied: drawing may reach script-made objects, never this list again, but keep it stable.
    for (size_t i = 0; i < items->count(); ++i) {
        auto* item = dynamic_cast<NSDictionary*>(items->objectAtIndex(i).get());
        if (!item)
            continue;
        auto tag = nobjTextIn(item, g_qnd_string_tag);
        auto drawID = nobjTextIn(item, g_qnd_string_id);
        auto position = item->objectForKey(g_qnd_string_position);
        auto kind = tag ? tag->utf8() : std::string("img");
        if (ascii::equalsIgnoringCase(kind, "img")) {
            drawImageIn(view, item->objectForKey(g_qnd_string_src).get(), item->objectForKey("sprite").get(),
                position.get(), drawID.get());
        } else if (ascii::equalsIgnoringCase(kind, "rect")) {
            auto styles = item->objectForKey("rectStyles");
            rt::Id fill = dynamic_cast<NSDictionary*>(styles.get())
                ? styles
                : rt::Id(
                    PGPluginParamHelper::getStringValueInDict(item, g_qnd_string_color, nsstr("#FFFFFF")));
            view->drawRectFillColor(position.get(), fill.get(), drawID.get());
        } else if (ascii::equalsIgnoringCase(kind, "font") || ascii::equalsIgnoringCase(kind, "richtext")) {
            drawTextIn(view, item->objectForKey(g_qnd_string_text).get(),
                ascii::equalsIgnoringCase(kind, "richtext"), position.get(),
                item->objectForKey("textStyles").get(), drawID.get());
        } else if (ascii::equalsIgnoringCase(kind, "input")) {
            auto styles = inputStyle(item->objectForKey("inputStyles").get(), options);
            view->newInputControl(position.get(), styles.get(), drawID.get());
        }
    }
}

void PGNativeObj::drawTextIn(
    PGNativeView* view, rt::Object* text, bool rich, rt::Object* rect, rt::Object* styles, NSString* drawID)
{
    auto* given = dynamic_cast<NSDictionary*>(styles);
    auto working = given ? given->mutableCopy() : NSMutableDictionary::dictionary();
    if (auto fontSrc = nobjTextIn(working.get(), g_qnd_string_fontSrc)) {
        if (auto path = readPath(fontSrc.get())) {
            rt::Ref<NSString> family;
            if (auto known = rt::dynamicCast<NSDictionary>(QNDCore::getItemForKey(*path)))
                family = nobjTextIn(known.get(), "name");
            if (!family) {
                family = H5CoreTool::dynamicLoadFont(*path);
                if (family)
                    QNDCore::setItem(H5CoreTool::dynamicLoadFontMeta(*path), *path);
            }
            if (family)
                working->setObject(family, g_qnd_string_family);
        }
    }
    auto* words = dynamic_cast<NSString*>(text);
    view->drawText(
        words ? words : nsstr("").get(), rich, dynamic_cast<NSDictionary*>(rect), working.get(), drawID);
}

void PGNativeObj::drawImageIn(
    PGNativeView* view, rt::Object* source, rt::Object* sprite, rt::Object* rect, NSString* drawID)
{
    rt::Id resolved;
    if (auto* path = dynamic_cast<NSString*>(source)) {
        if (auto file = readPath(path))
            resolved = nsstr(*file);
    } else if (auto* named = dynamic_cast<NSDictionary*>(source)) {
        auto id = nobjTextIn(named, "__id__");
        if (auto bitmap = id ? bitmapWithId(id.get()) : nullptr)
            resolved = bitmap->imgObj();
    }
    view->drawImage(resolved.get(), sprite, rect, drawID);
}

rt::Ref<NSDictionary> PGNativeObj::inputStyle(rt::Object* styles, const NSDictionary* options) const
{
    auto* given = dynamic_cast<NSDictionary*>(styles);
    auto copy = given ? given->mutableCopy() : NSMutableDictionary::dictionary();
    if (auto page = nobjTextIn(options, "_A"))
        copy->setObject(page, "wid");
    return copy;
}

void PGNativeObj::View(PGMethod* method)
{
    createNativeView(nobjTextArgument(method, 1).get(), nobjTextArgument(method, 0).get(),
        nobjArgument(method, 2).get(), nobjArgument(method, 3).get(), nobjArgument(method, 4).get(),
        pageOptions(method->htmlID().get()).get());
}

void PGNativeObj::Navigationbar(PGMethod* method)
{
    auto frameID = nobjTextArgument(method, 3);
    auto window = appWindowOf(*this);
    if (!frameID || !window)
        return;
    auto identity = nobjTextArgument(method, 1);
    auto styles = rt::dynamicCast<NSDictionary>(nobjArgument(method, 2));
    if (identity) {
        if (auto bar = rt::dynamicCast<PGNativeNavigationbar>(window->getNativeViewById(identity->utf8()))) {
            bar->setOptions(PGNativeNavigationbar::stylesWithDefaults(styles.get()).get());
            if (auto* parent = bar->superview().get())
                parent->setNeedsLayout();
            return;
        }
    }
    auto id = identity ? identity : PGObject::genUUID("N__nativeView");
    auto bar
        = rt::dynamicCast<PGNativeNavigationbar>(window->createNativeViewById(id, nobjTextArgument(method, 0),
            PGNativeNavigationbar::stylesWithDefaults(styles.get()).get(), "PGNativeNavigationbar"));
    if (!bar)
        return;
    bar->setJSContext(rt::Id(this));
    bar->setContext(rt::Id(this));
    auto frame = window->getFrameByID(frameID->utf8());
    if (auto tags = styles ? rt::dynamicCast<NSArray>(styles->objectForKey("tags")) : nullptr)
        draw(tags.get(), bar.get(), openerOptions(frame.get(), method->htmlID().get()).get());
    if (frame) {
        frame->appendNView(bar, id);
        frame->layoutNView(bar);
    }
}

void PGNativeObj::crateSubNViews(PGMethod* method)
{
    auto window = appWindowOf(*this);
    if (!window || !method)
        return;
    auto frame = window->getFrameByID(method->htmlID() ? method->htmlID()->utf8() : std::string());
    auto options = openerOptions(frame.get(), method->htmlID().get());
    auto arguments = method->arguments();
    for (size_t i = 0; arguments && i < arguments->count(); ++i) {
        auto* item = dynamic_cast<NSDictionary*>(arguments->objectAtIndex(i).get());
        if (!item)
            continue;
        auto identity = nobjTextIn(item, g_qnd_string_uuid);
        if (!identity)
            identity = PGObject::genUUID("N__nativeView");
        auto view = createNativeView(identity.get(), nobjTextIn(item, g_qnd_string_id).get(),
            item->objectForKey(g_qnd_string_styles).get(), item->objectForKey("tags").get(),
            item->objectForKey(g_qnd_string_type).get(), options.get());
        if (!view)
            continue;
        if (auto drawing = rt::dynamicCast<PGNativeView>(view))
            drawing->addFeatureMask(2);
        if (frame)
            frame->appendNView(view, identity);
    }
}

void PGNativeObj::updateSubNViews(PGMethod* method)
{
    auto window = appWindowOf(*this);
    if (!window || !method)
        return;
    auto options = pageOptions(method->htmlID().get());
    auto arguments = method->arguments();
    for (size_t i = 0; arguments && i < arguments->count(); ++i) {
        auto* item = dynamic_cast<NSDictionary*>(arguments->objectAtIndex(i).get());
        auto jsID = nobjTextIn(item, g_qnd_string_id);
        auto view = jsID ? window->getNativeViewByJSId(jsID->utf8()) : nullptr;
        if (!view)
            continue;
        setNativeViewStyle(view.get(), item->objectForKey(g_qnd_string_styles).get());
        if (auto drawing = rt::dynamicCast<PGNativeView>(view))
            draw(item->objectForKey("tags").get(), drawing.get(), options.get());
    }
}

void PGNativeObj::show(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    if (window && identity)
        window->showNView(window->getNativeViewById(identity->utf8()));
}

void PGNativeObj::hide(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    if (window && identity)
        window->hiddenNView(window->getNativeViewById(identity->utf8()));
}

void PGNativeObj::view_close(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    if (!window || !identity)
        return;
    auto view = window->getNativeViewById(identity->utf8());
    if (!view)
        return;
    // A frame's child leaves its frame too, or the frame would lay out a closed view.
    if (auto parent = view->parent()) {
        if (auto frame = window->getFrameByID(parent->utf8()))
            frame->removedNView(view);
    }
    window->closeNView(view);
}

void PGNativeObj::setStyle(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    if (!window || !identity)
        return;
    if (auto view = window->getNativeViewById(identity->utf8()))
        setNativeViewStyle(view.get(), nobjArgument(method, 2).get());
}

// Synchronous methods run on the page's calling thread, but a view's place in the tree, its hidden
// flag and its controls are the main thread's: they are read there.
rt::Ref<NSData> PGNativeObj::isVisible(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    auto view = window && identity ? window->getNativeViewById(identity->utf8()) : nullptr;
    if (!view)
        return resultWithNull();
    return resultWithBool(QNDCore::readOnMainThread([&] { return view->superview() && !view->isHidden(); }));
}

rt::Ref<NSData> PGNativeObj::getViewById(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto jsID = nobjTextArgument(method, 0);
    auto view = window && jsID ? window->getNativeViewByJSId(jsID->utf8()) : nullptr;
    if (!view)
        return resultWithNull();
    auto text = [](rt::Ref<NSString> given) { return given ? rt::Id(given) : rt::Id(nsstr("")); };
    auto options = view->options();
    // The window model keeps the page's script id as the view's uuid and the native id as its
    // identity; pages read them back as "id" and "uuid".
    const char* type = rt::dynamicCast<PGNativeImageSliderView>(view) ? "ImageSlider"
        : rt::dynamicCast<PGNativeNavigationbar>(view)                ? "Navigationbar"
                                                                      : "View";
    auto copy = NSDictionary::dictionary({ { nsstr("id"), text(view->viewUUID()) },
        { nsstr("uuid"), text(view->identity()) }, { nsstr("type"), nsstr(type) },
        { nsstr("styles"), options ? rt::Id(options) : rt::Id(NSDictionary::dictionary({})) } });
    return resultWithJSON(copy.get());
}

void PGNativeObj::view_reset(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->resetDraw();
}

void PGNativeObj::view_restore(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->restore();
}

void PGNativeObj::drawScriptText(PGMethod* method, bool rich)
{
    auto view = drawingView(method);
    if (!view)
        return;
    // The script's styles name its page, so a font it loads is found against that page.
    rt::Id styles = nobjArgument(method, 4);
    if (auto given = rt::dynamicCast<NSDictionary>(styles)) {
        auto copy = given->mutableCopy();
        if (method->htmlID())
            copy->setObject(method->htmlID(), "wid");
        styles = copy;
    }
    drawTextIn(view.get(), nobjArgument(method, 2).get(), rich, nobjArgument(method, 3).get(), styles.get(),
        nobjTextArgument(method, 5).get());
}

void PGNativeObj::drawText(PGMethod* method)
{
    drawScriptText(method, false);
}

void PGNativeObj::drawRichText(PGMethod* method)
{
    drawScriptText(method, true);
}

void PGNativeObj::view_drawRect(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->drawRectFillColor(
            nobjArgument(method, 3).get(), nobjArgument(method, 2).get(), nobjTextArgument(method, 4).get());
}

void PGNativeObj::drawInput(PGMethod* method)
{
    auto view = drawingView(method);
    if (!view)
        return;
    auto styles = inputStyle(nobjArgument(method, 3).get(), pageOptions(method->htmlID().get()).get());
    view->newInputControl(nobjArgument(method, 2).get(), styles.get(), nobjTextArgument(method, 4).get());
}

void PGNativeObj::drawBitmap(PGMethod* method)
{
    if (auto view = drawingView(method))
        drawImageIn(view.get(), nobjArgument(method, 2).get(), nobjArgument(method, 3).get(),
            nobjArgument(method, 4).get(), nobjTextArgument(method, 5).get());
}

void PGNativeObj::view_draw(PGMethod* method)
{
    if (auto view = drawingView(method))
        draw(nobjArgument(method, 2).get(), view.get(), pageOptions(method->htmlID().get()).get());
}

void PGNativeObj::view_clearRect(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->clearRect(nobjArgument(method, 2).get(), nobjTextArgument(method, 3).get());
}

rt::Ref<NSData> PGNativeObj::getInputFocusById(PGMethod* method)
{
    auto view = drawingView(method);
    auto id = nobjTextArgument(method, 2);
    return resultWithBool(QNDCore::readOnMainThread([&] {
        auto control = view && id ? rt::dynamicCast<PGNVInputControl>(view->getDrawByID(id.get())) : nullptr;
        return control && control->isFocus();
    }));
}

void PGNativeObj::setInputFocusById(PGMethod* method)
{
    auto view = drawingView(method);
    auto id = nobjTextArgument(method, 2);
    auto focus = rt::dynamicCast<NSNumber>(nobjArgument(method, 3));
    // Only numbers (booleans among them) count: a page's "false" text is not a focus order.
    if (!view || !id || !focus)
        return;
    if (auto control = rt::dynamicCast<PGNVInputControl>(view->getDrawByID(id.get())))
        control->setFocus(focus->doubleValue() != 0);
}

rt::Ref<NSData> PGNativeObj::getInputValueById(PGMethod* method)
{
    auto view = drawingView(method);
    auto id = nobjTextArgument(method, 2);
    auto text = QNDCore::readOnMainThread([&]() -> std::optional<rt::Ref<NSString>> {
        auto control = view && id
            ? rt::dynamicCast<PGNVInputControl>(view->contentView()->getDrawByID(id.get()))
            : nullptr;
        if (!control)
            return std::nullopt;
        return control->slaveView()->textString();
    });
    return text ? resultWithString(text->get()) : resultWithNull();
}

void PGNativeObj::sliderImages(PGMethod* method, bool append)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    auto images = rt::dynamicCast<NSArray>(nobjArgument(method, 2));
    if (!window || !identity || !images)
        return;
    if (auto slider = rt::dynamicCast<PGNativeImageSliderView>(window->getNativeViewById(identity->utf8())))
        slider->setContentImages(images, baseURL(), append);
}

void PGNativeObj::setImages(PGMethod* method)
{
    sliderImages(method, false);
}

void PGNativeObj::addImages(PGMethod* method)
{
    sliderImages(method, true);
}

rt::Ref<NSData> PGNativeObj::currentImageIndex(PGMethod* method)
{
    auto window = appWindowOf(*this);
    auto identity = nobjTextArgument(method, 1);
    auto slider = window && identity
        ? rt::dynamicCast<PGNativeImageSliderView>(window->getNativeViewById(identity->utf8()))
        : nullptr;
    return slider ? resultWithInt(slider->currentImageIndex()) : resultWithNull();
}

void PGNativeObj::listen(PGMethod* method, bool replace)
{
    auto name = nobjTextArgument(method, 2);
    auto callback = nobjTextArgument(method, 3);
    std::string call = replace ? "NativeObj.setEventListener" : "NativeObj.addEventListener";
    auto* arguments = method->arguments().get();
    if (answerLeftOutArgument(call, arguments, 3, -1))
        return;
    if (!callback) {
        answerBadArgument(call, arguments, nullptr, -1, "the callback id is missing or not a text");
        return;
    }
    if (!nobjTextArgument(method, 1) || !name) {
        answerBadArgument(call, arguments, callback, -1,
            std::string(!nobjTextArgument(method, 1) ? "the native id" : "the event")
                + " is missing or not a text");
        return;
    }
    auto view = drawingView(method);
    if (!view)
        return;
    if (replace)
        view->setEvent(name.get(), callback.get(), method->htmlID().get());
    else
        view->addEvent(name.get(), callback.get(), method->htmlID().get());
}

void PGNativeObj::addEventListener(PGMethod* method)
{
    listen(method, false);
}

void PGNativeObj::setEventListener(PGMethod* method)
{
    listen(method, true);
}

void PGNativeObj::interceptTouchEvent(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->interceptTouchEvent(PGPluginParamHelper::getBoolValue(nobjArgument(method, 2).get(), true));
}

void PGNativeObj::setTouchEventRect(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->setTouchEventRect(nobjArgument(method, 2).get());
}

void PGNativeObj::updateFromHtml(PGMethod* method)
{
    if (auto view = drawingView(method))
        view->updateFromHtml(nobjArgument(method, 2).get());
}

rt::Ref<QNDNView> PGNativeObj::getNativeViewById(NSString* identity)
{
    auto window = appWindowOf(*this);
    return window && identity ? window->getNativeViewById(identity->utf8()) : nullptr;
}

rt::Ref<QNDNView> PGNativeObj::getNativeViewByJSId(NSString* jsID)
{
    auto window = appWindowOf(*this);
    return window && jsID ? window->getNativeViewByJSId(jsID->utf8()) : nullptr;
}

void PGNativeObj::setNativeViewStyle(QNDNView* view, rt::Object* style)
{
    if (!view)
        return;
    if (auto* dict = dynamic_cast<NSDictionary*>(style)) {
        if (dynamic_cast<PGNativeNavigationbar*>(view))
            view->setOptions(PGNativeNavigationbar::stylesWithDefaults(dict).get());
        else
            view->setOptions(dict);
    }
    auto window = appWindowOf(*this);
    if (!window)
        return;
    rt::Ref<QNDNView> held(view);
    if (view->belongTo() == QNDCoreBelongToFrame) {
        auto parent = view->parent();
        if (auto frame = parent ? window->getFrameByID(parent->utf8()) : nullptr)
            frame->layoutNView(held);
    } else if (view->belongTo() == QNDCoreBelongToWindowNView) {
        window->layoutNView(held);
    }
}

void PGNativeObj::drag_view(UIView* view, long action)
{
    auto* drawing = dynamic_cast<PGNativeView*>(view);
    auto window = appWindowOf(*this);
    if (!drawing || !window)
        return;
    rt::Ref<QNDNView> held(drawing);
    if (action == 2)
        window->showNView(held);
    else if (action == 3)
        window->hiddenNView(held);
    else if (action == 4)
        window->closeNView(held);
}

void PGNativeObj::toSucessCallbackInWebview(
    NSString* callbackId, NSString* pageID, NSDictionary* json, bool keep)
{
    auto window = appWindowOf(*this);
    if (!callbackId || !window)
        return;
    auto frame = pageID ? window->getFrameByID(pageID->utf8()) : nullptr;
    if (!frame)
        frame = JSFrameContext();
    if (!frame)
        return;
    toSucessCallback(rt::Ref<NSString>(callbackId), frame.get(), rt::Ref<NSDictionary>(json),
        keep ? KeepCallback::Yes : KeepCallback::No);
}

rt::Ref<NSString> PGNativeObj::errorMsgWithCode(long long code)
{
    switch (code) {
    case kNotDataURL:
        return JZLocalizable::devLocalizedStringForKey(nsstr("Not 'DataUrl' data"));
    case kUnsupportedImage:
        return JZLocalizable::devLocalizedStringForKey(nsstr("Unsupported image data"));
    case kNoImageData:
        return JZLocalizable::devLocalizedStringForKey(nsstr("No image data"));
    case kConversionFailed:
        return JZLocalizable::devLocalizedStringForKey(nsstr("Image data conversion failed"));
    case kBitmapNotFound:
        return JZLocalizable::devLocalizedStringForKey(nsstr("The specified bitmap object was not found"));
    default:
        return PGPlugin::errorMsgWithCode(code);
    }
}

RT_IMPLEMENT(PGNativeObj)
{
    cls.method<&PGNativeObj::View>("View:");
    cls.method<&PGNativeObj::Navigationbar>("Navigationbar:");
    cls.method<&PGNativeObj::crateSubNViews>("crateSubNViews:");
    cls.method<&PGNativeObj::updateSubNViews>("updateSubNViews:");
    cls.method<&PGNativeObj::show>("show:");
    cls.method<&PGNativeObj::hide>("hide:");
    cls.method<&PGNativeObj::view_close>("view_close:");
    cls.method<&PGNativeObj::setStyle>("setStyle:");
    cls.method<&PGNativeObj::isVisible>("isVisible:");
    cls.method<&PGNativeObj::getViewById>("getViewById:");
    cls.method<&PGNativeObj::view_reset>("view_reset:");
    cls.method<&PGNativeObj::view_restore>("view_restore:");
    cls.method<&PGNativeObj::drawText>("drawText:");
    cls.method<&PGNativeObj::drawRichText>("drawRichText:");
    cls.method<&PGNativeObj::view_drawRect>("view_drawRect:");
    cls.method<&PGNativeObj::drawInput>("drawInput:");
    cls.method<&PGNativeObj::drawBitmap>("drawBitmap:");
    cls.method<&PGNativeObj::view_draw>("view_draw:");
    cls.method<&PGNativeObj::view_clearRect>("view_clearRect:");
    cls.method<&PGNativeObj::getInputFocusById>("getInputFocusById:");
    cls.method<&PGNativeObj::setInputFocusById>("setInputFocusById:");
    cls.method<&PGNativeObj::getInputValueById>("getInputValueById:");
    cls.method<&PGNativeObj::setImages>("setImages:");
    cls.method<&PGNativeObj::addImages>("addImages:");
    cls.method<&PGNativeObj::currentImageIndex>("currentImageIndex:");
    cls.method<&PGNativeObj::addEventListener>("addEventListener:");
    cls.method<&PGNativeObj::setEventListener>("setEventListener:");
    cls.method<&PGNativeObj::interceptTouchEvent>("interceptTouchEvent:");
    cls.method<&PGNativeObj::setTouchEventRect>("setTouchEventRect:");
    cls.method<&PGNativeObj::updateFromHtml>("updateFromHtml:");
    cls.method<&PGNativeObj::Bitmap>("Bitmap:");
    cls.method<&PGNativeObj::bitmapRecycle>("bitmapRecycle:");
    cls.method<&PGNativeObj::clear>("clear:");
    cls.method<&PGNativeObj::load>("load:");
    cls.method<&PGNativeObj::loadBase64Data>("loadBase64Data:");
    cls.method<&PGNativeObj::save>("save:");
    cls.method<&PGNativeObj::toBase64Data>("toBase64Data:");
    cls.method<&PGNativeObj::captureWebview>("captureWebview:");
    cls.method<&PGNativeObj::getItems>("getItems:");
    cls.method<&PGNativeObj::getBitmapById>("getBitmapById:");
    cls.method<&PGNativeObj::startAnimation>("startAnimation:");
    cls.method<&PGNativeObj::clearAnimation>("clearAnimation:");
    cls.method<&PGNativeObj::view_animate>("view_animate:");
    cls.method<&PGNativeObj::getNativeViewById>("__getNativeViewById:");
    cls.method<&PGNativeObj::getNativeViewByJSId>("__getNativeViewByJSId:");
    cls.method<&PGNativeObj::setNativeViewStyle>("__setNativeView:style:");
    cls.method<&PGNativeObj::drag_view>("drag_view:doAction:");
    cls.method<&PGNativeObj::toSucessCallbackInWebview>("toSucessCallback:inWebview:withJSON:keepCallback:");
}
