// What lists share for reusing views: classes registered per reuse identifier, and the views
// that went off screen waiting, per identifier, to be handed out again.
#pragma once

#include "platform/runtime/Class.h"
#include "platform/uikit/UIView.h"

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
