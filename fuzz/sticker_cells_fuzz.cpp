// Any bytes as sticker files through a page of sticker cells in a key window: each file sticker
// ends ready or failed while its cell is configured (a failed one shows the failure picture), the
// page settles (decodes finish) within a bounded time, and the long-press preview of every cell has
// a finite frame or stays hidden. Never a crash or a hang.
//
// Input: a byte whose low two bits give the number of files (1 to 4), then the files' bytes, cut
// into that many equal parts (the last takes the rest).
#include "PictureLimits.h"
#include "QuietLog.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRImageCollectionViewCell.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The canvas one file may decode, so that each run stays short in the instrumented tree.
constexpr double kStickerCellsFuzzPixels = 1'000'000;

const std::string& stickerCellsFuzzFolder()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sticker-cells-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

bool stickerCellsFuzzFinite(CGRect rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    quietLogLastLine();
    if (size < 1)
        return 0;
    size_t files = 1 + (data[0] & 3);
    std::span<const uint8_t> rest(data + 1, size - 1);
    size_t part = rest.size() / files;

    dsp::VirtualClockScope clock;
    KWTipsGuideManager::turnOffForProcess();
    auto config = JRConfigTool::shareInstance();
    config->setFailureImage(UIImage::imageWithCGImage(CGImage::filled(2, 2, { 255, 0, 0, 255 })));
    auto list = rt::make<NSMutableArray>();
    for (size_t i = 0; i < files; ++i) {
        auto bytes = rest.subspan(i * part, i + 1 == files ? rest.size() - i * part : part);
        if (largestPicturePixels(bytes) > kStickerCellsFuzzPixels)
            return 0;
        std::string path = stickerCellsFuzzFolder() + "/sticker" + std::to_string(i);
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        list->addObject(JRStickerContent::stickerContentWithContent(NSURL::fileURLWithPath(path)));
    }

    {
        auto window = rt::make<UIWindow>();
        window->setRootViewController(rt::make<UIViewController>());
        window->makeKeyAndVisible();
        auto page = rt::make<JRCollectionViewCell>();
        page->setFrame(CGRectMake(0, 442, 375, 370));
        window->addSubview(page);
        page->setCellData(list);
        window->layoutIfNeeded();
        dsp::runUntilIdle();

        for (long i = 0; i < long(files); ++i) {
            auto cell = rt::dynamicCast<JRImageCollectionViewCell>(
                page->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
            fuzzCheck(bool(cell));
            auto sticker = cell->sticker();
            fuzzCheck(sticker->state() == JRStickerContentStateReady
                || sticker->state() == JRStickerContentStateFailed);
            if (sticker->state() == JRStickerContentStateFailed)
                fuzzCheck(cell->image() == config->failureImage());
            fuzzCheck(cell->bottomView()->isHidden());
        }
        // Every decode and every preview image comes back within a bounded time.
        fuzzCheck(dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(60), [] { return !dsp::hasPendingWork(); }));
        for (long i = 0; i < long(files); ++i) {
            auto cell = rt::dynamicCast<JRImageCollectionViewCell>(
                page->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
            page->_showDisplayView(cell);
            if (auto panel = JRCollectionViewCell::previewPanel())
                fuzzCheck(panel->isHidden() || stickerCellsFuzzFinite(panel->frame()));
            fuzzCheck(dsp::runUntil(
                dsp::Clock::now() + std::chrono::seconds(60), [] { return !dsp::hasPendingWork(); }));
            if (auto panel = JRCollectionViewCell::previewPanel())
                fuzzCheck(panel->isHidden() || stickerCellsFuzzFinite(panel->frame()));
        }
        JRCollectionViewCell::_removeDisplayView();
        page->removeFromSuperview();
        window->setHidden(true);
    }
    JRConfigTool::free();
    return 0;
}
