// The user defaults: a process-wide store of property-list values by text key, kept as an XML
// property list at <home>/Library/Preferences/shellapp.plist. The file is read on first use and
// rewritten atomically after every change, so a crash loses nothing that was set; setting the
// value a key already holds is no change. Thread-safe.
#pragma once

#include "platform/runtime/Declare.h"

#include <mutex>
#include <string>
#include <string_view>

class NSArray;
class NSData;
class NSDictionary;
class NSMutableDictionary;
class NSString;

class NSUserDefaults final : public rt::Object {
    RT_CLASS(NSUserDefaults, rt::Object)
public:
    // An empty store that is kept in memory only.
    NSUserDefaults();
    // A store persisted at `path`, loaded now (an unreadable or malformed file gives an empty store).
    explicit NSUserDefaults(std::string path);

    // The store of the current home directory; made again when the home directory changed.
    static rt::Ref<NSUserDefaults> standardUserDefaults();
    // Forgets the standard store, so the next use reads the file again (for tests and restarts).
    static void resetStandardUserDefaults();
    // Where the standard store lives for the current home directory.
    static std::string standardPath();

    rt::Id objectForKey(std::string_view key) const;
    // Stores an immutable copy; nothing removes the key. Raises NSInvalidArgumentException for a
    // value that is not a property list.
    void setObject(const rt::Id& value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // A text value, or a number's text; nothing otherwise.
    rt::Ref<NSString> stringForKey(std::string_view key) const;
    rt::Ref<NSArray> arrayForKey(std::string_view key) const;
    rt::Ref<NSDictionary> dictionaryForKey(std::string_view key) const;
    rt::Ref<NSData> dataForKey(std::string_view key) const;
    // Numbers, and texts that read as numbers ("12", "YES", "true"); 0 or NO otherwise.
    long integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    void setInteger(long value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setDouble(double value, std::string_view key);

    // Every stored pair, as an immutable copy.
    rt::Ref<NSDictionary> dictionaryRepresentation() const;
    // Writes the store to its file unless this store last wrote it as it is; false when that failed
    // (the failure is also logged).
    bool synchronize();
    const std::string& path() const { return m_path; }

private:
    void load();
    bool persist();

    std::string m_path;
    mutable std::mutex m_lock;
    rt::Ref<NSMutableDictionary> m_values;
    // Whether the file holds m_values as this store last wrote them.
    bool m_written { false };
};
