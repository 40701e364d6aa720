// docs/pages.md is the page author's whole reference, so it must name what the program has: its
// feature table every plug-in class the program registers, with exactly the methods that answer
// `execSync`; each plug-in's section every method a page can call, and no method that does not
// exist; its table of contents every plug-in section once, and no link that leads nowhere.
#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::set<std::string>;

Names minus(const Names& a, const Names& b)
{
    Names out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// ---- What the program registers

// The methods a page reaches on a plug-in, by the names pages call them.
struct PluginMethods final {
    Names synchronous;
    Names other;
    Names all() const
    {
        Names out = synchronous;
        out.insert(other.begin(), other.end());
        return out;
    }
};

// Plug-ins that take a name from the call's arguments and run their own method of that name with a
// prefix: the windows plug-in for every call (the window triple), the others for the methods that
// pass a name on (AudioExecMethod, SyncexecMethod ...). Such names are methods the guide documents
// too. The first prefix of each list marks the synchronous ones.
const std::map<std::string, std::vector<std::string>> kNamedByArguments {
    { "PGUI", { "JSWindow_Sync_", "JSWindow_" } },
    { "PGAudio", { "Player_Sync_", "Player_", "Recorder_" } },
    { "PGNStorage", { "JSNStorage_" } },
};

// A page's call of M reaches the plug-in's method "M:" that takes the call (a PGMethod): it answers
// execSync when it returns result data. Hooks the engine calls take other arguments.
PluginMethods scriptMethods(const rt::Class* cls)
{
    PluginMethods methods;
    for (const rt::Class* c = cls; c && c != PGPlugin::staticClass(); c = c->superclass()) {
        for (const rt::Method* method : c->methods()) {
            std::string name(rt::selName(method->selector()));
            if (name.empty() || name.back() != ':' || std::count(name.begin(), name.end(), ':') != 1)
                continue;
            name.pop_back();
            if (method->argumentTypes() != std::vector<std::string> { "@\"PGMethod\"" })
                continue;
            bool answers = method->returnLayout().family == rt::encoding::Family::Object;
            (answers ? methods.synchronous : methods.other).insert(name);
        }
    }
    return methods;
}

// The names a prefix-dispatching plug-in passes on, split as scriptMethods splits.
PluginMethods namedMethods(const rt::Class* cls, const std::vector<std::string>& prefixes)
{
    PluginMethods methods;
    for (const rt::Class* c = cls; c && c != PGPlugin::staticClass(); c = c->superclass()) {
        for (const rt::Method* method : c->methods()) {
            std::string name(rt::selName(method->selector()));
            if (name.empty() || name.back() != ':' || std::count(name.begin(), name.end(), ':') != 1)
                continue;
            name.pop_back();
            for (size_t i = 0; i < prefixes.size(); ++i) {
                if (name.rfind(prefixes[i], 0) == 0) {
                    (i == 0 && prefixes.size() > 1 ? methods.synchronous : methods.other)
                        .insert(name.substr(prefixes[i].size()));
                    break;
                }
            }
        }
    }
    return methods;
}

struct Plugin final {
    // What pages call by the plug-in's feature name.
    PluginMethods direct;
    // What they reach by a name among the arguments.
    PluginMethods named;
};

// Every plug-in class the program registers.
std::map<std::string, Plugin> registeredPlugins()
{
    std::map<std::string, Plugin> plugins;
    for (rt::Class* cls : rt::Class::all()) {
        if (cls == PGPlugin::staticClass() || !cls->isSubclassOf(PGPlugin::staticClass()))
            continue;
        Plugin plugin;
        auto prefixes = kNamedByArguments.find(cls->name());
        if (prefixes != kNamedByArguments.end())
            plugin.named = namedMethods(cls, prefixes->second);
        // The windows plug-in reads every call's method from its arguments: its own methods that
        // take the call are not reached by pages.
        if (cls->name() == "PGUI")
            plugin.direct = plugin.named;
        else
            plugin.direct = scriptMethods(cls);
        plugins.emplace(cls->name(), plugin);
    }
    return plugins;
}

// ---- What the guide says

std::vector<std::string> guideLines()
{
    std::ifstream in(PAGES_GUIDE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The anchor a heading gets: lower case, spaces as hyphens, nothing else but letters, digits, '-'
// and '_'.
std::string anchorOf(const std::string& heading)
{
    std::string out;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

struct Heading final {
    size_t line;
    int level;
    std::string text;
};

std::vector<Heading> headings(const std::vector<std::string>& lines)
{
    std::vector<Heading> out;
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) == 0)
            fenced = !fenced;
        if (fenced || lines[i].empty() || lines[i][0] != '#')
            continue;
        size_t level = lines[i].find_first_not_of('#');
        if (level == std::string::npos || lines[i][level] != ' ')
            continue;
        out.push_back({ i, static_cast<int>(level), lines[i].substr(level + 1) });
    }
    return out;
}

// The cells of a table row, `\|` kept inside its cell.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

bool isTableRow(const std::string& line)
{
    return line.size() > 1 && line[0] == '|';
}

struct Table final {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Where it starts in the guide.
    size_t line;
};

// The tables between two lines of the guide.
std::vector<Table> tables(const std::vector<std::string>& lines, size_t from, size_t to)
{
    std::vector<Table> out;
    for (size_t i = from; i < to; ++i) {
        if (!isTableRow(lines[i]) || i + 1 >= to || lines[i + 1].rfind("|---", 0) != 0)
            continue;
        Table table { cells(lines[i]), {}, i };
        for (i += 2; i < to && isTableRow(lines[i]); ++i)
            table.rows.push_back(cells(lines[i]));
        out.push_back(std::move(table));
    }
    return out;
}

// Names written in code form (`name`) in a text, leaving out what stands in parentheses (a row's
// "(`execSync`)" marks how to call it, not another method).
Names codeNames(std::string text)
{
    static const std::regex parenthesised(R"(\([^()]*\))");
    text = std::regex_replace(text, parenthesised, "");
    static const std::regex code("`([A-Za-z_][A-Za-z0-9_]*)`");
    Names out;
    for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it)
        out.insert((*it)[1]);
    return out;
}

// The first link target of a text: "(#anchor)" of "[text](#anchor)".
std::string linkTarget(const std::string& text)
{
    static const std::regex link(R"(\]\(#([^)]*)\))");
    std::smatch found;
    return std::regex_search(text, found, link) ? found[1].str() : std::string();
}

struct FeatureTable final {
    // Class → what its row says.
    std::map<std::string, Names> synchronous;
    std::map<std::string, std::string> links;
    // The classes the paragraph after the table calls no feature.
    Names noFeature;
};

const char* const kTableMarker = "<!-- feature table -->";

FeatureTable featureTable(const std::vector<std::string>& lines)
{
    FeatureTable out;
    auto marker = std::find(lines.begin(), lines.end(), kTableMarker);
    if (marker == lines.end())
        return out;
    size_t start = static_cast<size_t>(marker - lines.begin()) + 1;
    auto found = tables(lines, start, lines.size());
    if (found.empty() || found.front().line != start)
        return out;
    const Table& table = found.front();
    auto column = [&](const std::string& title) {
        for (size_t i = 0; i < table.header.size(); ++i)
            if (table.header[i].find(title) != std::string::npos)
                return i;
        return table.header.size();
    };
    size_t classColumn = column("Class"), syncColumn = column("Synchronous");
    for (auto& row : table.rows) {
        if (classColumn >= row.size() || syncColumn >= row.size())
            continue;
        Names named = codeNames(row[classColumn]);
        if (named.size() != 1)
            continue;
        out.synchronous[*named.begin()] = codeNames(row[syncColumn]);
        out.links[*named.begin()] = linkTarget(row[classColumn]);
    }
    // The paragraph after the table; class names begin with a capital.
    size_t i = start + 2 + table.rows.size();
    while (i < lines.size() && lines[i].empty())
        ++i;
    for (; i < lines.size() && !lines[i].empty(); ++i)
        for (auto& name : codeNames(lines[i]))
            if (std::isupper(static_cast<unsigned char>(name[0])) && !out.synchronous.count(name))
                out.noFeature.insert(name);
    return out;
}

// A plug-in's section: from the heading that names its class in code form to the next heading of
// its level or above.
struct Section final {
    size_t from { 0 };
    size_t to { 0 };
    std::string anchor;
    bool found() const { return to > from; }
};

Section sectionOf(const std::vector<std::string>& lines, const std::string& className)
{
    auto all = headings(lines);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].text.find("`" + className + "`") == std::string::npos)
            continue;
        size_t end = lines.size();
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (all[j].level <= all[i].level) {
                end = all[j].line;
                break;
            }
        }
        return { all[i].line, end, anchorOf(all[i].text) };
    }
    return {};
}

bool mentions(const std::vector<std::string>& lines, const Section& section, const std::string& name)
{
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = section.from; i < section.to; ++i) {
        const std::string& line = lines[i];
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            bool before = at > 0 && word(line[at - 1]);
            bool after = at + name.size() < line.size() && word(line[at + name.size()]);
            if (!before && !after)
                return true;
        }
    }
    return false;
}

class PagesGuide : public ::testing::Test {
protected:
    std::vector<std::string> lines { guideLines() };
    std::map<std::string, Plugin> plugins { registeredPlugins() };
    FeatureTable table { featureTable(lines) };
};

TEST_F(PagesGuide, FeatureTableNamesEveryPluginClass)
{
    ASSERT_FALSE(lines.empty()) << "cannot read " << PAGES_GUIDE;
    ASSERT_FALSE(table.synchronous.empty()) << "no table after the line " << kTableMarker;
    ASSERT_GT(plugins.size(), 1u) << "the plug-in classes are not registered";
    Names registered, documented;
    for (auto& [name, plugin] : plugins)
        registered.insert(name);
    for (auto& [name, methods] : table.synchronous)
        documented.insert(name);
    documented.insert(table.noFeature.begin(), table.noFeature.end());
    EXPECT_EQ(minus(registered, documented), Names {})
        << "plug-in classes the feature table (or the paragraph after it) does not name";
    EXPECT_EQ(minus(documented, registered), Names {}) << "classes in the feature table that are no plug-in";
}

TEST_F(PagesGuide, FeatureTableListsExactlyTheSynchronousMethods)
{
    for (auto& [name, listed] : table.synchronous) {
        auto plugin = plugins.find(name);
        if (plugin == plugins.end())
            continue;
        const Names& actual = plugin->second.direct.synchronous;
        EXPECT_EQ(minus(actual, listed), Names {}) << name << ": synchronous methods the table leaves out";
        EXPECT_EQ(minus(listed, actual), Names {})
            << name << ": methods the table calls synchronous that are not";
    }
}

TEST_F(PagesGuide, FeatureTableLinksEachClassToItsSection)
{
    for (auto& [name, link] : table.links) {
        Section section = sectionOf(lines, name);
        ASSERT_TRUE(section.found()) << "no heading names `" << name << "`";
        EXPECT_EQ(link, section.anchor) << name << "'s row links elsewhere than its section";
    }
}

// Each plug-in's section mentions every method a page reaches (also by a name among the
// arguments), and the method columns of its tables name only methods that exist.
TEST_F(PagesGuide, PluginSectionsNameTheMethodsThatExist)
{
    for (auto& [name, link] : table.links) {
        auto plugin = plugins.find(name);
        Section section = sectionOf(lines, name);
        if (plugin == plugins.end() || !section.found())
            continue;
        Names reachable = plugin->second.direct.all();
        Names named = plugin->second.named.all();
        reachable.insert(named.begin(), named.end());
        Names unmentioned;
        for (auto& method : reachable)
            if (!mentions(lines, section, method))
                unmentioned.insert(method);
        EXPECT_EQ(unmentioned, Names {}) << name << ": methods its section never mentions";

        // A section shared by several plug-ins (one table for both) names the methods of all of them.
        Names sharing = reachable;
        for (auto& [other, otherLink] : table.links) {
            auto otherPlugin = plugins.find(other);
            if (other != name && otherLink == link && otherPlugin != plugins.end()) {
                Names more = otherPlugin->second.direct.all();
                sharing.insert(more.begin(), more.end());
            }
        }
        for (auto& found : tables(lines, section.from, section.to)) {
            auto column = std::find_if(found.header.begin(), found.header.end(),
                [](const std::string& title) { return title.find("Method") != std::string::npos; });
            if (column == found.header.end())
                continue;
            size_t index = static_cast<size_t>(column - found.header.begin());
            for (auto& row : found.rows) {
                if (index >= row.size())
                    continue;
                Names missing = minus(codeNames(row[index]), sharing);
                EXPECT_EQ(missing, Names {})
                    << name << ": the table at line " << found.line + 1 << " names methods that do not exist";
            }
        }
    }
}

TEST_F(PagesGuide, EveryLinkLeadsToAHeading)
{
    Names anchors;
    for (auto& heading : headings(lines))
        anchors.insert(anchorOf(heading.text));
    static const std::regex link(R"(\]\(#([^)]*)\))");
    for (size_t i = 0; i < lines.size(); ++i) {
        for (std::sregex_iterator it(lines[i].begin(), lines[i].end(), link), end; it != end; ++it)
            EXPECT_TRUE(anchors.count((*it)[1]))
                << "line " << i + 1 << " links to #" << (*it)[1] << ", no heading";
    }
}

TEST_F(PagesGuide, TableOfContentsLinksEveryPluginSectionOnce)
{
    // The contents: the list before the first section.
    auto all = headings(lines);
    auto first = std::find_if(all.begin(), all.end(), [](const Heading& h) { return h.level == 2; });
    ASSERT_NE(first, all.end());
    std::map<std::string, int> linked;
    static const std::regex link(R"(\]\(#([^)]*)\))");
    for (size_t i = 0; i < first->line; ++i)
        for (std::sregex_iterator it(lines[i].begin(), lines[i].end(), link), end; it != end; ++it)
            ++linked[(*it)[1]];
    Names sections;
    for (auto& [name, link] : table.links) {
        Section section = sectionOf(lines, name);
        if (section.found())
            sections.insert(section.anchor);
    }
    for (auto& anchor : sections)
        EXPECT_EQ(linked[anchor], 1) << "the contents link #" << anchor << " " << linked[anchor] << " times";
}

} // namespace
