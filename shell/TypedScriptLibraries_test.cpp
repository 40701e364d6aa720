#include "shell/TypedScriptLibraries.h"

#include "platform/runtime/Class.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A modules folder holding the probe module, a file that is no library, one that only claims to
// be, and a folder named like a library.
struct ModulesFolder {
    fs::path root = fs::temp_directory_path() / ("typedscript-modules-" + std::to_string(::getpid()));

    ModulesFolder()
    {
        fs::remove_all(root);
        fs::create_directories(root / "folder.so");
        fs::copy_file(fs::path(ZYL_TEST_MODULES_DIR) / "probe.so", root / "b-probe.so");
        std::ofstream(root / "a-broken.so") << "not a library";
        std::ofstream(root / "notes.txt") << "ignored";
    }
    ~ModulesFolder() { fs::remove_all(root); }
};

} // namespace

// One test, in two steps, since a loaded library stays for the life of the process.
TEST(TypedScriptLibraries, TheRuntimeFirstThenTheModulesInNameOrder)
{
    ModulesFolder folder;
    // The program's own libraries carry nothing of the runtime.
    ASSERT_EQ(rt::classFromString("ZYLCallback"), nullptr);

    auto missing
        = loadTypedScriptLibraries((folder.root / "libNoSuchRuntime.so").string(), folder.root.string());
    EXPECT_FALSE(missing.foundationLoaded);
    EXPECT_TRUE(missing.modules.empty());
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_NE(missing.problems[0].find("\"undefined class\""), std::string::npos) << missing.problems[0];
    EXPECT_EQ(rt::classFromString("ZYLModuleProbe"), nullptr) << "a module loaded without the runtime";

    auto load = loadTypedScriptLibraries(ZYL_FOUNDATION_LIBRARY, folder.root.string());
    EXPECT_TRUE(load.foundationLoaded);
    ASSERT_EQ(load.modules, std::vector<std::string> { (folder.root / "b-probe.so").string() });
    ASSERT_EQ(load.problems.size(), 1u);
    EXPECT_NE(load.problems[0].find("a-broken.so"), std::string::npos) << load.problems[0];

    EXPECT_NE(rt::classFromString("ZYLCallback"), nullptr);
    rt::Class* probe = rt::classFromString("ZYLModuleProbe");
    ASSERT_NE(probe, nullptr);
    auto instance = probe->alloc();
    ASSERT_TRUE(instance);
    EXPECT_EQ(rt::send<long long>(instance, rt::sel("callbackCount")), 0);

    // Loading again finds what is already there; a folder that is not there loads no module.
    auto again = loadTypedScriptLibraries(ZYL_FOUNDATION_LIBRARY, (folder.root / "absent").string());
    EXPECT_TRUE(again.foundationLoaded);
    EXPECT_TRUE(again.modules.empty());
    EXPECT_TRUE(again.problems.empty());
}
