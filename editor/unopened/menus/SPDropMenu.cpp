#include "editor/unopened/menus/SPDropMenu.h"

#include "platform/base/NSNumber.h"

namespace {

constexpr const char* kSPDropMenuAutoDismissKey = "SPDropMainMenu_autoDismiss";
constexpr const char* kSPDropMenuBackgroundColorKey = "SPDropMainMenu_backgroundColor";
constexpr const char* kSPDropMenuDirectionKey = "SPDropMainMenu_direction";

struct SPDropMenuState final {
    rt::Ref<SPDropMainMenu> current;
    rt::Ref<NSMutableDictionary> settings;
};

// Main thread only, like every menu.
SPDropMenuState& spDropMenuState()
{
    static SPDropMenuState state;
    return state;
}

} // namespace

rt::Ref<NSMutableDictionary> SPDropMenu::SPDrapMainMenuPropertys()
{
    auto& state = spDropMenuState();
    if (!state.settings)
        state.settings = NSMutableDictionary::dictionary();
    return state.settings;
}

void SPDropMenu::setAutoDismiss(bool autoDismiss)
{
    SPDrapMainMenuPropertys()->setObject(NSNumber::numberWithBool(autoDismiss), kSPDropMenuAutoDismissKey);
    if (auto menu = currentMenu())
        menu->setAutoDismiss(autoDismiss);
}

void SPDropMenu::setBackgroundColor(const rt::Ref<UIColor>& color)
{
    // Nil forgets the stored colour, so later menus keep their own black.
    SPDrapMainMenuPropertys()->setValue(color, nsstr(kSPDropMenuBackgroundColorKey));
    if (auto menu = currentMenu())
        menu->setContainerViewbackgroundColor(color);
}

void SPDropMenu::setDirection(uint64_t direction)
{
    SPDrapMainMenuPropertys()->setObject(
        NSNumber::numberWithUnsignedLongLong(direction), kSPDropMenuDirectionKey);
}

bool SPDropMenu::isOnShow()
{
    return static_cast<bool>(spDropMenuState().current);
}

rt::Ref<SPDropMainMenu> SPDropMenu::currentMenu()
{
    return spDropMenuState().current;
}

rt::Ref<SPDropMainMenu> SPDropMenu::SPDropMainMenuWithItems(const rt::Ref<NSArray>& items)
{
    auto menu = rt::make<SPDropMainMenu>();
    menu->setDisplayMaxNum(0);
    auto settings = SPDrapMainMenuPropertys();
    if (auto flag = rt::dynamicCast<NSNumber>(settings->objectForKey(kSPDropMenuAutoDismissKey)))
        menu->setAutoDismiss(flag->boolValue());
    if (auto color = rt::dynamicCast<UIColor>(settings->objectForKey(kSPDropMenuBackgroundColorKey)))
        menu->setContainerViewbackgroundColor(color);
    if (auto direction = rt::dynamicCast<NSNumber>(settings->objectForKey(kSPDropMenuDirectionKey)))
        menu->setDirection(direction->unsignedLongLongValue());
    if (items) {
        for (size_t index = 0; index < items->count(); ++index)
            menu->addItem(items->objectAtIndex(index));
    }
    return menu;
}

void SPDropMenu::showInView(const rt::Ref<UIView>& view, const rt::Ref<NSArray>& items)
{
    dismissWithAnimated(false);
    auto menu = SPDropMainMenuWithItems(items);
    spDropMenuState().current = menu;
    menu->showInView(view);
}

void SPDropMenu::showFromPoint(CGPoint point, const rt::Ref<NSArray>& items)
{
    dismissWithAnimated(false);
    auto menu = SPDropMainMenuWithItems(items);
    spDropMenuState().current = menu;
    menu->showFromPoint(point);
}

void SPDropMenu::dismissWithAnimated(bool animated)
{
    // Taken out of the slot first: closing may reach back here through a row's handler.
    auto menu = std::move(spDropMenuState().current);
    spDropMenuState().current = nullptr;
    if (menu)
        menu->dismissWithAnimated(animated);
}

void SPDropMenu::resetForTests()
{
    spDropMenuState() = {};
}

RT_IMPLEMENT(SPDropMenu)
{
    cls.classMethod<&SPDropMenu::setAutoDismiss>("setAutoDismiss:");
    cls.classMethod<&SPDropMenu::setBackgroundColor>("setBackgroundColor:");
    cls.classMethod<&SPDropMenu::setDirection>("setDirection:");
    cls.classMethod<&SPDropMenu::isOnShow>("isOnShow");
    cls.classMethod<&SPDropMenu::showInView>("showInView:items:");
    cls.classMethod<&SPDropMenu::showFromPoint>("showFromPoint:items:");
    cls.classMethod<&SPDropMenu::dismiss>("dismiss");
    cls.classMethod<&SPDropMenu::dismissWithAnimated>("dismissWithAnimated:");
    cls.classMethod<&SPDropMenu::SPDrapMainMenuPropertys>("SPDrapMainMenuPropertys");
    cls.classMethod<&SPDropMenu::SPDropMainMenuWithItems>("SPDropMainMenuWithItems:");
}
