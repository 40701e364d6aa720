#include "platform/uikit/UIReuseQueue.h"

#include "platform/runtime/Exception.h"

#include <algorithm>

void UIReuseQueue::registerClass(const std::string& identifier, rt::Class* cls)
{
    if (cls)
        m_classes[identifier] = cls;
    else
        m_classes.erase(identifier);
}

rt::Class* UIReuseQueue::registeredClass(const std::string& identifier) const
{
    auto found = m_classes.find(identifier);
    return found == m_classes.end() ? nullptr : found->second;
}

void UIReuseQueue::enqueue(const std::string& identifier, rt::Ref<UIView> view)
{
    m_waiting[identifier].push_back(std::move(view));
}

rt::Ref<UIView> UIReuseQueue::take(const std::string& identifier)
{
    auto found = m_waiting.find(identifier);
    if (found == m_waiting.end() || found->second.empty())
        return nullptr;
    rt::Ref<UIView> view = std::move(found->second.back());
    found->second.pop_back();
    return view;
}

size_t UIReuseQueue::waiting(const std::string& identifier) const
{
    auto found = m_waiting.find(identifier);
    return found == m_waiting.end() ? 0 : found->second.size();
}

void UIReuseQueueRaiseUnregistered(const char* kind, const std::string& identifier)
{
    throw rt::Exception(rt::kInternalInconsistencyException,
        std::string("could not dequeue a view of kind: ") + kind + " with identifier " + identifier
            + " - must register a nib or a class for the identifier or connect a prototype cell in a "
              "storyboard");
}

namespace {

std::vector<long> sortedUnique(std::vector<long> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

} // namespace

bool UIListUpdate::empty() const
{
    return deletes.empty() && inserts.empty() && reloads.empty() && deletedSections.empty()
        && insertedSections.empty() && reloadedSections.empty();
}

void UIListUpdate::resolve(const std::vector<long>& before, const std::vector<long>& after,
    const char* rowWord, const char* viewName)
{
    auto fail
        = [](const std::string& reason) { throw rt::Exception(rt::kInternalInconsistencyException, reason); };
    std::string rows = std::string(rowWord) + "s";
    deletedSections = sortedUnique(deletedSections);
    insertedSections = sortedUnique(insertedSections);
    reloadedSections = sortedUnique(reloadedSections);
    long oldCount = long(before.size());
    long newCount = long(after.size());
    for (long section : deletedSections) {
        if (section < 0 || section >= oldCount)
            fail("attempt to delete section " + std::to_string(section) + ", but there are only "
                + std::to_string(oldCount) + " sections before the update");
    }
    for (long section : insertedSections) {
        if (section < 0 || section >= newCount)
            fail("attempt to insert section " + std::to_string(section) + " but there are only "
                + std::to_string(newCount) + " sections after the update");
    }
    long expected = oldCount - long(deletedSections.size()) + long(insertedSections.size());
    if (newCount != expected)
        fail("Invalid update: invalid number of sections.  The number of sections contained in the "
            + std::string(viewName) + " after the update (" + std::to_string(newCount)
            + ") must be equal to the number of sections contained in the " + viewName
            + " before the update (" + std::to_string(oldCount)
            + "), plus or minus the number of sections inserted or deleted ("
            + std::to_string(insertedSections.size()) + " inserted, " + std::to_string(deletedSections.size())
            + " deleted).");
    m_deletedRows.assign(size_t(oldCount), {});
    m_insertedRows.assign(size_t(newCount), {});
    for (Key key : deletes) {
        if (key.first < 0 || key.first >= oldCount || key.second < 0
            || key.second >= before[size_t(key.first)])
            fail("attempt to delete " + std::string(rowWord) + " " + std::to_string(key.second)
                + " from section " + std::to_string(key.first) + " which only contains "
                + std::to_string(key.first >= 0 && key.first < oldCount ? before[size_t(key.first)] : 0) + " "
                + rows + " before the update");
        m_deletedRows[size_t(key.first)].push_back(key.second);
    }
    for (Key key : reloads) {
        if (key.first < 0 || key.first >= oldCount || key.second < 0
            || key.second >= before[size_t(key.first)])
            fail("attempt to reload " + std::string(rowWord) + " " + std::to_string(key.second)
                + " from section " + std::to_string(key.first) + " which only contains "
                + std::to_string(key.first >= 0 && key.first < oldCount ? before[size_t(key.first)] : 0) + " "
                + rows + " before the update");
    }
    for (Key key : inserts) {
        if (key.first < 0 || key.first >= newCount || key.second < 0
            || key.second >= after[size_t(key.first)])
            fail("attempt to insert " + std::string(rowWord) + " " + std::to_string(key.second)
                + " into section " + std::to_string(key.first) + ", but there are only "
                + std::to_string(key.first >= 0 && key.first < newCount ? after[size_t(key.first)] : 0) + " "
                + rows + " in section " + std::to_string(key.first) + " after the update");
        m_insertedRows[size_t(key.first)].push_back(key.second);
    }
    for (auto& list : m_deletedRows)
        list = sortedUnique(list);
    for (auto& list : m_insertedRows)
        list = sortedUnique(list);
    for (long old = 0; old < oldCount; ++old) {
        long now = sectionAfter(old);
        if (now < 0 || std::binary_search(reloadedSections.begin(), reloadedSections.end(), old))
            continue;
        long wanted = before[size_t(old)] - long(m_deletedRows[size_t(old)].size())
            + long(m_insertedRows[size_t(now)].size());
        if (after[size_t(now)] != wanted)
            fail("Invalid update: invalid number of " + rows + " in section " + std::to_string(now)
                + ".  The number of " + rows + " contained in an existing section after the update ("
                + std::to_string(after[size_t(now)]) + ") must be equal to the number of " + rows
                + " contained in that section before the update (" + std::to_string(before[size_t(old)])
                + "), plus or minus the number of " + rows + " inserted or deleted from that section ("
                + std::to_string(m_insertedRows[size_t(now)].size()) + " inserted, "
                + std::to_string(m_deletedRows[size_t(old)].size())
                + " deleted) and plus or minus the number of " + rows
                + " moved into or out of that section (0 moved in, 0 moved out).");
    }
}

long UIListUpdate::sectionAfter(long old) const
{
    if (std::binary_search(deletedSections.begin(), deletedSections.end(), old))
        return -1;
    long section = old
        - long(
            std::lower_bound(deletedSections.begin(), deletedSections.end(), old) - deletedSections.begin());
    for (long inserted : insertedSections) {
        if (inserted <= section)
            ++section;
    }
    return section;
}

UIListUpdate::Key UIListUpdate::after(Key old) const
{
    long now = sectionAfter(old.first);
    if (now < 0 || old.first < 0 || size_t(old.first) >= m_deletedRows.size()
        || std::binary_search(reloadedSections.begin(), reloadedSections.end(), old.first))
        return { -1, -1 };
    const auto& deleted = m_deletedRows[size_t(old.first)];
    if (std::binary_search(deleted.begin(), deleted.end(), old.second)
        || std::find(reloads.begin(), reloads.end(), old) != reloads.end())
        return { -1, -1 };
    long row
        = old.second - long(std::lower_bound(deleted.begin(), deleted.end(), old.second) - deleted.begin());
    for (long inserted : m_insertedRows[size_t(now)]) {
        if (inserted <= row)
            ++row;
    }
    return { now, row };
}
