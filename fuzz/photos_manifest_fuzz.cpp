// Arbitrary bytes as a photo folder's manifest.json, read against a small folder of real and broken
// files, with a link out of it. Nothing may crash; a manifest that reads must name only files inside
// the folder, with no two assets sharing an id and every album member an asset.
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/photos/PhotoFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void writeManifestFuzzFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string pictureBytes(std::string_view type)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestination::create(type, 1, nullptr);
    destination->setData(data);
    destination->addImage(CGImage::filled(6, 4, { 200, 100, 50, 255 }), nullptr);
    destination->finalize();
    auto bytes = data->bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The folder, made once: the names the seed manifests use.
const std::string& manifestFuzzFolder()
{
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "photos-manifest-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        fs::path dir = fs::path(pattern) / "dir";
        fs::create_directories(dir / "sub");
        writeManifestFuzzFile(dir / "a.jpg", pictureBytes("public.jpeg"));
        writeManifestFuzzFile(dir / "b.png", pictureBytes("public.png"));
        writeManifestFuzzFile(dir / "sub" / "c.jpg", pictureBytes("public.jpeg"));
        writeManifestFuzzFile(dir / "broken.jpg", "\xff\xd8\xff\xe0 not really");
        writeManifestFuzzFile(fs::path(pattern) / "outside.jpg", pictureBytes("public.jpeg"));
        std::error_code ignored;
        fs::create_symlink(fs::path(pattern) / "outside.jpg", dir / "out.jpg", ignored);
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        return fs::canonical(dir).string();
    }();
    return folder;
}

bool insideManifestFuzzFolder(const std::string& path)
{
    std::error_code ec;
    auto real = fs::weakly_canonical(path, ec).string();
    const auto& dir = manifestFuzzFolder();
    return !ec && real.size() > dir.size() && real.compare(0, dir.size(), dir) == 0
        && real[dir.size()] == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto result = photos::readPhotoManifest(
        manifestFuzzFolder(), std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result.contents) {
        if (result.error.empty())
            std::abort();
        return 0;
    }
    std::set<std::string> ids;
    for (auto& asset : result.contents->assets) {
        if (!insideManifestFuzzFolder(asset.file) || !insideManifestFuzzFolder(asset.originalFile))
            std::abort();
        if (!ids.insert(asset.localIdentifier).second)
            std::abort();
        if (asset.pixelWidth < 0 || asset.pixelHeight < 0 || !(asset.duration >= 0))
            std::abort();
    }
    for (auto& album : result.contents->albums) {
        for (auto& id : album.assetIdentifiers) {
            if (!ids.contains(id))
                std::abort();
        }
    }
    return 0;
}
