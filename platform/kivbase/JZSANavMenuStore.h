// The application window's menu model: a title, a badge flag and items (title, icon file, checked
// mark, and the image shown for a checked item without an icon).
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <vector>

class JZSANavMenuItem final : public rt::Object {
    RT_CLASS(JZSANavMenuItem, rt::Object)
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // A file path, the empty text for none.
    const std::string& iconPath() const { return m_iconPath; }
    void setIconPath(std::string path) { m_iconPath = std::move(path); }
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked) { m_checked = checked; }
    // The name of a bundled image shown in place of an icon, the empty text for none.
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }

private:
    std::string m_title;
    std::string m_iconPath;
    bool m_checked { false };
    std::string m_imageName;
};

class JZSANavMenuStore final : public rt::Object {
    RT_CLASS(JZSANavMenuStore, rt::Object)
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    bool badge() const { return m_badge; }
    void setBadge(bool badge) { m_badge = badge; }
    const std::vector<rt::Ref<JZSANavMenuItem>>& items() const { return m_items; }
    void addItem(rt::Ref<JZSANavMenuItem> item) { m_items.push_back(std::move(item)); }

private:
    std::string m_title;
    bool m_badge { false };
    std::vector<rt::Ref<JZSANavMenuItem>> m_items;
};
