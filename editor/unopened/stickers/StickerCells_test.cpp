// The sticker library's cells: the progress ring and pie, the grid's spacing, the sticker cell's
// load paths (file, download cache, network, photo library) with their failures and the retry on
// tap, and the long-press preview's placement, in a key window on the virtual clock.
#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRDataImageView.h"
#include "editor/unopened/stickers/JRImageCollectionViewCell.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "editor/unopened/stickers/KWStickerProgressView.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/LocalServer_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr cg::PixelRGBA kCellGrey { 128, 128, 128, 255 };
constexpr cg::PixelRGBA kCellRed { 220, 30, 30, 255 };

rt::Ref<UIImage> cellSolidImage(size_t width, size_t height, cg::PixelRGBA colour)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, colour));
}

// A PNG of one colour, as a sticker file holds it.
rt::Ref<NSData> cellPngData(size_t width, size_t height, cg::PixelRGBA colour)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), CGImage::filled(width, height, colour).get(), nullptr);
    CGImageDestinationFinalize(destination.get());
    return data;
}

// A GIF cut in half: it begins like a picture and decodes to none, as a download cut short may
// leave it.
rt::Ref<NSData> cellTruncatedGifData()
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), CGImage::filled(64, 64, kCellGrey).get(), nullptr);
    CGImageDestinationFinalize(destination.get());
    return data->subdataWithRange(0, data->length() / 2);
}

// Answers a 20 × 20 PNG of one colour.
void cellServePng(httplib::Response& response, cg::PixelRGBA colour)
{
    auto png = cellPngData(20, 20, colour);
    response.set_content(
        std::string(reinterpret_cast<const char*>(png->bytes().data()), png->length()), "image/png");
}

bool cellWaitFor(const std::function<bool()>& done)
{
    return dsp::runUntil(dsp::Clock::now() + 60s, done);
}

// ---- The progress view

TEST(KWStickerProgressViewTest, RingAndPieFollowTheFraction)
{
    dsp::VirtualClockScope clock;
    struct Case {
        const char* name;
        float progress;
        bool ring;
        bool spinning;
        bool pie;
        double pieEnd;
    };
    const Case cases[] = {
        { "nothing known yet", 0, true, true, true, 0 },
        { "half", 0.5f, true, false, true, 0.5 },
        { "near the end", 0.98f, true, false, true, 0.98f },
        // The 32-bit 0.99 is a little above the double 0.99: already complete.
        { "the 32-bit 0.99", 0.99f, true, true, false, 0 },
        { "complete: decoding", 1.0f, true, true, false, 0 },
        { "negative: only stored", -1, false, false, false, 0 },
        { "not a number: only stored", NAN, false, false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<KWStickerProgressView>();
        EXPECT_EQ(view->frame(), CGRectMake(0, 0, 37, 37));
        view->setProgress(c.progress);
        if (std::isnan(c.progress)) {
            EXPECT_TRUE(std::isnan(view->progress()));
        } else {
            EXPECT_EQ(view->progress(), c.progress);
        }
        EXPECT_EQ(bool(view->backCircle()), c.ring);
        EXPECT_EQ(view->isSpinning(), c.spinning);
        ASSERT_EQ(bool(view->foreCircle()), c.pie);
        if (c.pie) {
            EXPECT_NEAR(view->foreCircle()->strokeEnd(), c.pieEnd, 1e-6);
        }
        // A layout pass builds the shapes again in the same state.
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_EQ(bool(view->backCircle()), c.ring);
        EXPECT_EQ(view->isSpinning(), c.spinning);
        ASSERT_EQ(bool(view->foreCircle()), c.pie);
        if (c.pie) {
            EXPECT_NEAR(view->foreCircle()->strokeEnd(), c.pieEnd, 1e-6);
        }
    }
}

TEST(KWStickerProgressViewTest, SpinsAgainAfterAPauseAndResetsToNothing)
{
    dsp::VirtualClockScope clock;
    auto view = rt::make<KWStickerProgressView>();
    view->setProgress(0.3f);
    EXPECT_FALSE(view->isSpinning());
    view->setProgress(0);
    EXPECT_TRUE(view->isSpinning());
    // The ring starts at twelve o'clock; spinning it stops 0.2π short, still it closes.
    auto end = [&] { return *view->backCircle()->path()->currentPoint(); };
    EXPECT_NEAR(end().x, 20 + 19.5 * std::cos(1.3 * std::numbers::pi), 1e-6);
    EXPECT_NEAR(end().y, 20 + 19.5 * std::sin(1.3 * std::numbers::pi), 1e-6);
    view->setProgress(0.6f);
    EXPECT_FALSE(view->isSpinning());
    EXPECT_NEAR(end().x, 20, 1e-6);
    EXPECT_NEAR(end().y, 0.5, 1e-6);
    view->resetProgressView();
    EXPECT_FALSE(view->backCircle());
    EXPECT_FALSE(view->foreCircle());
    EXPECT_EQ(view->progress(), 0);
    EXPECT_TRUE(view->layer()->sublayers().empty());
}

// ---- The grid's spacing

TEST(JRCollectionViewCellTest, GridSpacingFromWidthItemAndMargin)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double width, item, margin, spacing;
    };
    const Case cases[] = {
        { 375, 80, 10, 11 }, // 4 columns
        { 89, 80, 10, 89 }, // narrower than one item and margin: no column, the width itself
        { 90, 80, 10, 5 }, // exactly one
        { 0, 80, 10, 0 },
        { 375, 0, 0, 375 }, // nothing fits a zero step: no column
        { 375, -10, 10, 375 },
        { 375, 80, -80, 375 },
        // Sizes that are no finite number: no column and no spacing, never NaN.
        { 375, kNaN, 10, 0 },
        { 375, kInfinity, 10, 0 },
        { 375, -kInfinity, 10, 0 },
        { kNaN, 80, 10, 0 },
        { kInfinity, 80, 10, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.item << " " << c.margin);
        EXPECT_DOUBLE_EQ(JRCollectionViewCell::gridSpacing(c.width, c.item, c.margin), c.spacing);
    }
}

// A page's delegate: what each tap on a ready sticker handed over.
class StickerCellsDelegate final : public rt::Object {
    RT_CLASS(StickerCellsDelegate, rt::Object)
public:
    struct Selection {
        rt::Ref<NSData> data;
        rt::Ref<UIImage> image;
        int64_t index;
    };
    void didSelectData(rt::Ref<NSData> data, rt::Ref<UIImage> image, int64_t index)
    {
        selections.push_back({ std::move(data), std::move(image), index });
    }
    std::vector<Selection> selections;
};

// ---- Cells in a key window

class StickerCellsTest : public KeyWindowTest {
protected:
    StickerCellsTest()
    {
        KWTipsGuideManager::turnOffForProcess();
        paths::setHomeDirectory(m_home.path());
        auto config = JRConfigTool::shareInstance();
        config->setNormalImage(cellSolidImage(8, 8, kCellGrey));
        config->setFailureImage(cellSolidImage(8, 8, kCellRed));
        m_server.server().Get(
            R"(/img/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
                std::string name = request.matches[1];
                {
                    std::unique_lock guard(m_lock);
                    ++m_hits[name];
                    m_released.wait(guard, [this] { return !m_holding; });
                    if (m_broken.count(name)) {
                        response.status = 500;
                        return;
                    }
                    if (auto body = m_bodies.find(name); body != m_bodies.end()) {
                        response.set_content(body->second, "image/gif");
                        return;
                    }
                }
                cellServePng(response, { 30, 160, 60, 255 });
            });
        // "/held/NAME": a picture once the gate opens.
        m_server.server().Get(R"(/held/(.*))", [this](const httplib::Request&, httplib::Response& response) {
            m_gate.wait();
            cellServePng(response, { 200, 120, 30, 255 });
        });
    }
    ~StickerCellsTest() override
    {
        m_gate.open();
        holdAnswers(false);
        JRCollectionViewCell::_removeDisplayView();
        KWDownloadManager::shareKWDownloadManager()->kw_cancel();
        dsp::runUntilIdle();
        JRConfigTool::free();
        paths::setHomeDirectory("");
        m_server.stop();
    }

    rt::Ref<NSURL> fileWith(const std::string& name, const rt::Ref<NSData>& bytes)
    {
        std::string path = paths::join(m_home.path(), name);
        std::ofstream(path, std::ios::binary)
            .write(bytes ? reinterpret_cast<const char*>(bytes->bytes().data()) : "",
                bytes ? std::streamsize(bytes->length()) : 0);
        return NSURL::fileURLWithPath(path);
    }
    rt::Ref<NSURL> remote(const std::string& name)
    {
        return NSURL::URLWithString(m_server.url("/img/" + name));
    }
    rt::Ref<NSURL> held(const std::string& name)
    {
        return NSURL::URLWithString(m_server.url("/held/" + name));
    }
    // The view's picture beside the stored one of `name` in testdata/.
    void expectPicture(UIView* view, const std::string& name, double scale = 2)
    {
        auto path = (std::filesystem::temp_directory_path() / (name + ".snapshot.png")).string();
        ASSERT_TRUE(UIKitDriver::snapshot(path, view, scale));
        auto shot = UIImage::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(shot);
        auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png");
        auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
        EXPECT_TRUE(result.matched) << result.message;
    }
    void breakRemote(const std::string& name, bool broken)
    {
        std::lock_guard guard(m_lock);
        if (broken)
            m_broken.insert(name);
        else
            m_broken.erase(name);
    }
    // While held, "/img/" requests are taken and answered only once the hold ends, so the test
    // sees what a sticker shows while it downloads.
    void holdAnswers(bool hold)
    {
        std::lock_guard guard(m_lock);
        m_holding = hold;
        m_released.notify_all();
    }
    // "/img/NAME" answers these bytes.
    void serve(const std::string& name, const rt::Ref<NSData>& body)
    {
        std::lock_guard guard(m_lock);
        m_bodies[name].assign(reinterpret_cast<const char*>(body->bytes().data()), body->length());
    }
    int hits(const std::string& name)
    {
        std::lock_guard guard(m_lock);
        return m_hits[name];
    }

    // A page the bar would show: 375 × 370 at the window's bottom.
    rt::Ref<JRCollectionViewCell> pageOf(const std::vector<rt::Id>& stickers)
    {
        auto page = rt::make<JRCollectionViewCell>();
        page->setFrame(CGRectMake(0, window->bounds().size.height - 370, 375, 370));
        window->addSubview(page);
        auto list = rt::make<NSMutableArray>();
        for (const auto& sticker : stickers)
            list->addObject(sticker);
        page->setCellData(list);
        window->layoutIfNeeded();
        dsp::runUntilIdle();
        return page;
    }
    static rt::Ref<JRImageCollectionViewCell> itemOf(const rt::Ref<JRCollectionViewCell>& page, long item)
    {
        return rt::dynamicCast<JRImageCollectionViewCell>(
            page->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }
    static bool shows(const rt::Ref<JRImageCollectionViewCell>& cell, const rt::Ref<UIImage>& image)
    {
        return cell && cell->image() == image;
    }
    CGPoint centreInWindow(const rt::Ref<UIView>& view) const
    {
        CGRect r = view->convertRectToView(view->bounds(), window.get());
        return { r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 };
    }

    TemporaryFolder m_home;
    LocalServer m_server;
    Gate m_gate;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_holding { false };
    std::map<std::string, int> m_hits;
    std::set<std::string> m_broken;
    std::map<std::string, std::string> m_bodies;
};

TEST_F(StickerCellsTest, FourColumnsElevenApartOnAPage)
{
    std::vector<rt::Id> stickers;
    auto png = cellPngData(16, 16, kCellGrey);
    for (int i = 0; i < 6; ++i)
        stickers.push_back(
            JRStickerContent::stickerContentWithContent(fileWith("s" + std::to_string(i) + ".png", png)));
    auto page = pageOf(stickers);
    const double xs[] = { 11, 102, 193, 284, 11, 102 };
    for (long i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto cell = itemOf(page, i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame(), CGRectMake(xs[i], i < 4 ? 11 : 102, 80, 80));
    }
}

TEST_F(StickerCellsTest, TheLongPressGuideShowsOverTheFirstStickerOfTheFirstPageOnly)
{
    // A guide that keeps its counts in memory and shows, in place of the fixture's silent one.
    struct GuideOn {
        rt::Ref<KWTipsGuideManager> quiet = KWTipsGuideManager::manager();
        GuideOn()
        {
            KWTipsGuideManager::setManagerForTests(
                rt::make<KWTipsGuideManager>(KWTipsGuideManager::MemoryOnly {}));
        }
        ~GuideOn() { KWTipsGuideManager::setManagerForTests(quiet); }
    } guideOn;
    auto guides = [&] {
        std::vector<rt::Ref<KWTipsGuideView>> found;
        for (auto& view : window->subviews())
            if (auto guide = rt::dynamicCast<KWTipsGuideView>(view))
                found.push_back(guide);
        return found;
    };
    auto png = cellPngData(16, 16, kCellGrey);
    auto tip = NSBundleKWME::KWME_localizedStringForKey("_KWME_UserGuide_StickerView_DisplayView_LongPress");
    ASSERT_TRUE(tip);

    // The first page: one guide over its first sticker, in the window's points (the page sits at
    // the window's bottom, so the grid's own points would be far off).
    auto first = pageOf({ JRStickerContent::stickerContentWithContent(fileWith("a.png", png)),
        JRStickerContent::stickerContentWithContent(fileWith("b.png", png)) });
    auto firstCell = itemOf(first, 0);
    ASSERT_TRUE(firstCell);
    auto shown = guides();
    ASSERT_EQ(shown.size(), 1u);
    CGRect expected = firstCell->convertRectToView(firstCell->bounds(), window.get());
    EXPECT_EQ(NSStringFromCGRect(shown[0]->maskRect()), NSStringFromCGRect(expected));
    EXPECT_EQ(NSStringFromCGRect(expected),
        NSStringFromCGRect(CGRectMake(11, window->bounds().size.height - 370 + 11, 80, 80)));
    EXPECT_EQ(shown[0]->tipsStr(), tip->utf8());
    shown[0]->removeFromSuperview();

    // A second page, and the first page shown again: the guide has had its one showing.
    auto second = pageOf({ JRStickerContent::stickerContentWithContent(fileWith("c.png", png)) });
    auto firstStickers = first->cellData();
    first->setCellData(firstStickers);
    dsp::runUntilIdle();
    EXPECT_TRUE(guides().empty());
}

TEST_F(StickerCellsTest, FileAndCachedStickersEndReadyOrFailed)
{
    auto config = JRConfigTool::shareInstance();
    auto manager = KWDownloadManager::shareKWDownloadManager();
    std::filesystem::create_directories(manager->cacheFolder());
    struct Case {
        const char* name;
        bool cached; // a remote sticker whose bytes are in the download cache, else a file
        rt::Ref<NSData> bytes; // nothing: no file at all
        int64_t state;
        bool atOnce; // settled while the cell is configured, before any decode
    };
    const Case cases[] = {
        { "png", false, cellPngData(16, 16, kCellGrey), JRStickerContentStateReady, true },
        // A picture's signature and no picture: failed once the decode finds nothing.
        { "gif-looking junk", false, NSData::dataWithText("GIF89a but nothing more"),
            JRStickerContentStateFailed, false },
        { "truncated gif", false, cellTruncatedGifData(), JRStickerContentStateFailed, false },
        { "text", false, NSData::dataWithText("not a picture"), JRStickerContentStateFailed, true },
        { "empty", false, NSData::dataWithText(""), JRStickerContentStateFailed, true },
        { "missing", false, nullptr, JRStickerContentStateFailed, true },
        { "cached png", true, cellPngData(16, 16, kCellGrey), JRStickerContentStateReady, true },
        { "cached text", true, NSData::dataWithText("not a picture"), JRStickerContentStateFailed, true },
        { "cached truncated gif", true, cellTruncatedGifData(), JRStickerContentStateFailed, false },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "case" + std::to_string(index++) + ".png";
        rt::Ref<NSURL> url;
        if (c.cached) {
            url = remote(name);
            std::ofstream(paths::join(manager->cacheFolder(), KWDownloadManager::cacheNameOfURL(url.get())),
                std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes->bytes().data()),
                    std::streamsize(c.bytes->length()));
        } else {
            url = c.bytes ? fileWith(name, c.bytes)
                          : NSURL::fileURLWithPath(paths::join(m_home.path(), "nowhere.png"));
        }
        auto sticker = JRStickerContent::stickerContentWithContent(url);
        auto cell = rt::make<JRImageCollectionViewCell>();
        cell->setFrame(CGRectMake(0, 0, 80, 80));
        cell->setCellData(sticker);
        EXPECT_TRUE(cell->bottomView()->isHidden());
        if (c.atOnce) {
            EXPECT_EQ(sticker->state(), c.state);
        }
        JRDataImageView::waitForDecodes();
        dsp::runUntilIdle();
        EXPECT_EQ(sticker->state(), c.state);
        if (c.state == JRStickerContentStateFailed) {
            EXPECT_EQ(cell->image(), config->failureImage());
        } else {
            EXPECT_TRUE(cell->image() && cell->image() != config->failureImage());
        }
        // No request to the server.
        EXPECT_EQ(hits(name), 0);
    }
}

TEST_F(StickerCellsTest, ADownloadThatLooksLikeAPictureAndGivesNoneFails)
{
    auto config = JRConfigTool::shareInstance();
    struct Case {
        const char* name;
        rt::Ref<NSData> body;
    };
    const Case cases[] = {
        { "junk.gif", NSData::dataWithText("GIF89a and then some text") },
        { "cut.gif", cellTruncatedGifData() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.name, c.body);
        auto sticker = JRStickerContent::stickerContentWithContent(remote(c.name));
        auto cell = rt::make<JRImageCollectionViewCell>();
        cell->setFrame(CGRectMake(0, 0, 80, 80));
        cell->setCellData(sticker);
        ASSERT_EQ(sticker->state(), JRStickerContentStateDownloading);
        ASSERT_TRUE(cellWaitFor([&] { return sticker->state() != JRStickerContentStateDownloading; }));
        JRDataImageView::waitForDecodes();
        dsp::runUntilIdle();
        EXPECT_EQ(sticker->state(), JRStickerContentStateFailed);
        EXPECT_EQ(cell->image(), config->failureImage());
        EXPECT_TRUE(cell->progressView()->isHidden());
    }
}

TEST_F(StickerCellsTest, RemoteStickerDownloadsFailsAndIsFetchedAgainOnTap)
{
    auto config = JRConfigTool::shareInstance();
    breakRemote("b.png", true);
    holdAnswers(true);
    auto good = JRStickerContent::stickerContentWithContent(remote("a.png"));
    auto bad = JRStickerContent::stickerContentWithContent(remote("b.png"));
    auto page = pageOf({ good, bad });
    auto goodCell = itemOf(page, 0);
    auto badCell = itemOf(page, 1);
    ASSERT_TRUE(goodCell && badCell);
    EXPECT_EQ(bad->state(), JRStickerContentStateDownloading);
    EXPECT_FALSE(badCell->progressView()->isHidden());

    holdAnswers(false);
    ASSERT_TRUE(cellWaitFor([&] {
        return good->state() == JRStickerContentStateReady && bad->state() == JRStickerContentStateFailed;
    }));
    EXPECT_TRUE(badCell->progressView()->isHidden());
    EXPECT_EQ(badCell->image(), config->failureImage());
    EXPECT_TRUE(cellWaitFor([&] { return goodCell->image() && goodCell->image() != config->normalImage(); }));

    // The server mends; a tap on the failed sticker starts it again with the progress shown.
    breakRemote("b.png", false);
    int before = hits("b.png");
    holdAnswers(true);
    ui::touchTap(*window, centreInWindow(badCell));
    EXPECT_EQ(bad->state(), JRStickerContentStateDownloading);
    EXPECT_FALSE(badCell->progressView()->isHidden());
    holdAnswers(false);
    ASSERT_TRUE(cellWaitFor([&] { return bad->state() == JRStickerContentStateReady; }));
    EXPECT_GT(hits("b.png"), before);
    EXPECT_TRUE(badCell->progressView()->isHidden());

    // Now cached: a new cell shows it without the network.
    int cachedHits = hits("a.png");
    auto again = JRStickerContent::stickerContentWithContent(remote("a.png"));
    auto cell = rt::make<JRImageCollectionViewCell>();
    cell->setCellData(again);
    EXPECT_EQ(again->state(), JRStickerContentStateReady);
    EXPECT_EQ(hits("a.png"), cachedHits);
}

TEST_F(StickerCellsTest, TapOnAFailedFileStickerDoesNothing)
{
    auto config = JRConfigTool::shareInstance();
    auto sticker
        = JRStickerContent::stickerContentWithContent(fileWith("junk.png", NSData::dataWithText("junk")));
    auto page = pageOf({ sticker });
    auto cell = itemOf(page, 0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(sticker->state(), JRStickerContentStateFailed);
    // Only the tap: a file has nothing to fetch again, so it stays failed and shows the failure.
    ui::touchTap(*window, centreInWindow(cell));
    dsp::runUntilIdle();
    EXPECT_EQ(sticker->state(), JRStickerContentStateFailed);
    EXPECT_EQ(cell->image(), config->failureImage());
}

TEST_F(StickerCellsTest, AReusedCellKeepsItsNewStickerWhenAnOldDownloadEnds)
{
    auto late = JRStickerContent::stickerContentWithContent(held("late.png"));
    auto file
        = JRStickerContent::stickerContentWithContent(fileWith("now.png", cellPngData(16, 16, kCellGrey)));
    auto cell = rt::make<JRImageCollectionViewCell>();
    cell->setFrame(CGRectMake(0, 0, 80, 80));
    cell->setCellData(late);
    EXPECT_EQ(late->state(), JRStickerContentStateDownloading);

    // Reused for a file sticker while the download still runs.
    cell->prepareForReuse();
    cell->setCellData(file);
    ASSERT_TRUE(cellWaitFor([&] { return bool(cell->image()); }));
    auto shown = cell->image();

    // The old download ends: its sticker is ready, the cell keeps what it shows.
    m_gate.open();
    ASSERT_TRUE(cellWaitFor([&] { return late->state() == JRStickerContentStateReady; }));
    // Every decode the answer might have started is done.
    ASSERT_TRUE(cellWaitFor([] { return !dsp::hasPendingWork(); }));
    EXPECT_EQ(cell->image(), shown);
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_EQ(cell->sticker(), file);
}

TEST_F(StickerCellsTest, AnAssetCellShowsAPhotoOnlyWhileItStillShowsThatSticker)
{
    phototest::PhotosFixture library;
    library.writeJPEG("p.jpg", 30, 40);
    library.writeManifest(
        R"({"assets": [{"id": "slow", "file": "p.jpg", "size": [300, 400], "degraded": true}]})");
    ASSERT_EQ(library.load(), "");
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    photos::resetImageRequestsForTests();
    auto found = PHAsset::fetchAssetsWithLocalIdentifiers({ "slow" }, nullptr);
    ASSERT_TRUE(found && found->count() == 1);
    auto asset = found->at<PHAsset>(0);
    auto config = JRConfigTool::shareInstance();

    // The library answers a degraded picture and keeps the final one back.
    photos::holdFinalImages();
    auto kept = JRStickerContent::stickerContentWithContent(asset);
    auto moved = JRStickerContent::stickerContentWithContent(asset);
    auto keeper = rt::make<JRImageCollectionViewCell>();
    auto mover = rt::make<JRImageCollectionViewCell>();
    for (const auto& cell : { keeper, mover })
        cell->setFrame(CGRectMake(0, 0, 80, 80));
    keeper->setCellData(kept);
    mover->setCellData(moved);
    EXPECT_FALSE(keeper->progressView()->isHidden());
    ASSERT_TRUE(cellWaitFor(
        [&] { return keeper->image() != config->normalImage() && mover->image() != config->normalImage(); }));
    EXPECT_TRUE(keeper->progressView()->isHidden());
    auto degraded = keeper->image();

    // One cell is reused for a file sticker before the final picture comes.
    auto file
        = JRStickerContent::stickerContentWithContent(fileWith("now.png", cellPngData(16, 16, kCellGrey)));
    mover->prepareForReuse();
    mover->setCellData(file);
    ASSERT_TRUE(cellWaitFor([&] { return bool(mover->image()); }));
    auto fileImage = mover->image();

    photos::releaseImageRequests();
    ASSERT_TRUE(photos::waitForImageRequests(30));
    ASSERT_TRUE(cellWaitFor([&] { return keeper->image() != degraded; }));
    dsp::runUntilIdle();
    EXPECT_EQ(mover->image(), fileImage);
    EXPECT_EQ(moved->state(), JRStickerContentStateReady);
    EXPECT_EQ(kept->state(), JRStickerContentStateReady);
    photos::resetImageRequestsForTests();
}

TEST_F(StickerCellsTest, StoredPicturesOfAPageAndItsPreview)
{
    auto ready = JRStickerContent::stickerContentWithContent(
        fileWith("ready.png", cellPngData(16, 16, { 40, 90, 220, 255 })));
    auto loading = JRStickerContent::stickerContentWithContent(held("loading.png"));
    loading->setProgress(0.5f);
    auto failed
        = JRStickerContent::stickerContentWithContent(fileWith("failed.png", NSData::dataWithText("junk")));
    auto page = pageOf({ rt::Id(ready), rt::Id(loading), rt::Id(failed) });
    auto readyCell = itemOf(page, 0);
    auto loadingCell = itemOf(page, 1);
    ASSERT_TRUE(readyCell && loadingCell);
    ASSERT_TRUE(
        cellWaitFor([&] { return readyCell->image() != JRConfigTool::shareInstance()->normalImage(); }));
    EXPECT_EQ(loading->state(), JRStickerContentStateDownloading);
    ASSERT_TRUE(loadingCell->progressView()->foreCircle());
    EXPECT_NEAR(loadingCell->progressView()->foreCircle()->strokeEnd(), 0.5, 1e-6);
    expectPicture(page.get(), "sticker-page-ready-loading-failed");

    // Held on the ready sticker: the panel above it, the sticker highlighted.
    root->view()->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    ui::TouchDriver touches(*window);
    size_t finger = touches.down(centreInWindow(readyCell));
    touches.wait(1.0);
    ASSERT_TRUE(cellWaitFor([] {
        auto panel = JRCollectionViewCell::previewPanel();
        return panel && !panel->isHidden() && JRCollectionViewCell::previewImageView()->layer()->contents();
    }));
    dsp::runFor(100ms);
    // The whole window at one pixel a point: half the sides keep the picture cheap to encode.
    expectPicture(window.get(), "sticker-long-press-preview", 1);
    touches.up(finger);
}

TEST_F(StickerCellsTest, ATapOnAReadyStickerHandsItsBytesAndImageToTheDelegate)
{
    auto png = cellPngData(16, 16, kCellGrey);
    auto loading = JRStickerContent::stickerContentWithContent(held("wait.png"));
    auto ready = JRStickerContent::stickerContentWithContent(fileWith("ready.png", png));
    auto page = pageOf({ rt::Id(loading), rt::Id(ready) });
    auto delegate = rt::make<StickerCellsDelegate>();
    page->setDelegate(delegate);
    ASSERT_EQ(ready->state(), JRStickerContentStateReady);

    // A sticker still downloading gives nothing; the ready one its bytes, image and place.
    ui::touchTap(*window, centreInWindow(itemOf(page, 0)));
    ui::touchTap(*window, centreInWindow(itemOf(page, 1)));
    ASSERT_TRUE(cellWaitFor([&] { return !delegate->selections.empty(); }));
    dsp::runUntilIdle();
    ASSERT_EQ(delegate->selections.size(), 1u);
    const auto& chosen = delegate->selections[0];
    EXPECT_EQ(chosen.index, 1);
    ASSERT_TRUE(chosen.data && chosen.image);
    EXPECT_EQ(chosen.data->length(), png->length());

    // Without a delegate a tap is harmless.
    page->setDelegate(nullptr);
    ui::touchTap(*window, centreInWindow(itemOf(page, 1)));
    dsp::runFor(100ms);
    EXPECT_EQ(delegate->selections.size(), 1u);
}

TEST_F(StickerCellsTest, APageOfOtherObjectsShowsEmptyCellsAndAnswersNothing)
{
    // Anything but an array shows an empty page; objects that are no stickers leave their cells empty.
    auto page = pageOf({ rt::Id(NSString::string("not a sticker")), rt::Id(NSURL::URLWithString("x")) });
    auto cell = itemOf(page, 0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->sticker());
    ui::touchTap(*window, centreInWindow(cell));
    ui::TouchDriver touches(*window);
    size_t finger = touches.down(centreInWindow(cell));
    touches.wait(1.0);
    EXPECT_TRUE(!JRCollectionViewCell::previewPanel() || JRCollectionViewCell::previewPanel()->isHidden());
    touches.up(finger);
    page->setCellData(NSString::string("no array"));
    dsp::runUntilIdle();
    EXPECT_FALSE(itemOf(page, 0));
}

// ---- The preview's placement

TEST(JRCollectionViewCellPreviewTest, PanelAboveBelowAndInsideTheWindow)
{
    const CGSize window { 375, 812 };
    struct Case {
        const char* name;
        CGRect item;
        CGSize image;
        std::optional<CGRect> panel;
    };
    const Case cases[] = {
        // Room above: a panel twice the item (less the padding) centred over it.
        { "middle", { { 102, 500 }, { 80, 80 } }, { 40, 40 }, CGRect { { 52, 305 }, { 180, 180 } } },
        // Wide picture: the height sets the scale, the width then passes the window and shrinks.
        { "wide", { { 102, 500 }, { 80, 80 } }, { 400, 100 }, CGRect { { 0, 379 }, { 375, 106 } } },
        // Near the top: no room above, the panel goes below the sticker at its full size.
        { "near the top", { { 102, 20 }, { 80, 80 } }, { 40, 40 }, CGRect { { 52, 115 }, { 180, 180 } } },
        // Little room above: shrunk to fit.
        { "some room above", { { 102, 150 }, { 80, 80 } }, { 40, 40 },
            CGRect { { 87.5, 26 }, { 109, 109 } } },
        // Near the right edge: moved left to end at the window's edge.
        { "near the right", { { 290, 500 }, { 80, 80 } }, { 40, 40 }, CGRect { { 195, 305 }, { 180, 180 } } },
        // Near the left edge: held at 0.
        { "near the left", { { 5, 500 }, { 80, 80 } }, { 40, 40 }, CGRect { { 0, 305 }, { 180, 180 } } },
        { "no picture", { { 102, 500 }, { 80, 80 } }, { 0, 0 }, std::nullopt },
        { "no height", { { 102, 500 }, { 80, 80 } }, { 40, 0 }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = JRCollectionViewCell::previewFrame(c.item, c.image, window, CGPointZero, 10);
        ASSERT_EQ(bool(frame), bool(c.panel));
        if (frame) {
            EXPECT_EQ(NSStringFromCGRect(*frame), NSStringFromCGRect(*c.panel));
        }
    }
}

TEST_F(StickerCellsTest, LongPressPreviewFollowsTheFingerAndGoes)
{
    auto png = cellPngData(16, 16, kCellGrey);
    auto a = JRStickerContent::stickerContentWithContent(fileWith("a.png", png));
    auto b = JRStickerContent::stickerContentWithContent(fileWith("b.png", png));
    auto failed
        = JRStickerContent::stickerContentWithContent(fileWith("c.png", NSData::dataWithText("junk")));
    auto page = pageOf({ a, b, failed });
    auto cellA = itemOf(page, 0);
    auto cellB = itemOf(page, 1);
    auto cellC = itemOf(page, 2);
    ASSERT_TRUE(cellA && cellB && cellC);
    ASSERT_TRUE(cellWaitFor([&] { return cellA->image() != JRConfigTool::shareInstance()->normalImage(); }));

    ui::TouchDriver touches(*window);
    // Down on the empty strip above the first row: nothing highlighted, no panel.
    CGPoint gap = centreInWindow(cellA);
    gap.y -= 45;
    size_t finger = touches.down(gap);
    touches.wait(1.0);
    EXPECT_FALSE(page->longPressIndexPath());
    EXPECT_TRUE(!JRCollectionViewCell::previewPanel() || JRCollectionViewCell::previewPanel()->isHidden());

    // Onto the first sticker: highlighted, its preview shown once its image is in.
    touches.move(finger, centreInWindow(cellA));
    ASSERT_TRUE(page->longPressIndexPath());
    EXPECT_EQ(page->longPressIndexPath()->item(), 0);
    EXPECT_FALSE(cellA->maskLayer()->isHidden());
    ASSERT_TRUE(cellWaitFor([] {
        auto panel = JRCollectionViewCell::previewPanel();
        return panel && !panel->isHidden();
    }));
    EXPECT_EQ(JRCollectionViewCell::previewSticker(), a);

    // On to the failed one: the highlight moves, the panel hides.
    touches.move(finger, centreInWindow(cellC));
    EXPECT_TRUE(cellA->maskLayer()->isHidden());
    EXPECT_FALSE(cellC->maskLayer()->isHidden());
    EXPECT_TRUE(JRCollectionViewCell::previewPanel()->isHidden());

    touches.up(finger);
    EXPECT_FALSE(page->longPressIndexPath());
    EXPECT_TRUE(cellC->maskLayer()->isHidden());
    EXPECT_FALSE(JRCollectionViewCell::previewPanel());
}

TEST_F(StickerCellsTest, NoPreviewForAPictureOfNoSize)
{
    // No placeholder, and a sticker still downloading: not failed, yet no picture to size by.
    JRConfigTool::shareInstance()->setNormalImage(nullptr);
    auto sticker = JRStickerContent::stickerContentWithContent(held("hollow.gif"));
    auto page = pageOf({ sticker });
    auto cell = itemOf(page, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(sticker->state(), JRStickerContentStateDownloading);
    EXPECT_FALSE(cell->image());
    page->_showDisplayView(cell);
    ASSERT_TRUE(JRCollectionViewCell::previewPanel());
    EXPECT_TRUE(JRCollectionViewCell::previewPanel()->isHidden());
    CGRect frame = JRCollectionViewCell::previewPanel()->frame();
    EXPECT_TRUE(std::isfinite(frame.size.width) && std::isfinite(frame.origin.y));
}

} // namespace

RT_IMPLEMENT(StickerCellsDelegate)
{
    cls.method<&StickerCellsDelegate::didSelectData>("didSelectData:thumbnailImage:index:");
}
