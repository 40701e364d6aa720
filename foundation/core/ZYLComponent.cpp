#include "foundation/core/ZYLComponent.h"

#include "foundation/core/JZKivModel.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/uikit/UIView.h"

namespace zyl {

namespace {

// The watch map's key for a property: "%@_watchList" or "%@_watchOption" with the name.
rt::Ref<NSString> watchKey(const rt::Object* name, std::string_view suffix)
{
    std::string text;
    if (auto* string = dynamic_cast<const NSString*>(name))
        text = string->utf8();
    else
        text = name ? name->describe() : std::string("(null)");
    return nsstr(text + std::string(suffix));
}

constexpr std::string_view kWatchListSuffix = "_watchList";
constexpr std::string_view kWatchOptionSuffix = "_watchOption";

} // namespace

RT_IMPLEMENT(ZYLComponent)
{
    using C = ZYLComponent;
    cls.method<&C::scriptInit>("__$$init")
        .method<&C::created>("created")
        .method<&C::NVBeforeLoad>("NVBeforeLoad")
        .method<&C::NVLoad>("NVLoad")
        .method<&C::NVLoaded>("NVLoaded")
        .method<&C::onViewLayout>("onViewLayout")
        .method<&C::NVLayouted>("NVLayouted")
        .method<&C::NVBeforeUnload>("NVBeforeUnload")
        .method<&C::NVUnloaded>("NVUnloaded")
        .method<&C::unmounted>("unmounted")
        .method<&C::NVMeasure>("NVMeasure:")
        .method<&C::NVUpdateStyles>("NVUpdateStyles:")
        .method<rt::overload<void(rt::Ref<NSString>)>(&C::emit)>("__$$emit:")
        .method<rt::overload<void(rt::Ref<NSString>, rt::Ref<NSDictionary>)>(&C::emit)>("__$$emit::")
        .method<rt::overload<void(rt::Ref<NSString>)>(&C::fireEvent)>("fireEvent:")
        .method<rt::overload<void(rt::Ref<NSString>, rt::Ref<NSDictionary>)>(&WXComponent::fireEvent)>(
            "fireEvent::")
        .method<&C::forceUpdate>("forceUpdate")
        .method<rt::overload<void(rt::Ref<NSString>, rt::Ref<rt::Block>)>(&C::watch)>("__$$watch::")
        .method<rt::overload<void(rt::Ref<NSString>, rt::Ref<rt::Block>, rt::Ref<NSDictionary>)>(&C::watch)>(
            "__$$watch:::")
        .method<&C::callWatch>("__callWatch::")
        .method<&C::el>("__$$el")
        .method<&C::watchMap>("__watchMap");
}

RT_IMPLEMENT(ZYLContainer) { }

rt::Ref<UIView> ZYLComponent::NVLoad()
{
    return rt::make<UIView>();
}

void ZYLComponent::NVLoaded()
{
    onViewLayout();
}

CGSize ZYLComponent::NVMeasure(CGSize)
{
    return {};
}

void ZYLComponent::onCreateComponentWithRef(rt::Ref<NSString>, rt::Ref<NSString>, rt::Ref<NSDictionary>,
    rt::Ref<NSDictionary>, rt::Ref<NSArray>, rt::Ref<WXSDKInstance>)
{
    scriptInit();
    created();
}

void ZYLComponent::viewWillLoad()
{
    JZKivComponent::viewWillLoad();
    NVBeforeLoad();
}

rt::Ref<UIView> ZYLComponent::loadView()
{
    return NVLoad();
}

void ZYLComponent::viewDidLoad()
{
    JZKivComponent::viewDidLoad();
    auto current = attributes();
    if (current && current->count() > 0) {
        jzZYL_modelSetWithDictionary(this, current.get());
        callWatch(current, true);
    }
    NVLoaded();
}

void ZYLComponent::layoutDidFinish()
{
    NVLayouted();
}

void ZYLComponent::viewWillUnload()
{
    JZKivComponent::viewWillUnload();
    NVBeforeUnload();
}

void ZYLComponent::viewDidUnload()
{
    NVUnloaded();
}

void ZYLComponent::updateAttributes(rt::Ref<NSDictionary> attributes)
{
    jzZYL_modelSetWithDictionary(this, attributes.get());
    callWatch(attributes, false);
}

void ZYLComponent::updateStyles(rt::Ref<NSDictionary> styles)
{
    NVUpdateStyles(std::move(styles));
}

rt::Ref<rt::Block> ZYLComponent::measureBlock()
{
    return rt::Block::make(
        [self = rt::Ref<ZYLComponent>(this)](CGSize constrained) { return self->NVMeasure(constrained); });
}

void ZYLComponent::emit(rt::Ref<NSString> eventName)
{
    emit(std::move(eventName), nullptr);
}

void ZYLComponent::emit(rt::Ref<NSString> eventName, rt::Ref<NSDictionary> params)
{
    fireEvent(std::move(eventName), std::move(params));
}

void ZYLComponent::fireEvent(rt::Ref<NSString> eventName)
{
    fireEvent(std::move(eventName), nullptr);
}

rt::Ref<NSMutableDictionary> ZYLComponent::watchMap()
{
    if (!m_watchMap)
        m_watchMap = NSMutableDictionary::dictionary();
    return m_watchMap;
}

void ZYLComponent::watch(rt::Ref<NSString> name, rt::Ref<rt::Block> watcher)
{
    watch(std::move(name), std::move(watcher), nullptr);
}

void ZYLComponent::watch(rt::Ref<NSString> name, rt::Ref<rt::Block> watcher, rt::Ref<NSDictionary> options)
{
    auto map = watchMap();
    auto listKey = watchKey(name.get(), kWatchListSuffix);
    auto stored = rt::dynamicCast<NSArray>(map->objectForKey(listKey.get()));
    auto list = stored ? stored->mutableCopy() : NSMutableArray::array();
    if (watcher)
        list->addObject(std::move(watcher));
    map->setObject(list, listKey);
    if (options)
        map->setObject(options->copy(), watchKey(name.get(), kWatchOptionSuffix));
}

void ZYLComponent::callWatch(rt::Ref<NSDictionary> attributes, bool immediateOnly)
{
    if (!attributes)
        return;
    auto map = watchMap();
    for (const auto& [key, value] : attributes->entries()) {
        if (immediateOnly) {
            auto options = rt::dynamicCast<NSDictionary>(
                map->objectForKey(watchKey(key.get(), kWatchOptionSuffix).get()));
            if (!options || !JZKivConvert::convertBOOL(options->objectForKey("immediate")))
                continue;
        }
        auto list = rt::dynamicCast<NSArray>(map->objectForKey(watchKey(key.get(), kWatchListSuffix).get()));
        if (!list)
            continue;
        // The list as it stands: a watcher that registers another does not run the new one now.
        std::vector<rt::Ref<rt::Block>> watchers;
        for (size_t i = 0; i < list->count(); ++i)
            if (auto block = rt::dynamicCast<rt::Block>(list->objectAtIndex(i)))
                watchers.push_back(block);
        auto* name = dynamic_cast<const NSString*>(key.get());
        for (const auto& watcher : watchers) {
            rt::Id current = name ? jzZYL_getPropertyValue(this, name->utf8()) : nullptr;
            watcher->call<void>(value, current ? current : rt::Id(nsstr("")));
        }
    }
}

void ZYLComponent::dealloc()
{
    unmounted();
    JZKivComponent::dealloc();
}

} // namespace zyl
