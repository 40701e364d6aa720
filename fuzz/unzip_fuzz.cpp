// Unpacks arbitrary bytes as a zip archive into a fresh folder. Whatever the bytes, nothing may
// land outside the target folder, no symbolic link may be made anywhere, and a failed unpack must
// leave the target as it was (missing). Nothing may crash.
#include "platform/kivbase/JZZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "unzip-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path& box = sandbox();
    std::error_code ignored;
    fs::remove_all(box / "a", ignored);
    fs::path archive = box / "input.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::path target = box / "a" / "b" / "target";
    bool unpacked = JZZipArchive::unzipFileAtPath(archive.string(), target.string()).ok();
    // Everything in the sandbox is the archive, the folders leading to the target, or below it.
    for (auto it = fs::recursive_directory_iterator(box, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const fs::path& path = it->path();
        if (it->is_symlink())
            std::abort();
        if (path == archive || path == box / "a" || path == box / "a" / "b")
            continue;
        auto relative = path.lexically_relative(target);
        if (relative.empty() || *relative.begin() == "..")
            std::abort();
    }
    if (!unpacked && fs::exists(box / "a", ignored))
        std::abort();
    fs::remove_all(box / "a", ignored);
    return 0;
}
