// Arbitrary bytes as the tips-guide file: the manager reads them when it is made, then registers,
// asks for, counts down and forgets guides, saving after each change. Nothing may crash; whatever
// the file held, the state must work afterwards: a guide registered for one showing shows once and
// then no more, and what was saved reads back the same.
#include "QuietLog.h"
#include "editor/KWTipsGuideManager.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& tipsGuideFuzzFolder()
{
    // Never destroyed, so that the exit handler below can still name it.
    static const auto* const folder = [] {
        auto* made = new std::filesystem::path(
            std::filesystem::temp_directory_path() / ("tips-guide-fuzz-" + std::to_string(::getpid())));
        // The fuzzer ends by exit(): the folder goes with the process.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(tipsGuideFuzzFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

[[noreturn]] void tipsGuideFuzzFail(const char* what)
{
    fprintf(stderr, "tips_guide_fuzz: %s (last log line: %s)\n", what, quietLogLastLine().c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quietLogLastLine();
    const auto& folder = tipsGuideFuzzFolder();
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / KWTipsGuideManager::kFileName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    auto manager = rt::make<KWTipsGuideManager>(folder.string());
    const std::vector<CGRect> rects { CGRectMake(0, 0, 10, 10) };
    const std::vector<std::string> pinch { "Pinch" };
    const std::vector<std::string> scroll { "Scroll", "more" };

    // What the file may hold about these guides is asked for first, as the editor would.
    (void)manager->isValidWithClass("KWStickerView", rects, pinch);
    (void)manager->isValidWithClass("KWPhotoEditingController", rects, scroll);
    (void)manager->countForClass("KWStickerView", pinch);

    // A guide no file can know (its class name is new to every input) shows exactly once.
    const std::string fresh = "TipsGuideFuzzAsker";
    manager->removeClass(fresh);
    manager->writeClass(fresh, rects, pinch, 1);
    if (!manager->isValidWithClass(fresh, rects, pinch))
        tipsGuideFuzzFail("a guide registered once did not show");
    if (manager->isValidWithClass(fresh, rects, pinch))
        tipsGuideFuzzFail("a guide registered once showed twice");

    // The saved state reads back with the same count.
    auto again = rt::make<KWTipsGuideManager>(folder.string());
    if (again->countForClass(fresh, pinch) != -1)
        tipsGuideFuzzFail("the saved count did not read back");

    manager->removeClass("KWStickerView", rects, pinch);
    manager->removeClass("KWPhotoEditingController");
    return 0;
}
