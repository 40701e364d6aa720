// Texts of any bytes as the gallery's save gets them, through the URL test and the path resolution
// and, unless they lead off this machine, through the whole save. The first byte chooses the photo
// library's status (bits 0-2: not determined with the prompt granting, restricted, denied,
// authorized, limited, modulo 5) and the system level (bit 3: OS 13, else OS 17); the rest is the
// text. The application's documents hold "a.jpg", "a b%.jpg" and "notes.txt".
//
// Nothing may crash, and:
//   - a text the URL test takes is letters, "://" and no white space;
//   - a local file it leads to has a system path pages may read, and its file URL names that path
//     again (nothing escaped or decoded on the way);
//   - a save that stays on this machine is answered exactly once, with a result record, and adds at
//     most one asset; a remote URL is only resolved (no network here).
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/uikit/UIDevice.h"
#include "plugins/capture/PGGallery.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class GallerySaveFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(GallerySaveFuzzEngine, PageFuzzEngine)
public:
    GallerySaveFuzzEngine()
        : PageFuzzEngine({ 375, 667 })
    {
    }
};

RT_IMPLEMENT(GallerySaveFuzzEngine) { }

[[noreturn]] void gallerySaveFuzzFail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "gallery_save_path_fuzz: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

bool gallerySaveFuzzLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What the URL test must mean, written out by hand: a scheme of letters, "://", no white space
// (the ASCII white space; the test may refuse more).
bool gallerySaveFuzzLooksLikeURL(const std::string& text)
{
    size_t scheme = 0;
    while (scheme < text.size() && gallerySaveFuzzLetter(text[scheme]))
        ++scheme;
    if (scheme == 0 || text.compare(scheme, 3, "://") != 0)
        return false;
    for (size_t i = scheme + 3; i < text.size(); ++i) {
        if (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))
            return false;
    }
    return true;
}

struct GallerySaveFuzzWorld {
    std::string home;
    std::mutex lock;
    size_t answers { 0 };
};

GallerySaveFuzzWorld& gallerySaveFuzzWorld()
{
    static GallerySaveFuzzWorld* world = [] {
        auto* made = new GallerySaveFuzzWorld;
        std::string pattern = (std::filesystem::temp_directory_path() / "gallery-save-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        made->home = pattern;
        paths::setHomeDirectory(made->home);
        // The documents and the library's files go with the program.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(gallerySaveFuzzWorld().home, ignored);
        });
        preparePageFuzz("GallerySaveFuzzEngine", "gallery_save_path_fuzz");
        // Every answer is a result record (checked above); here they are counted as well.
        setAnswerObserver(
            [made](const std::string&, const std::string&, const std::string& json) {
                if (json.find("\"status\"") == std::string::npos)
                    gallerySaveFuzzFail("an answer that is no result record", json);
                std::lock_guard guard(made->lock);
                ++made->answers;
            },
            ObservedText::Without);
        return made;
    }();
    return *world;
}

void gallerySaveFuzzWrite(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A 1 x 1 PNG.
const char kGallerySaveFuzzPNG[]
    = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
      "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae\x42\x60\x82";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    auto& world = gallerySaveFuzzWorld();
    static const PHAuthorizationStatus kStatuses[]
        = { PHAuthorizationStatusNotDetermined, PHAuthorizationStatusRestricted, PHAuthorizationStatusDenied,
              PHAuthorizationStatusAuthorized, PHAuthorizationStatusLimited };
    photos::resetLibrary();
    photos::setAuthorizationStatus(kStatuses[(data[0] & 7) % 5]);
    UIDevice::currentDevice()->setSystemVersion(data[0] & 8 ? "13.7" : "17.0");
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    AppManifest manifest;
    manifest.id = "fuzz";
    manifest.features.push_back({ "Gallery", "PGGallery", nullptr });
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    auto frame = QNDCoreAppFrame::frameWithID(NSString::string("launch"), app, "GallerySaveFuzzEngine");
    app->appWindow()->addFrame(frame);
    app->appWindow()->showFrame(frame);
    for (const char* name : { "a.jpg", "a b%.jpg" }) {
        if (auto path = PTPathUtil::absolutePath(std::string("_doc/") + name, app.get()))
            gallerySaveFuzzWrite(*path, std::string(kGallerySaveFuzzPNG, sizeof kGallerySaveFuzzPNG - 1));
    }
    if (auto path = PTPathUtil::absolutePath("_doc/notes.txt", app.get()))
        gallerySaveFuzzWrite(*path, "no picture");

    auto gallery = rt::dynamicCast<PGGallery>(frame->pluginForFeature("Gallery"));
    if (!gallery)
        gallerySaveFuzzFail("no gallery plug-in", text);
    auto textObject = NSString::string(text);
    bool valid = PGGallery::isValidUrl(textObject.get());
    if (valid && !gallerySaveFuzzLooksLikeURL(text))
        gallerySaveFuzzFail("the URL test took a text that is no URL", text);

    auto target = gallery->saveTargetForText(text);
    bool remote = target.url && !target.url->isFileURL();
    if (target.url && target.url->isFileURL()) {
        if (!target.systemPath || !PTPathUtil::allowsReadPath(*target.systemPath, app.get()))
            gallerySaveFuzzFail("a local file pages may not read", text);
        if (NSURL::fileURLWithPath(*target.systemPath)->path() != target.url->path())
            gallerySaveFuzzFail("a file URL that names another file", text);
    }
    if (remote && !PGGallery::isValidUrl(nsstr(JZStringHelpers::jz_URLEncode(text)).get()))
        gallerySaveFuzzFail("a remote URL the URL test refuses", text);

    if (!remote) {
        size_t before;
        {
            std::lock_guard guard(world.lock);
            before = world.answers;
        }
        auto arguments = NSArray::array({ rt::Id(textObject), rt::Id(nsstr("fuzz-cb")) });
        gallery->execMethod(PGMethod::method(nsstr("Gallery"), nsstr("save"), arguments, frame->frameID()));
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(60), [&] {
            photos::libraryQueue().sync([] {});
            std::lock_guard guard(world.lock);
            return world.answers != before;
        });
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(1));
        photos::libraryQueue().sync([] {});
        dsp::runUntilIdle();
        std::lock_guard guard(world.lock);
        if (world.answers != before + 1)
            gallerySaveFuzzFail("a save not answered exactly once", text);
        if (photos::allAssetRecords().size() > 1)
            gallerySaveFuzzFail("more than one asset added", text);
    }
    // What was added goes, with the files the library made for it.
    std::vector<std::string> ids;
    for (auto& record : photos::allAssetRecords())
        ids.push_back(record.localIdentifier);
    photos::deleteAssets(ids);
    for (auto& registered : app->appWindow()->registeredFrames())
        registered->close();
    dsp::runUntilIdle();
    return 0;
}
