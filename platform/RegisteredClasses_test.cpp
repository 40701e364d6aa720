// Every runtime class declared under platform/ is registered when the platform libraries load. The
// declarations are read from the sources as they are, so a class added later is checked too, and one
// declared with RT_CLASS but never given its RT_IMPLEMENT is named with the file that declares it
// (such a class otherwise loads, answers no look-up by name, and ends the program at its first
// message).
#include "platform/runtime/Class.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Declared {
    std::string name;
    std::string where;
};

// The runtime names declared in a source's text: RT_CLASS(Type, Base) declares "Type",
// RT_CLASS_NAMED(Type, "Name", Base) declares "Name". Comments and the macros' own definitions (and
// any macro body, whose arguments are parameters, not classes) declare nothing.
std::vector<Declared> declaredClasses(std::istream& text, std::string_view file)
{
    // The type as the macro spells it into the name (#Type): a qualified name stays qualified.
    static const std::regex plain(R"(\bRT_CLASS\(\s*([A-Za-z_][\w:]*)\s*,)");
    static const std::regex named(R"(\bRT_CLASS_NAMED\(\s*[A-Za-z_]\w*\s*,\s*"([^"]+)\")");
    std::vector<Declared> found;
    std::string line;
    bool inMacro = false;
    for (int number = 1; std::getline(text, line); ++number) {
        bool continues = !line.empty() && line.back() == '\\';
        bool directive = line.find_first_not_of(" \t") != std::string::npos
            && line[line.find_first_not_of(" \t")] == '#';
        bool skip = inMacro || directive;
        inMacro = (inMacro || directive) && continues;
        if (skip)
            continue;
        if (auto comment = line.find("//"); comment != std::string::npos)
            line.erase(comment);
        if (line.find("RT_CLASS") == std::string::npos)
            continue;
        std::smatch match;
        if (std::regex_search(line, match, plain) || std::regex_search(line, match, named))
            found.push_back({ match[1].str(), std::string(file) + ":" + std::to_string(number) });
    }
    return found;
}

std::vector<Declared> declaredClasses(std::string_view text)
{
    std::istringstream stream { std::string(text) };
    return declaredClasses(stream, "text");
}

bool isLibrarySource(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Test sources declare classes of their test programs, which are not loaded here.
    if (endsWith("_test.cpp") || endsWith("_test.h"))
        return false;
    return endsWith(".h") || endsWith(".cpp");
}

TEST(RegisteredClasses, DeclarationsAreReadFromTheSourceText)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        { "class A final : public rt::Object {\n    RT_CLASS(AVThing, rt::Object)\npublic:", { "AVThing" } },
        { "    RT_CLASS_NAMED(CoverView, \"_CoverView\", UIView)", { "_CoverView" } },
        { "    RT_CLASS( Spaced , Base)\n    RT_CLASS(Second, Spaced)", { "Spaced", "Second" } },
        { "//         RT_CLASS(Greeter, rt::Object)", {} },
        { "    int x; // not RT_CLASS(Inline, rt::Object)", {} },
        { "#define RT_CLASS(Type, Base) RT_CLASS_NAMED(Type, #Type, Base)", {} },
        { "#define DECLARE(Name) \\\n    RT_CLASS(Name, rt::Object) \\\n    int m_x;\nRT_CLASS(After, B)",
            { "After" } },
        { "    // Overridden by RT_CLASS for every registered C++ type.", {} },
        { "    XRT_CLASS(Other, Base)", {} },
        { "    RT_CLASS(media::Clip, rt::Object)", { "media::Clip" } },
    };
    for (auto& c : cases) {
        std::vector<std::string> names;
        for (auto& declared : declaredClasses(c.text))
            names.push_back(declared.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(RegisteredClasses, EveryPlatformClassIsFoundByName)
{
    std::filesystem::path root = std::filesystem::path(ZYL_SOURCE_DIR) / "platform";
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    std::vector<Declared> declared;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !isLibrarySource(entry.path()))
            continue;
        std::ifstream file(entry.path());
        auto found = declaredClasses(file, std::filesystem::relative(entry.path(), root).string());
        declared.insert(declared.end(), found.begin(), found.end());
    }
    // The tree's own classes are there to be read: an unreadable tree is not a pass.
    ASSERT_FALSE(declared.empty()) << root;
    for (auto& d : declared)
        EXPECT_TRUE(rt::Class::named(d.name)) << d.name << ", declared at platform/" << d.where
                                               << ", is not registered: give it an RT_IMPLEMENT";
}

} // namespace
