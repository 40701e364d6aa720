// Arbitrary file names and bytes as a library video through the picker manager's export: naming,
// the copy, the compression and the slow-motion rendering. Every export must answer exactly once;
// nothing may land outside the save folder, and what lands there must be whole: the copy the
// source's bytes (or the rendered movie's), the compression one finished file, a failure nothing.
//
// Input: a settings byte (1 slow motion, 2 compress, 4 a save path naming a file, 8 a name longer
// than 255 bytes), a name length byte, the name's bytes, then the video's bytes.
#include "QuietLog.h"

#include "picker/JZQPImageManager.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only an export that never answers reaches this.
constexpr auto kVideoExportFuzzHang = std::chrono::seconds(120);

[[noreturn]] void videoExportFuzzFail(const std::string& what)
{
    std::fprintf(
        stderr, "picker_video_export_fuzz: %s (last log: %s)\n", what.c_str(), quietLogLastLine().c_str());
    std::abort();
}

const std::string& videoExportFuzzFolder()
{
    static std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "video-export-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            videoExportFuzzFail("no temporary folder");
        paths::setHomeDirectory(pattern + "/home");
        return pattern;
    }();
    return folder;
}

std::string videoExportFuzzBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Whether `bytes` is a whole MPEG-4 file: top-level boxes that tile it exactly, among them the
// index ("moov") and the media data ("mdat"). A file cut short ends inside a box or lacks one.
bool videoExportFuzzWholeMovie(const std::string& bytes)
{
    auto number = [&bytes](size_t at, size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    bool index = false;
    bool media = false;
    for (size_t at = 0; at < bytes.size();) {
        size_t left = bytes.size() - at;
        if (left < 8)
            return false;
        uint64_t size = number(at, 4);
        uint64_t header = 8;
        if (size == 1) {
            if (left < 16)
                return false;
            size = number(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = left;
        }
        if (size < header || size > left)
            return false;
        std::string_view type(bytes.data() + at + 4, 4);
        index |= type == "moov";
        media |= type == "mdat";
        at += size;
    }
    return index && media;
}

// Every regular file below the home but the library's own.
std::vector<std::string> videoExportFuzzFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(paths::homeDirectory(), error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string path = it->path().string();
        if (it->is_regular_file() && !path.starts_with(paths::libraryDirectory()))
            files.push_back(path);
    }
    return files;
}

struct VideoExportFuzzHeard final {
    std::mutex lock;
    int answers { 0 };
    bool failed { false };
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        (void)quietLogLastLine();
        quietVipsWarnings();
        (void)videoExportFuzzFolder();
        return true;
    }();
    (void)ready;
    if (size < 2)
        return 0;
    const uint8_t settings = data[0];
    size_t nameLength = data[1] + ((settings & 8) ? 256u : 0u);
    if (size < 2 + nameLength)
        return 0;
    std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
    const uint8_t* bytes = data + 2 + nameLength;
    const size_t length = size - 2 - nameLength;

    std::error_code ignored;
    fs::remove_all(paths::documentsDirectory(), ignored);
    fs::remove_all(paths::temporaryDirectory(), ignored);
    std::string source = videoExportFuzzFolder() + "/video.bin";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));

    photos::resetLibrary();
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    photos::AssetRecord record;
    record.file = source;
    record.originalFile = source;
    record.filename = name;
    record.uniformTypeIdentifier = "public.mpeg-4";
    record.mediaType = PHAssetMediaTypeVideo;
    record.mediaSubtypes = (settings & 1) ? PHAssetMediaSubtypeVideoHighFrameRate : PHAssetMediaSubtypeNone;
    record.duration = 1;
    auto asset
        = PHAsset::fetchAssetsWithLocalIdentifiers({ photos::addAsset(record) }, nullptr)->at<PHAsset>(0);
    if (!asset)
        videoExportFuzzFail("the library lost the asset");

    auto manager = JZQPImageManager::manager();
    auto option = rt::make<PGGalleryOption>();
    option->setSavePath(nsstr((settings & 4) ? "_documents/out/named.mp4" : "_documents/out/"));
    option->setVideoCompress(settings & 2);
    manager->setOption(option);

    auto heard = std::make_shared<VideoExportFuzzHeard>();
    manager->getVideoOutputPathWithAsset(
        asset.get(),
        [heard](NSString* path) {
            std::lock_guard guard(heard->lock);
            ++heard->answers;
            heard->path = path ? path->utf8() : std::string();
        },
        [heard](NSString*, NSError*) {
            std::lock_guard guard(heard->lock);
            ++heard->answers;
            heard->failed = true;
        });
    bool answered = dsp::runUntil(dsp::Clock::now() + kVideoExportFuzzHang, [&heard] {
        std::lock_guard guard(heard->lock);
        return heard->answers > 0;
    });
    if (!answered)
        videoExportFuzzFail("an export never answered");
    // Whatever else the roads might still do has had its chance to answer again.
    photos::waitForImageRequests(60);
    dsp::runUntilIdle();

    std::lock_guard guard(heard->lock);
    if (heard->answers != 1)
        videoExportFuzzFail("an export answered " + std::to_string(heard->answers) + " times");
    std::string out = paths::join(paths::documentsDirectory(), "out");
    std::vector<std::string> written;
    std::string rendered;
    for (const auto& file : videoExportFuzzFiles()) {
        if (file.starts_with(paths::temporaryDirectory())) {
            // Only a rendering that finished may stay, whatever came of the export after it.
            if (!(settings & 1) || !rendered.empty())
                videoExportFuzzFail("an unexpected temporary file: " + file);
            if (!videoExportFuzzWholeMovie(videoExportFuzzBytes(file)))
                videoExportFuzzFail("a rendering left half-written: " + file);
            rendered = file;
            continue;
        }
        if (fs::path(file).parent_path().string() != out)
            videoExportFuzzFail("a file outside the save folder: " + file);
        written.push_back(file);
    }
    if (heard->failed) {
        if (!written.empty())
            videoExportFuzzFail("a failed export left " + written.front());
        return 0;
    }
    if (written.size() != 1)
        videoExportFuzzFail("a finished export left " + std::to_string(written.size()) + " files");
    auto url = heard->path.starts_with("file:") ? NSURL::URLWithString(heard->path) : nullptr;
    std::string path = url ? url->path() : heard->path;
    if (path != written.front())
        videoExportFuzzFail("the answer " + heard->path + " is not the file written, " + written.front());
    if ((settings & 1) && rendered.empty())
        videoExportFuzzFail("a slow-motion export answered without its rendering");
    if (settings & 2) {
        if (!videoExportFuzzWholeMovie(videoExportFuzzBytes(path)))
            videoExportFuzzFail("the compressed movie is not whole: " + path);
    } else {
        std::string expected = videoExportFuzzBytes((settings & 1) ? rendered : source);
        if (videoExportFuzzBytes(path) != expected)
            videoExportFuzzFail("the copy differs from its source");
    }
    return 0;
}
