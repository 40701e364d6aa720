// What lists share for reusing views: classes registered per reuse identifier, and the views
// that went off screen waiting, per identifier, to be handed out again.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <algorithm>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class UIReuseQueue final {
public:
    // A class of nothing forgets the identifier.
    void registerClass(const std::string& identifier, rt::Class* cls);
    rt::Class* registeredClass(const std::string& identifier) const;
    void enqueue(const std::string& identifier, rt::Ref<UIView> view);
    // A waiting view of the identifier, or nothing.
    rt::Ref<UIView> take(const std::string& identifier);
    size_t waiting(const std::string& identifier) const;
    // Makes a fresh instance of the registered class with its initialiser (`initializer` answers
    // the object); nothing without a registration.
    template <class Init> rt::Ref<UIView> make(const std::string& identifier, Init initializer) const
    {
        rt::Class* cls = registeredClass(identifier);
        if (!cls)
            return nullptr;
        rt::Id object = cls->alloc();
        if (!object)
            return nullptr;
        return rt::dynamicCast<UIView>(initializer(object));
    }

private:
    std::unordered_map<std::string, rt::Class*> m_classes;
    std::unordered_map<std::string, std::vector<rt::Ref<UIView>>> m_waiting;
};

// The platform's message when a list must dequeue an identifier nobody registered.
[[noreturn]] void UIReuseQueueRaiseUnregistered(const char* kind, const std::string& identifier);

// The arithmetic of updates that lists share: rows (or items) and sections deleted, inserted and
// reloaded together, checked against the counts before and after, and where each old row goes.
// Deletions count in the old numbering, insertions in the new one, as on the platform.
class UIListUpdate final {
public:
    using Key = std::pair<long, long>;
    std::vector<Key> deletes, inserts, reloads;
    std::vector<long> deletedSections, insertedSections, reloadedSections;

    bool empty() const;
    // Raises NSInternalInconsistencyException, with the platform's messages in the list's words
    // ("row"/"table view", "item"/"collection view"), when the counts do not add up or a
    // position is out of range; else prepares sectionAfter and after.
    void resolve(const std::vector<long>& before, const std::vector<long>& after, const char* rowWord,
        const char* viewName);
    // Where an old section goes; -1 when it was deleted.
    long sectionAfter(long old) const;
    // Where an old row goes; {-1, -1} when it was deleted or reloaded (itself or its section).
    Key after(Key old) const;

private:
    std::vector<std::vector<long>> m_deletedRows;
    std::vector<std::vector<long>> m_insertedRows;
};

// Small pieces both lists use: positions as (section, row) keys, their index paths, and the views
// on screen kept in key order.
namespace uilist {

using Key = std::pair<long, long>;
template <class V> using Visible = std::vector<std::pair<Key, rt::Ref<V>>>;

inline rt::Ref<NSIndexPath> pathOf(Key key)
{
    return NSIndexPath::indexPathForRow(key.second, key.first);
}
inline Key keyOf(const NSIndexPath* path)
{
    return path ? Key { path->section(), path->row() } : Key { -1, -1 };
}
inline Key keyOf(const rt::Ref<NSIndexPath>& path)
{
    return keyOf(path.get());
}
inline bool answers(const rt::Id& object, rt::SEL selector)
{
    return object && rt::respondsTo(object, selector);
}
template <class T> rt::Ref<NSArray> arrayOf(const std::vector<T>& items)
{
    return rt::make<NSArray>(std::vector<rt::Id>(items.begin(), items.end()));
}

template <class V> rt::Ref<V> viewAt(const Visible<V>& visible, Key key)
{
    for (const auto& [k, view] : visible) {
        if (k == key)
            return view;
    }
    return nullptr;
}
template <class V> rt::Ref<NSIndexPath> pathOfView(const Visible<V>& visible, const V* view)
{
    for (const auto& [k, each] : visible) {
        if (each.get() == view)
            return pathOf(k);
    }
    return nullptr;
}
template <class V> std::vector<rt::Ref<V>> views(const Visible<V>& visible)
{
    std::vector<rt::Ref<V>> list;
    for (const auto& entry : visible)
        list.push_back(entry.second);
    return list;
}
template <class V> rt::Ref<NSArray> paths(const Visible<V>& visible)
{
    std::vector<rt::Ref<NSIndexPath>> list;
    for (const auto& entry : visible)
        list.push_back(pathOf(entry.first));
    return arrayOf(list);
}
// After an update: the views of rows that stay move to their new keys, the others go to
// `recycle(oldKey, view)`; selected keys follow their rows.
template <class V, class Recycle>
void follow(const UIListUpdate& update, Visible<V>& visible, std::vector<Key>& selected, Recycle recycle)
{
    Visible<V> moved;
    for (auto& [key, view] : visible) {
        Key to = update.after(key);
        if (to.first < 0)
            recycle(key, view);
        else
            moved.push_back({ to, view });
    }
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    visible = std::move(moved);
    std::vector<Key> kept;
    for (Key key : selected) {
        Key to = update.after(key);
        if (to.first >= 0)
            kept.push_back(to);
    }
    selected = std::move(kept);
}

} // namespace uilist
