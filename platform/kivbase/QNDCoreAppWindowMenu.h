// The application window's bar and menu, as category methods of the window manager
// (QNDCoreAppWindow): a bar across the top (the status bar's height plus 44 points, hidden until
// shown) with the menu's title, a "Menu" button and a badge dot, and the menu itself, a list of
// its items under the bar's right end over a transparent cover.
//
// Showing a menu opens its list at once. The bar's menu button tells the click block and opens the
// list again; a tapped item closes the list and tells the done block its index; a tap on the cover
// closes the list. Every close of the list tells the dismiss block. While the bar is shown the
// window's content (its stack) starts below it.
#pragma once

#include "platform/kivbase/JZSANavMenuStore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppWindow.h"

#include <functional>

class QNDCoreAppWindowMenu final {
public:
    static void showMenu(QNDCoreAppWindow& window, rt::Ref<JZSANavMenuStore> menu,
        std::function<void()> click, std::function<void(long)> done, std::function<void()> dismiss);
    // Closes the list (telling the dismiss block) and forgets the menu.
    static void dismissMenu(QNDCoreAppWindow& window);
    // The menu shown, nothing when none.
    static rt::Ref<JZSANavMenuStore> shownMenu(const QNDCoreAppWindow& window);
    // Whether the list of items is open.
    static bool isMenuOpen(const QNDCoreAppWindow& window);

    static bool isBarHidden(const QNDCoreAppWindow& window);
    static void setBarVisble(QNDCoreAppWindow& window, bool visible);
    // Where the bar is (or would be when shown), in the window's coordinates.
    static CGRect getBarRect(const QNDCoreAppWindow& window);
};
