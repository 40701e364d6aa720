// The filter bar: which model is selected and centred at creation (also for a type not in the list,
// duplicates and an empty list), taps that move the selection and tell the delegate once, the cells'
// size with and without a bottom inset, thumbnails asked on the bar's queue and names on main, a
// data source that answers nothing, a thumbnail that arrives after its cell was reused, head
// truncation, and a stored picture of the thirteen effects with type 3 selected.
#include "editor/unopened/filters/JRFilterBar.h"

#include "editor/KWFilterEffects.h"
#include "editor/unopened/filters/FilterPhoto_test.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/dispatch/Thread.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Answers thumbnails and names as the photo editor does, recording where it was asked. Types in
// `held` wait for open() before their thumbnail is answered.
class JRFilterBarTestSource final : public rt::Object {
    RT_CLASS(JRFilterBarTestSource, rt::Object)
public:
    rt::Ref<UIImage> imageFor(long type)
    {
        {
            std::unique_lock lock(m_lock);
            m_imageAsks.push_back(type);
            if (!dsp::isMainThread() && dsp::currentQueue()
                && dsp::currentQueue()->label() == "com.JRFilterBar.SerialQueue")
                ++m_onBarQueue;
            m_opened.wait(lock, [&] { return m_open || type != held; });
        }
        return KWFilterImageForType(photo, type);
    }
    rt::Ref<NSString> nameFor(long type)
    {
        namesOnMain &= dsp::isMainThread();
        if (type == longNamed)
            return nsstr("AVeryLongEffectNameThatEndsInSepia");
        return nsstr(std::string(KWFilterNameForType(type)));
    }
    void open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_opened.notify_all();
    }
    std::vector<long> imageAsks()
    {
        std::lock_guard guard(m_lock);
        return m_imageAsks;
    }
    int onBarQueue()
    {
        std::lock_guard guard(m_lock);
        return m_onBarQueue;
    }

    ~JRFilterBarTestSource() override
    {
        if (gone)
            *gone = dsp::isMainThread() ? Gone::onMain : Gone::offMain;
    }

    enum class Gone { not_yet, onMain, offMain };
    rt::Ref<UIImage> photo { filters_test::filterTestPhoto() };
    std::shared_ptr<std::atomic<Gone>> gone;
    long held { -1 };
    long longNamed { -1 };
    bool namesOnMain { true };

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open { false };
    std::vector<long> m_imageAsks;
    int m_onBarQueue { 0 };
};

RT_IMPLEMENT(JRFilterBarTestSource)
{
    cls.protocol("JRFilterBarDataSource");
    cls.method<&JRFilterBarTestSource::imageFor>("jr_async_filterBarImageForEffectType:");
    cls.method<&JRFilterBarTestSource::nameFor>("jr_filterBarNameForEffectType:");
}

class JRFilterBarTestDelegate final : public rt::Object {
    RT_CLASS(JRFilterBarTestDelegate, rt::Object)
public:
    struct Call final {
        JRFilterBar* bar;
        rt::Ref<UIImage> image;
        long type;
    };
    void didSelect(const rt::Id& bar, const rt::Ref<UIImage>& image, long type)
    {
        calls.push_back({ dynamic_cast<JRFilterBar*>(bar.get()), image, type });
    }
    std::vector<Call> calls;
};

RT_IMPLEMENT(JRFilterBarTestDelegate)
{
    cls.protocol("JRFilterBarDelegate");
    cls.method<&JRFilterBarTestDelegate::didSelect>("jr_filterBar:didSelectImage:effectType:");
}

// Answers nothing at all.
class JRFilterBarTestSilent final : public rt::Object {
    RT_CLASS(JRFilterBarTestSilent, rt::Object)
public:
    JRFilterBarTestSilent() = default;
};

RT_IMPLEMENT(JRFilterBarTestSilent) { }

namespace {

rt::Ref<NSArray> jrFilterBarTypes(std::vector<long> types)
{
    auto list = NSMutableArray::array();
    for (long type : types)
        list->addObject(NSNumber::numberWithLongLong(type));
    return list;
}

std::vector<long> jrFilterBarAllTypes()
{
    std::vector<long> types;
    for (long type = 0; type <= 12; ++type)
        types.push_back(type);
    return types;
}

class JRFilterBarTest : public KeyWindowTest {
protected:
    ~JRFilterBarTest() override { dropBar(); }

    // Thumbnails still on the bar's queue answer, and the bar leaves the screen, before the next
    // bar or the next test: a replaced bar's thumbnails once ran on into the program's exit.
    void dropBar()
    {
        if (source)
            source->open();
        if (bar) {
            bar->serialQueue().sync([] {});
            bar->removeFromSuperview();
        }
        dsp::runUntilIdle();
    }

    // A bar 375 wide at `origin` in the root view, shown and laid out.
    rt::Ref<JRFilterBar> showBar(std::vector<long> types, long selected, CGPoint origin = { 0, 100 },
        double height = 100, bool withSource = true)
    {
        dropBar();
        bar = rt::make<JRFilterBar>(
            CGRect { origin, { 375, height } }, selected, jrFilterBarTypes(std::move(types)).get());
        if (withSource) {
            source = rt::make<JRFilterBarTestSource>();
            bar->setDataSource(source);
        }
        delegate = rt::make<JRFilterBarTestDelegate>();
        bar->setDelegate(delegate);
        root->view()->addSubview(bar);
        window->layoutIfNeeded();
        return bar;
    }

    rt::Ref<JRFilterBarCell> cellAt(long item)
    {
        window->layoutIfNeeded();
        return rt::dynamicCast<JRFilterBarCell>(
            bar->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }

    // The selected model's cell's centre, against the row's visible middle.
    double selectionOffCentre()
    {
        auto view = bar->collectionView();
        long index = -1;
        for (size_t i = 0; i < bar->list().size(); ++i) {
            if (bar->list()[i] == bar->selectModel())
                index = long(i);
        }
        auto attributes = view->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(index, 0));
        return CGRectGetMidX(attributes->frame()) - (view->contentOffset().x + view->bounds().size.width / 2);
    }

    bool framedIn(long item, const rt::Ref<UIColor>& color)
    {
        auto cell = cellAt(item);
        return cell && cell->showImgView()->layer()->borderColor() == color->CGColor()
            && cell->showImgView()->layer()->borderWidth() == 2.5 && cell->bottomLab()->textColor() == color;
    }

    void tapItem(long item)
    {
        auto cell = cellAt(item);
        ASSERT_TRUE(cell) << "item " << item << " is not on screen";
        CGRect frame = cell->convertRectToView(cell->bounds(), window.get());
        ui::touchTap(*window, { CGRectGetMidX(frame), CGRectGetMidY(frame) });
        dsp::advance(1s);
    }

    bool waitForThumbnails(std::vector<long> items)
    {
        return dsp::runUntil(dsp::Clock::now() + 30s, [&] {
            for (long item : items) {
                if (!bar->list()[size_t(item)]->image())
                    return false;
            }
            return true;
        });
    }

    rt::Ref<JRFilterBar> bar;
    rt::Ref<JRFilterBarTestSource> source;
    rt::Ref<JRFilterBarTestDelegate> delegate;
};

TEST_F(JRFilterBarTest, TheSelectedEffectIsFramedAndCentred)
{
    showBar(jrFilterBarAllTypes(), 3);
    ASSERT_EQ(bar->list().size(), 13u);
    EXPECT_EQ(bar->defalutEffectType(), 3);
    ASSERT_TRUE(bar->selectModel());
    EXPECT_EQ(bar->selectModel(), bar->list()[3]);
    EXPECT_NEAR(selectionOffCentre(), 0, 0.5);
    EXPECT_TRUE(framedIn(3, bar->selectColor()));
    for (long item : { 2L, 4L })
        EXPECT_TRUE(framedIn(item, bar->defaultColor())) << item;
    // The creation colours: gray and blue.
    EXPECT_EQ(bar->defaultColor()->CGColor(), UIColor::grayColor()->CGColor());
    EXPECT_EQ(bar->selectColor()->CGColor(), UIColor::blueColor()->CGColor());
}

TEST_F(JRFilterBarTest, TheSelectionAtCreation)
{
    struct Case {
        const char* name;
        std::vector<long> types;
        long selected;
        long expectedIndex; // -1: nothing selected
    };
    const Case cases[] = {
        { "type in the list", { 0, 1, 2 }, 2, 2 },
        { "type not in the list", { 4, 5, 6 }, 9, 0 },
        { "duplicates: the last equal one", { 7, 3, 7, 1 }, 7, 2 },
        { "empty list", {}, 0, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showBar(c.types, c.selected);
        if (c.expectedIndex < 0) {
            EXPECT_FALSE(bar->selectModel());
            EXPECT_EQ(bar->collectionView()->numberOfItemsInSection(0), 0);
            // Scrolling to no selection leaves the row where it is.
            bar->_scrollView_jrAnimated(true);
            EXPECT_EQ(bar->collectionView()->contentOffset().x, 0);
        } else {
            ASSERT_TRUE(bar->selectModel());
            EXPECT_EQ(bar->selectModel(), bar->list()[size_t(c.expectedIndex)]);
        }
        // Each bar has a queue of its own: its thumbnails are done before the next bar replaces
        // it, or they would still be drawing when the program ends.
        bar->serialQueue().sync([] {});
        dsp::runUntilIdle();
        bar->removeFromSuperview();
    }
    // A text in the list reads as the integer it holds, anything else as type 0.
    auto mixed = NSArray::array({ nsstr("5"), NSNumber::numberWithInt(6), NSNull::null(), nsstr("sepia") });
    auto made = rt::make<JRFilterBar>(CGRect { { 0, 0 }, { 375, 100 } }, 6, mixed.get());
    ASSERT_EQ(made->list().size(), 4u);
    EXPECT_EQ(made->list()[0]->effectType(), 5);
    EXPECT_EQ(made->list()[2]->effectType(), 0);
    EXPECT_EQ(made->list()[3]->effectType(), 0);
    EXPECT_EQ(made->selectModel(), made->list()[1]);
}

TEST_F(JRFilterBarTest, TappingAnotherEffectSelectsItAndTellsTheDelegateOnce)
{
    showBar(jrFilterBarAllTypes(), 3);
    ASSERT_TRUE(waitForThumbnails({ 2, 3, 4 }));
    tapItem(3);
    EXPECT_TRUE(delegate->calls.empty()) << "the selected cell tapped again";

    tapItem(2);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].bar, bar.get());
    EXPECT_EQ(delegate->calls[0].type, 2);
    EXPECT_EQ(delegate->calls[0].image, bar->list()[2]->image());
    EXPECT_TRUE(delegate->calls[0].image);
    EXPECT_EQ(bar->selectModel(), bar->list()[2]);
    EXPECT_TRUE(framedIn(2, bar->selectColor()));
    EXPECT_TRUE(framedIn(3, bar->defaultColor()));
    EXPECT_NEAR(selectionOffCentre(), 0, 0.5);

    // No delegate: the selection still moves.
    bar->setDelegate(nullptr);
    tapItem(3);
    EXPECT_EQ(bar->selectModel(), bar->list()[3]);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(JRFilterBarTest, CellsAre100WideAndShorterByABottomInset)
{
    const double screenHeight = UIScreen::mainScreen()->bounds().size.height;
    const double bottomInset = UIScreen::kPhoneSafeArea.bottom;
    struct Case {
        const char* name;
        CGPoint origin;
        double cellHeight;
    };
    const Case cases[] = {
        { "clear of the home indicator", { 0, 100 }, 134 },
        { "at the bottom edge", { 0, screenHeight - 134 }, 134 - bottomInset },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showBar(jrFilterBarAllTypes(), 0, c.origin, 134);
        EXPECT_EQ(bar->cellSize().width, 100);
        EXPECT_EQ(bar->cellSize().height, c.cellHeight);
        EXPECT_EQ(bar->backgroundView()->frame().size.height, c.cellHeight);
        auto cell = cellAt(1);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().size.width, 100);
        EXPECT_EQ(cell->frame().origin.x, 105);
        // The picture above a 25-point title, which is inset 2.5 on each side.
        EXPECT_EQ(cell->showImgView()->frame().size.height, c.cellHeight - 25);
        CGRect title = cell->bottomLab()->frame();
        EXPECT_EQ(title.origin.x, 2.5);
        EXPECT_EQ(title.size.width, 95);
        EXPECT_EQ(title.size.height, 25);
        bar->removeFromSuperview();
    }
}

TEST_F(JRFilterBarTest, ThumbnailsComeFromTheBarsQueueAndNamesFromMain)
{
    showBar(jrFilterBarAllTypes(), 0, { 0, 100 }, 100, false);
    source = rt::make<JRFilterBarTestSource>();
    source->longNamed = 2;
    bar->setDataSource(source);
    bar->collectionView()->reloadData();
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForThumbnails({ 0, 1, 2, 3 }));
    auto asks = source->imageAsks();
    EXPECT_EQ(asks.size(), size_t(source->onBarQueue()));
    // In the order the cells were configured, each model asked until its thumbnail is in.
    ASSERT_GE(asks.size(), 4u);
    EXPECT_EQ(std::vector<long>(asks.begin(), asks.begin() + 4), (std::vector<long> { 0, 1, 2, 3 }));
    EXPECT_TRUE(source->namesOnMain);
    auto cell = cellAt(1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bottomLab()->text(), std::string(KWFilterNameForType(1)));
    EXPECT_EQ(cell->showImgView()->image(), bar->list()[1]->image());
    // A name too long for the cell loses its head, so its end stays readable.
    auto named = cellAt(2);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->bottomLab()->text(), "AVeryLongEffectNameThatEndsInSepia");
    EXPECT_EQ(named->bottomLab()->lineBreakMode(), NSLineBreakByTruncatingHead);
    EXPECT_EQ(named->bottomLab()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(bar->list()[0]->name()->utf8(), std::string(KWFilterNameForType(0)));
}

TEST_F(JRFilterBarTest, ADataSourceThatAnswersNothingLeavesTheCellsEmpty)
{
    showBar(jrFilterBarAllTypes(), 0, { 0, 100 }, 100, false);
    auto silent = rt::make<JRFilterBarTestSilent>();
    bar->setDataSource(silent);
    bar->collectionView()->reloadData();
    window->layoutIfNeeded();
    dsp::runUntilIdle();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->showImgView()->image());
    EXPECT_EQ(cell->bottomLab()->text(), "");
    EXPECT_FALSE(bar->list()[0]->name());
    EXPECT_FALSE(bar->list()[0]->image());
}

TEST_F(JRFilterBarTest, AThumbnailArrivingAfterItsCellWasReusedStaysWithItsModel)
{
    showBar(jrFilterBarAllTypes(), 0, { 0, 100 }, 100, false);
    source = rt::make<JRFilterBarTestSource>();
    source->held = 0;
    bar->setDataSource(source);
    bar->collectionView()->reloadData();
    window->layoutIfNeeded();
    auto first = cellAt(0);
    ASSERT_TRUE(first);
    // Scroll to the far end: the first cell is reused for a later effect meanwhile.
    bar->collectionView()->scrollToItemAtIndexPath(
        NSIndexPath::indexPathForItem(12, 0), UICollectionViewScrollPositionCenteredHorizontally, false);
    window->layoutIfNeeded();
    EXPECT_FALSE(cellAt(0));
    auto reusedFor = bar->collectionView()->indexPathForCell(first.get());
    source->open();
    bar->serialQueue().sync([] {});
    ASSERT_TRUE(waitForThumbnails({ 0 }));
    dsp::runUntilIdle();
    // Thirteen 100-wide cells in a 375 row: the far end always reuses the first cell.
    ASSERT_TRUE(reusedFor);
    // The cell shows its own effect's picture (or none yet), never the first effect's.
    auto shown = first->showImgView()->image();
    EXPECT_NE(shown, bar->list()[0]->image());
    EXPECT_EQ(first->bottomLab()->text(),
        std::string(KWFilterNameForType(bar->list()[size_t(reusedFor->item())]->effectType())));
    // Shown again, the first cell takes the thumbnail that arrived.
    bar->collectionView()->scrollToItemAtIndexPath(
        NSIndexPath::indexPathForItem(0, 0), UICollectionViewScrollPositionLeft, false);
    auto again = cellAt(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->showImgView()->image(), bar->list()[0]->image());
}

TEST_F(JRFilterBarTest, ASourceLetGoWhileItsThumbnailIsMadeIsReleasedOnMain)
{
    // The photo editor is the source; its views must go away on main even when the bar's queue
    // held the last reference to it.
    showBar(jrFilterBarAllTypes(), 0, { 0, 100 }, 100, false);
    source = rt::make<JRFilterBarTestSource>();
    source->held = 0;
    auto gone
        = std::make_shared<std::atomic<JRFilterBarTestSource::Gone>>(JRFilterBarTestSource::Gone::not_yet);
    source->gone = gone;
    bar->setDataSource(source);
    bar->collectionView()->reloadData();
    window->layoutIfNeeded();
    auto asked = [&] {
        auto asks = source->imageAsks();
        return std::find(asks.begin(), asks.end(), 0L) != asks.end();
    };
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, asked));
    // Only the pending request keeps the source now.
    JRFilterBarTestSource* pending = source.get();
    source = nullptr;
    EXPECT_EQ(gone->load(), JRFilterBarTestSource::Gone::not_yet);
    pending->open();
    bar->serialQueue().sync([] {});
    dsp::runUntilIdle();
    EXPECT_EQ(gone->load(), JRFilterBarTestSource::Gone::onMain);
}

TEST_F(JRFilterBarTest, StoredPictureOfTheThirteenEffectsWithType3Selected)
{
    showBar(jrFilterBarAllTypes(), 3, { 0, 100 }, 100);
    bar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 1));
    bar->collectionView()->reloadData();
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForThumbnails({ 1, 2, 3, 4, 5 }));
    // Requests asked again by the reload answer too before the picture is taken.
    bar->serialQueue().sync([] {});
    dsp::runUntilIdle();
    window->layoutIfNeeded();
    // A folder of its own: the same test may run in another process at the same time.
    TemporaryFolder shots;
    auto path = shots / "filter-bar-type-3.snapshot.png";
    ASSERT_TRUE(UIKitDriver::snapshot(path, bar.get(), 1));
    auto image = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(image);
    auto shot = image->CGImage();
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "filter-bar-type-3.png";
    auto result = cg::compareWithExpectedPNG(*shot, expected.string(), { 3, 0.002 });
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
