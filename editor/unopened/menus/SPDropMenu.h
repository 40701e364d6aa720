// The drop-down menu's class-level front: it keeps one current menu (each show replaces it,
// closing the previous one at once) and three settings for the menus it makes, under
// "SPDropMainMenu_autoDismiss", "SPDropMainMenu_backgroundColor" and "SPDropMainMenu_direction".
// Its menus are tall enough for every row. A menu that closes itself (a row or an outside tap)
// stays the current one, so isOnShow answers YES until the next show or dismiss here. Main thread
// only.
#pragma once

#include "editor/unopened/menus/SPDropMainMenu.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class SPDropMenu final : public rt::Object {
    RT_CLASS(SPDropMenu, rt::Object)
public:
    // Stores the flag and gives it to the current menu.
    static void setAutoDismiss(bool autoDismiss);
    // Stores the colour and repaints the current menu's bubble with it.
    static void setBackgroundColor(const rt::Ref<UIColor>& color);
    // Stores the direction for later menus only.
    static void setDirection(uint64_t direction);
    static bool isOnShow();
    static rt::Ref<SPDropMainMenu> currentMenu();

    static void showInView(const rt::Ref<UIView>& view, const rt::Ref<NSArray>& items);
    static void showFromPoint(CGPoint point, const rt::Ref<NSArray>& items);
    static void dismiss() { dismissWithAnimated(true); }
    // Closes the current menu and lets it go; nothing without one.
    static void dismissWithAnimated(bool animated);

    // The settings dictionary, made on first use.
    static rt::Ref<NSMutableDictionary> SPDrapMainMenuPropertys();
    // A menu for every row, with the stored settings, filled with `items` in order.
    static rt::Ref<SPDropMainMenu> SPDropMainMenuWithItems(const rt::Ref<NSArray>& items);

    // Forgets the current menu (without closing it) and the settings: for tests.
    static void resetForTests();
};
