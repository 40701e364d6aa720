// Bar appearances: what a navigation bar that was given one draws instead of its own bar tint and
// title attributes (background colour, shadow colour, title attributes) and how it shows its bar
// button items (title attributes for the normal state of plain, done and back buttons).
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"

enum UIBarButtonItemAppearanceStyle : long {
    UIBarButtonItemAppearanceStylePlain = 0,
    UIBarButtonItemAppearanceStyleDone = 1,
};

// One state of a bar button appearance.
class UIBarButtonItemStateAppearance final : public rt::Object {
    RT_CLASS(UIBarButtonItemStateAppearance, rt::Object)
public:
    UIBarButtonItemStateAppearance() = default;
    // Never nothing: an empty dictionary unless set.
    rt::Ref<NSDictionary> titleTextAttributes() const;
    void setTitleTextAttributes(rt::Ref<NSDictionary> attributes)
    {
        m_titleTextAttributes = std::move(attributes);
    }

private:
    rt::Ref<NSDictionary> m_titleTextAttributes;
};

class UIBarButtonItemAppearance final : public rt::Object {
    RT_CLASS(UIBarButtonItemAppearance, rt::Object)
public:
    UIBarButtonItemAppearance();
    static rt::Ref<UIBarButtonItemAppearance> initWithStyle(long style);

    const rt::Ref<UIBarButtonItemStateAppearance>& normal() const { return m_normal; }
    const rt::Ref<UIBarButtonItemStateAppearance>& highlighted() const { return m_highlighted; }
    const rt::Ref<UIBarButtonItemStateAppearance>& disabled() const { return m_disabled; }

private:
    rt::Ref<UIBarButtonItemStateAppearance> m_normal;
    rt::Ref<UIBarButtonItemStateAppearance> m_highlighted;
    rt::Ref<UIBarButtonItemStateAppearance> m_disabled;
};

class UINavigationBarAppearance final : public rt::Object {
    RT_CLASS(UINavigationBarAppearance, rt::Object)
public:
    UINavigationBarAppearance();

    // An opaque background: the system background colour (white) and a thin grey shadow.
    void configureWithOpaqueBackground();
    // A clear background and no shadow.
    void configureWithTransparentBackground();
    void configureWithDefaultBackground() { configureWithOpaqueBackground(); }

    const rt::Ref<UIColor>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(rt::Ref<UIColor> color) { m_backgroundColor = std::move(color); }
    // The line under the bar; nothing or clear draws none.
    const rt::Ref<UIColor>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(rt::Ref<UIColor> color) { m_shadowColor = std::move(color); }
    // Never nothing: an empty dictionary unless set.
    rt::Ref<NSDictionary> titleTextAttributes() const;
    void setTitleTextAttributes(rt::Ref<NSDictionary> attributes)
    {
        m_titleTextAttributes = std::move(attributes);
    }
    const rt::Ref<UIBarButtonItemAppearance>& buttonAppearance() const { return m_buttonAppearance; }
    void setButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance);
    const rt::Ref<UIBarButtonItemAppearance>& doneButtonAppearance() const { return m_doneButtonAppearance; }
    void setDoneButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance);
    const rt::Ref<UIBarButtonItemAppearance>& backButtonAppearance() const { return m_backButtonAppearance; }
    void setBackButtonAppearance(rt::Ref<UIBarButtonItemAppearance> appearance);

private:
    rt::Ref<UIColor> m_backgroundColor;
    rt::Ref<UIColor> m_shadowColor;
    rt::Ref<NSDictionary> m_titleTextAttributes;
    rt::Ref<UIBarButtonItemAppearance> m_buttonAppearance;
    rt::Ref<UIBarButtonItemAppearance> m_doneButtonAppearance;
    rt::Ref<UIBarButtonItemAppearance> m_backButtonAppearance;
};
