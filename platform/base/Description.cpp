#include "platform/base/Description.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"

#include <cstdio>

namespace description {

std::string indent(unsigned level)
{
    return std::string(level * 4, ' ');
}

std::string quoted(const NSString* text)
{
    const std::u16string& units = text->utf16();
    bool bare = !units.empty();
    for (char16_t c : units) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c < 0x80 && std::string_view("_$+/:.-").find(static_cast<char>(c)) != std::string_view::npos);
        if (!plain) {
            bare = false;
            break;
        }
    }
    if (bare)
        return text->utf8();
    std::string out = "\"";
    for (char16_t c : units) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\U%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out += '"';
    return out;
}

namespace {
std::string arrayDescription(const NSArray& array, unsigned level)
{
    std::string out = (level ? indent(level) : std::string()) + "(\n";
    for (size_t i = 0; i < array.count(); ++i) {
        out += indent(level + 1) + element(array.items()[i].get(), level + 1);
        out += i + 1 < array.count() ? ",\n" : "\n";
    }
    return out + indent(level) + ")";
}

std::string dictionaryDescription(const NSDictionary& dictionary, unsigned level)
{
    std::vector<const NSDictionary::Entry*> order;
    for (auto& entry : dictionary.entries())
        order.push_back(&entry);
    // Text keys print sorted, as the platform sorts keys that can be compared.
    bool allText = std::all_of(
        order.begin(), order.end(), [](auto* e) { return dynamic_cast<const NSString*>(e->first.get()); });
    if (allText) {
        std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) {
            return static_cast<const NSString*>(a->first.get())->utf16()
                < static_cast<const NSString*>(b->first.get())->utf16();
        });
    }
    std::string out = (level ? indent(level) : std::string()) + "{\n";
    for (auto* entry : order)
        out += indent(level + 1) + element(entry->first.get(), level + 1) + " = "
            + element(entry->second.get(), level + 1) + ";\n";
    return out + indent(level) + "}";
}
} // namespace

std::string element(const rt::Object* object, unsigned level)
{
    if (!object)
        return "(null)";
    if (auto* text = dynamic_cast<const NSString*>(object))
        return quoted(text);
    if (auto* array = dynamic_cast<const NSArray*>(object))
        return arrayDescription(*array, level);
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(object))
        return dictionaryDescription(*dictionary, level);
    if (auto* set = dynamic_cast<const NSSet*>(object))
        return set->describe(level);
    if (auto* ordered = dynamic_cast<const NSOrderedSet*>(object))
        return ordered->describe(level);
    // Any other object's description is printed as a text, quoted when it needs it ("<null>").
    NSString text(NSString::string(object->describe())->utf16());
    return quoted(&text);
}

} // namespace description
