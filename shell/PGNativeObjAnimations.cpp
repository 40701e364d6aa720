// The view animations of the drawing-view plug-in.
#include "platform/kivbase/PGObject.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "shell/PGNativeObj.h"

rt::Ref<QNDNView> PGNativeObj::genViewWithJSON(rt::Object* description)
{
    auto* json = dynamic_cast<NSDictionary*>(description);
    auto window = appContext() ? appContext()->appWindow() : nullptr;
    if (!json || !window)
        return nullptr;
    if (auto viewId = rt::dynamicCast<NSString>(json->objectForKey("viewId"))) {
        auto view = window->getNativeViewById(viewId->utf8());
        if (!view)
            view = window->getNativeViewByJSId(viewId->utf8());
        if (view)
            return view;
    }
    auto uuid = rt::dynamicCast<NSString>(json->objectForKey("uuid"));
    auto bitmap = uuid ? bitmapWithId(uuid.get()) : nullptr;
    auto texts = rt::dynamicCast<NSDictionary>(json->objectForKey("texts"));
    rt::Id value = texts ? texts->objectForKey("value") : nullptr;
    if (!bitmap && PGPluginParamHelper::isEmptyString(value.get()))
        return nullptr;
    auto view = rt::dynamicCast<PGNativeView>(createNativeView(
        PGObject::genUUID("N__nativeView").get(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!view)
        return nullptr;
    view->drawImage(bitmap ? bitmap->imgObj().get() : nullptr, nullptr, nullptr, nullptr);
    if (auto* words = dynamic_cast<NSString*>(value.get()); words && words->length() > 0) {
        view->drawText(words, false, rt::dynamicCast<NSDictionary>(texts->objectForKey("textRect")).get(),
            rt::dynamicCast<NSDictionary>(texts->objectForKey("textStyles")).get(), nullptr);
    }
    return view;
}

void PGNativeObj::startAnimation(PGMethod* method)
{
    if (answerLeftOutArgument("NativeObj.startAnimation", method->arguments().get(), 3, -1))
        return;
    if (!rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(1))) {
        answerBadArgument("NativeObj.startAnimation", method->arguments().get(),
            method->getArgumentAtIndex(3), -1, "the first view is missing or not an object");
        return;
    }
    auto first = genViewWithJSON(method->getArgumentAtIndex(1).get());
    auto window = appContext() ? appContext()->appWindow() : nullptr;
    if (!first || !window)
        return;
    auto options = PGNVAnimationOptions::optionsWithJSON(method->getArgumentAtIndex(0).get());
    rt::Ref<QNDNView> second;
    if (options->type == 0 || options->type == 1) {
        second = genViewWithJSON(method->getArgumentAtIndex(2).get());
        if (!second)
            options->type = options->type == 0 ? 2 : 3;
    }
    bool firstHidden = first->isHidden();
    bool firstInSuperview = first->superview() != nullptr;
    bool secondHidden = second && second->isHidden();
    bool secondInSuperview = second && second->superview() != nullptr;
    if (second && second->superview() && !first->superview())
        window->showNView(first, second);
    else
        window->showNView(first);
    if (second)
        window->showNView(second);
    auto callback = rt::dynamicCast<NSString>(method->getArgumentAtIndex(3));
    rt::Weak<PGNativeObj> weak(rt::Ref<PGNativeObj>(this));
    auto animation
        = PGNVAnimation::beginAnimationView(second, first, options, [weak, callback](PGNVAnimation*) {
              if (auto self = weak.lock())
                  self->toSucessCallbackWithInt(callback, 0);
          });
    m_NVAnimations.push_back(animation);
    animation->bottomViewHidden = firstHidden;
    animation->bottomViewInSuperview = firstInSuperview;
    if (second) {
        animation->topViewHidden = secondHidden;
        animation->topViewInSuperview = secondInSuperview;
    }
}

void PGNativeObj::clearAnimations()
{
    auto animations = std::move(m_NVAnimations);
    m_NVAnimations.clear();
    for (auto& animation : animations)
        animation->clearAnimation();
}

void PGNativeObj::clearAnimation(PGMethod*)
{
    clearAnimations();
}

void PGNativeObj::view_animate(PGMethod* method)
{
    if (answerLeftOutArgument("NativeObj.view_animate", method->arguments().get(), 3, -1))
        return;
    if (!rt::dynamicCast<NSString>(method->getArgumentAtIndex(1))) {
        answerBadArgument("NativeObj.view_animate", method->arguments().get(), method->getArgumentAtIndex(3),
            -1, "the native id is missing or not a text");
        return;
    }
    auto view = drawingView(method);
    if (!view)
        return;
    auto callback = rt::dynamicCast<NSString>(method->getArgumentAtIndex(3));
    rt::Weak<PGNativeObj> weak(rt::Ref<PGNativeObj>(this));
    view->animationWithOptins(
        rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(2)).get(), [weak, callback] {
            if (auto self = weak.lock())
                self->toSucessCallbackWithInt(callback, 0);
        });
}
