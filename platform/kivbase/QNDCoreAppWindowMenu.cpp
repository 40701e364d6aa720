#include "platform/kivbase/QNDCoreAppWindowMenu.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace {

constexpr double kNavBarHeight = 44;
constexpr double kNavMenuRowHeight = 44;
constexpr double kNavMenuWidth = 180;

double navBarTotalHeight()
{
    return std::max(20.0, UIScreen::mainScreen()->safeAreaInsets().top) + kNavBarHeight;
}

class JZSANavMenuList;

// The bar; it also keeps the menu shown and its blocks.
class JZSANavBar final : public UIView {
    RT_CLASS_NAMED(JZSANavBar, "_JZSANavBar", UIView)
public:
    JZSANavBar()
    {
        setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_title->setFont(UIFont::boldSystemFontOfSize(17));
        m_title->setTextAlignment(NSTextAlignmentCenter);
        addSubview(m_title);
        m_menuButton = UIButton::buttonWithType(UIButtonTypeSystem);
        m_menuButton->setTitle("Menu", UIControlStateNormal);
        m_menuButton->addTarget(
            rt::Ref<JZSANavBar>(this), rt::sel("_menuTapped"), UIControlEventTouchUpInside);
        m_menuButton->setHidden(true);
        addSubview(m_menuButton);
        m_badge->setBackgroundColor(UIColor::redColor());
        m_badge->layer()->setCornerRadius(4);
        m_badge->setHidden(true);
        addSubview(m_badge);
    }

    void menuTapped();
    void openList();
    void closeList();

    rt::Ref<JZSANavMenuStore> menu;
    std::function<void()> click;
    std::function<void(long)> done;
    std::function<void()> dismiss;
    rt::Ref<UIView> list;

    void showStore()
    {
        m_title->setText(menu ? menu->title() : std::string());
        m_menuButton->setHidden(!menu);
        m_badge->setHidden(!menu || !menu->badge());
        setNeedsLayout();
    }

protected:
    void layoutSubviews() override
    {
        CGRect b = bounds();
        double top = b.size.height - kNavBarHeight;
        m_title->setFrame({ { 80, top }, { std::max(0.0, b.size.width - 160), kNavBarHeight } });
        m_menuButton->setFrame({ { b.size.width - 72, top }, { 64, kNavBarHeight } });
        m_badge->setFrame({ { b.size.width - 16, top + 8 }, { 8, 8 } });
    }

private:
    rt::Ref<UILabel> m_title { rt::make<UILabel>() };
    rt::Ref<UIButton> m_menuButton;
    rt::Ref<UIView> m_badge { rt::make<UIView>() };
};

// The open list: a transparent cover over the window holding the item rows.
class JZSANavMenuList final : public UIControl {
    RT_CLASS_NAMED(JZSANavMenuList, "_JZSANavMenuList", UIControl)
public:
    explicit JZSANavMenuList(JZSANavBar* bar = nullptr)
        : m_bar(bar)
    {
        setAccessibilityIdentifier("JZSANavMenu");
        addTarget(rt::Ref<JZSANavMenuList>(this), rt::sel("_coverTapped"), UIControlEventTouchUpInside);
        m_box->setBackgroundColor(UIColor::whiteColor());
        m_box->layer()->setCornerRadius(6);
        m_box->layer()->setBorderWidth(0.5);
        m_box->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
        addSubview(m_box);
        auto menu = bar ? bar->menu : nullptr;
        if (!menu)
            return;
        long index = 0;
        for (auto& item : menu->items()) {
            auto row = UIButton::buttonWithType(UIButtonTypeSystem);
            row->setTitle(item->title(), UIControlStateNormal);
            row->setTag(index++);
            row->addTarget(
                rt::Ref<JZSANavMenuList>(this), rt::sel("_rowTapped:"), UIControlEventTouchUpInside);
            if (!item->iconPath().empty() || !item->imageName().empty()) {
                auto mark = rt::make<UIImageView>();
                if (!item->iconPath().empty())
                    mark->setImage(UIImage::imageWithContentsOfFile(item->iconPath()));
                mark->setAccessibilityLabel(item->iconPath().empty() ? item->imageName() : item->iconPath());
                mark->setFrame({ { 8, 12 }, { 20, 20 } });
                row->addSubview(mark);
            }
            m_box->addSubview(row);
            m_rows.push_back(row);
        }
    }
    void coverTapped()
    {
        if (auto bar = m_bar.lock())
            bar->closeList();
    }
    void rowTapped(UIControl* row)
    {
        auto bar = m_bar.lock();
        if (!bar || !row)
            return;
        long index = row->tag();
        auto done = bar->done;
        bar->closeList();
        if (done)
            done(index);
    }

protected:
    void layoutSubviews() override
    {
        CGRect b = bounds();
        double top = navBarTotalHeight();
        double width = std::min(kNavMenuWidth, b.size.width);
        m_box->setFrame({ { b.size.width - width - 8, top },
            { width, kNavMenuRowHeight * static_cast<double>(m_rows.size()) } });
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setFrame(
                { { 0, kNavMenuRowHeight * static_cast<double>(i) }, { width, kNavMenuRowHeight } });
    }

private:
    rt::Weak<JZSANavBar> m_bar;
    rt::Ref<UIView> m_box { rt::make<UIView>() };
    std::vector<rt::Ref<UIButton>> m_rows;
};

void JZSANavBar::menuTapped()
{
    rt::Ref<JZSANavBar> self(this);
    if (click)
        click();
    if (menu && !list)
        openList();
}

void JZSANavBar::openList()
{
    auto host = superview();
    if (!host || list)
        return;
    auto made = rt::make<JZSANavMenuList>(this);
    made->setFrame(host->bounds());
    made->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    host->addSubview(made);
    list = made;
}

void JZSANavBar::closeList()
{
    if (!list)
        return;
    rt::Ref<JZSANavBar> self(this);
    list->removeFromSuperview();
    list = nullptr;
    if (auto told = dismiss)
        told();
}

RT_IMPLEMENT(JZSANavBar)
{
    cls.method<&JZSANavBar::menuTapped>("_menuTapped");
}

RT_IMPLEMENT(JZSANavMenuList)
{
    cls.method<&JZSANavMenuList::coverTapped>("_coverTapped");
    cls.method<&JZSANavMenuList::rowTapped>("_rowTapped:");
}

rt::Ref<JZSANavBar> findNavBar(const QNDCoreAppWindow& window)
{
    for (auto& sub : window.subviews()) {
        if (auto bar = rt::dynamicCast<JZSANavBar>(sub))
            return bar;
    }
    return nullptr;
}

rt::Ref<JZSANavBar> navBar(QNDCoreAppWindow& window)
{
    if (auto bar = findNavBar(window))
        return bar;
    auto bar = rt::make<JZSANavBar>();
    bar->setFrame(QNDCoreAppWindowMenu::getBarRect(window));
    bar->setHidden(true);
    window.addSubview(bar);
    return bar;
}

// The window's content starts below a shown bar.
void placeContent(QNDCoreAppWindow& window, bool barShown)
{
    CGRect b = window.bounds();
    double top = barShown ? navBarTotalHeight() : 0;
    window.contentView()->setFrame(
        { { b.origin.x, b.origin.y + top }, { b.size.width, std::max(0.0, b.size.height - top) } });
    for (auto& frame : window.allFrames()) {
        if (frame->superview() == window.contentView())
            frame->layoutInContainer(window.contentView()->bounds());
    }
}

void showMenuWithBlocks(
    QNDCoreAppWindow* window, JZSANavMenuStore* menu, rt::Block* click, rt::Block* done, rt::Block* dismiss)
{
    if (!window)
        return;
    rt::Ref<rt::Block> clickRef(click), doneRef(done), dismissRef(dismiss);
    QNDCoreAppWindowMenu::showMenu(
        *window, rt::Ref<JZSANavMenuStore>(menu),
        [clickRef] {
            if (clickRef)
                clickRef->call<void>();
        },
        [doneRef](long index) {
            if (doneRef)
                doneRef->call<void>(index);
        },
        [dismissRef] {
            if (dismissRef)
                dismissRef->call<void>();
        });
}

bool isBarHiddenOf(QNDCoreAppWindow* window)
{
    return !window || QNDCoreAppWindowMenu::isBarHidden(*window);
}

void setBarVisbleOf(QNDCoreAppWindow* window, bool visible)
{
    if (window)
        QNDCoreAppWindowMenu::setBarVisble(*window, visible);
}

CGRect getBarRectOf(QNDCoreAppWindow* window)
{
    return window ? QNDCoreAppWindowMenu::getBarRect(*window) : CGRect {};
}

void dismissMenuOf(QNDCoreAppWindow* window)
{
    if (window)
        QNDCoreAppWindowMenu::dismissMenu(*window);
}

// Registered when the engine library loads, as a category is.
[[maybe_unused]] const bool g_navMenuCategory = [] {
    auto* cls = QNDCoreAppWindow::staticClass();
    rt::addFunction<&showMenuWithBlocks>(cls, "showMenu:clickBlock:doneBlock:dismissBlock:");
    rt::addFunction<&dismissMenuOf>(cls, "dismissMenu");
    rt::addFunction<&isBarHiddenOf>(cls, "isBarHidden");
    rt::addFunction<&setBarVisbleOf>(cls, "setBarVisble:");
    rt::addFunction<&getBarRectOf>(cls, "getBarRect");
    return true;
}();

} // namespace

void QNDCoreAppWindowMenu::showMenu(QNDCoreAppWindow& window, rt::Ref<JZSANavMenuStore> menu,
    std::function<void()> click, std::function<void(long)> done, std::function<void()> dismiss)
{
    auto bar = navBar(window);
    bar->closeList();
    bar->menu = std::move(menu);
    bar->click = std::move(click);
    bar->done = std::move(done);
    bar->dismiss = std::move(dismiss);
    bar->showStore();
    window.bringSubviewToFront(bar);
    if (bar->menu)
        bar->openList();
}

void QNDCoreAppWindowMenu::dismissMenu(QNDCoreAppWindow& window)
{
    auto bar = findNavBar(window);
    if (!bar)
        return;
    bar->closeList();
    bar->menu = nullptr;
    bar->click = nullptr;
    bar->done = nullptr;
    bar->dismiss = nullptr;
    bar->showStore();
}

rt::Ref<JZSANavMenuStore> QNDCoreAppWindowMenu::shownMenu(const QNDCoreAppWindow& window)
{
    auto bar = findNavBar(window);
    return bar ? bar->menu : nullptr;
}

bool QNDCoreAppWindowMenu::isMenuOpen(const QNDCoreAppWindow& window)
{
    auto bar = findNavBar(window);
    return bar && bar->list;
}

bool QNDCoreAppWindowMenu::isBarHidden(const QNDCoreAppWindow& window)
{
    auto bar = findNavBar(window);
    return !bar || bar->isHidden();
}

void QNDCoreAppWindowMenu::setBarVisble(QNDCoreAppWindow& window, bool visible)
{
    auto bar = navBar(window);
    if (bar->isHidden() == !visible)
        return;
    bar->setFrame(getBarRect(window));
    bar->setHidden(!visible);
    window.bringSubviewToFront(bar);
    placeContent(window, visible);
}

CGRect QNDCoreAppWindowMenu::getBarRect(const QNDCoreAppWindow& window)
{
    return { {}, { window.bounds().size.width, navBarTotalHeight() } };
}
