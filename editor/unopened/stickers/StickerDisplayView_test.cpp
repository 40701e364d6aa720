// The sticker library's display: the colour between two title colours, title models and their
// dictionary form (sizes kept, hostile values bounded), pages for titles, a title tap, a finger
// swiping half-way (both neighbouring titles at the half-way colour), offsets past the titles,
// and the cache dictionary there and back (a downloading sticker comes back not loaded).
#include "editor/unopened/stickers/JRCollectionViewCell.h"
#include "editor/unopened/stickers/JRCollectionViewTitleModel.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRStickerContent.h"
#include "editor/unopened/stickers/JRStickerDisplayView.h"
#include "editor/unopened/stickers/JRTitleCollectionViewCell.h"
#include "editor/unopened/stickers/UIColorTransformColor.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct DisplayRGB {
    double red, green, blue, alpha;
};

DisplayRGB displayComponents(const UIColor* color)
{
    DisplayRGB rgb {};
    if (color)
        color->getRed(&rgb.red, &rgb.green, &rgb.blue, &rgb.alpha);
    return rgb;
}

void expectDisplayColour(const UIColor* color, DisplayRGB expected)
{
    auto actual = displayComponents(color);
    EXPECT_NEAR(actual.red, expected.red, 1e-6);
    EXPECT_NEAR(actual.green, expected.green, 1e-6);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-6);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6);
}

rt::Ref<NSArray> displayTexts(std::initializer_list<const char*> texts)
{
    std::vector<rt::Id> items;
    for (const char* text : texts)
        items.push_back(nsstr(text));
    return rt::make<NSArray>(std::move(items));
}

constexpr DisplayRGB kDisplaySelected { 52 / 255.0, 230 / 255.0, 92 / 255.0, 1 };

class StickerDisplayViewTest : public KeyWindowTest {
protected:
    StickerDisplayViewTest()
    {
        JRConfigTool::free();
        display = rt::make<JRStickerDisplayView>(CGRect { { 0, 300 }, { 375, 370 } });
        display->setNormalTitleColor(UIColor::whiteColor());
        display->setSelectTitleColor(
            UIColor::colorWithRed(kDisplaySelected.red, kDisplaySelected.green, kDisplaySelected.blue, 1));
    }
    ~StickerDisplayViewTest() override
    {
        display->removeFromSuperview();
        dsp::runUntilIdle();
        JRConfigTool::free();
    }

    // Titles over pages with nothing on them, shown in the window.
    void showTitles(std::initializer_list<const char*> titles, size_t pages)
    {
        std::vector<rt::Id> contents(pages, rt::make<NSArray>());
        display->setTitles(displayTexts(titles), rt::make<NSArray>(std::move(contents)));
        window->addSubview(display);
        window->layoutIfNeeded();
    }
    rt::Ref<JRTitleCollectionViewCell> titleCell(long index)
    {
        return rt::dynamicCast<JRTitleCollectionViewCell>(
            display->titleCollectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(index, 0)));
    }
    rt::Ref<UIColor> titleColour(long index)
    {
        auto cell = titleCell(index);
        EXPECT_TRUE(cell) << "title " << index << " has no cell";
        return cell ? cell->label()->textColor() : nullptr;
    }
    CGPoint titleCentre(long index)
    {
        auto cell = titleCell(index);
        EXPECT_TRUE(cell);
        if (!cell)
            return {};
        CGRect frame = cell->convertRectToView(cell->bounds(), window.get());
        return { CGRectGetMidX(frame), CGRectGetMidY(frame) };
    }
    size_t currentTitle() const
    {
        const auto& titles = display->titles();
        for (size_t index = 0; index < titles.size(); ++index) {
            if (titles[index] == display->selectTitleMoel())
                return index;
        }
        return SIZE_MAX;
    }
    // A short drag of the pages: the user has touched them, so offsets now move the titles.
    void dragPagesALittle()
    {
        ui::touchDrag(*window, { 300, 500 }, { 260, 500 }, 0.2);
        dsp::runUntilIdle();
        ASSERT_FALSE(display->stopAnimation());
    }

    rt::Ref<JRStickerDisplayView> display;
};

} // namespace

TEST(StickerTitleColourTest, MovesEachComponentAndAnswersOpaque)
{
    struct Case {
        const char* name;
        rt::Ref<UIColor> from;
        rt::Ref<UIColor> to;
        double progress;
        DisplayRGB expected;
    };
    const Case cases[] = {
        { "white to red, half-way", UIColor::whiteColor(), UIColor::redColor(), 0.5, { 1, 0.5, 0.5, 1 } },
        { "past the end is the end", UIColor::whiteColor(), UIColor::redColor(), 2, { 1, 0, 0, 1 } },
        { "before the start is the start", UIColor::whiteColor(), UIColor::redColor(), -0.4, { 1, 1, 1, 1 } },
        { "not a number is the start", UIColor::whiteColor(), UIColor::redColor(), std::nan(""),
            { 1, 1, 1, 1 } },
        { "a grey spreads over the three", UIColor::colorWithWhite(0.5, 0.2), UIColor::blueColor(), 0.5,
            { 0.25, 0.25, 0.75, 1 } },
        { "translucent colours come out opaque", UIColor::colorWithRed(1, 0, 0, 0.1),
            UIColor::colorWithRed(0, 0, 1, 0.3), 0.25, { 0.75, 0, 0.25, 1 } },
        { "nothing to start from is black", nullptr, UIColor::redColor(), 0.5, { 0, 0, 0, 1 } },
        { "nothing to go to is black", UIColor::redColor(), nullptr, 0.5, { 0, 0, 0, 1 } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        expectDisplayColour(
            colorTransformFrom(each.from.get(), each.to.get(), each.progress).get(), each.expected);
    }
}

TEST(StickerTitleModelTest, DictionaryFormKeepsTheStoredSizeAndBoundsHostileValues)
{
    auto measured = rt::make<JRCollectionViewTitleModel>(nsstr("Animals"));
    EXPECT_GT(measured->size().width, 0);
    EXPECT_GT(measured->size().height, 0);
    auto untitled = rt::make<JRCollectionViewTitleModel>(rt::Ref<NSString>());
    EXPECT_EQ(untitled->size(), CGSizeZero);
    // A nil title is written as the empty text, which the model keeps from then on.
    auto form = untitled->dictionary();
    EXPECT_EQ(rt::dynamicCast<NSString>(form->objectForKey(kJRCollectionViewTitleModelTitleKey))->utf8(), "");
    ASSERT_TRUE(untitled->title());
    EXPECT_EQ(untitled->title()->utf8(), "");

    struct Case {
        const char* name;
        rt::Id title;
        rt::Id size;
        const char* expectedTitle; // nullptr: none
        CGSize expectedSize;
    };
    const Case cases[] = {
        // Stored sizes are not measured again, even when the font would measure otherwise.
        { "stored size kept", nsstr("Animals"), nsstr("{12, 34}"), "Animals", { 12, 34 } },
        { "size in the platform's form", nsstr("A"), nsstr(NSStringFromCGSize({ 80.5, 19 })), "A",
            { 80.5, 19 } },
        { "a giant size is bounded", nsstr("A"), nsstr("{1e300, 5e9}"), "A",
            { JRCollectionViewTitleModel::kJRTitleModelMaximumSide,
                JRCollectionViewTitleModel::kJRTitleModelMaximumSide } },
        { "negative and not-a-number sizes are none", nsstr("A"), nsstr("{-20, nan}"), "A", { 0, 0 } },
        { "a size that is no text is none", nsstr("A"), NSNumber::numberWithInt(40), "A", { 0, 0 } },
        { "a title that is no text is none", NSNumber::numberWithInt(7), nsstr("{1, 2}"), nullptr, { 1, 2 } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto values = NSMutableDictionary::dictionary();
        values->setObject(each.title, kJRCollectionViewTitleModelTitleKey);
        values->setObject(each.size, kJRCollectionViewTitleModelSizeKey);
        auto model = rt::make<JRCollectionViewTitleModel>()->initWithDictionary(values);
        if (each.expectedTitle) {
            ASSERT_TRUE(model->title());
            EXPECT_EQ(model->title()->utf8(), each.expectedTitle);
        } else {
            EXPECT_FALSE(model->title());
        }
        EXPECT_EQ(model->size(), each.expectedSize);
        auto again = rt::make<JRCollectionViewTitleModel>()->initWithDictionary(model->dictionary());
        EXPECT_EQ(again->size(), each.expectedSize);
    }
}

TEST_F(StickerDisplayViewTest, ThreeTitlesOverTwoPagesShowThreePagesTheLastEmpty)
{
    auto first = NSURL::fileURLWithPath("/nonexistent/one.png");
    display->setTitles(displayTexts({ "One", "Two", "Three" }),
        NSArray::array({ NSArray::array({ first }), rt::make<NSArray>() }));
    window->addSubview(display);
    window->layoutIfNeeded();

    auto pages = display->collectionView();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->numberOfItemsInSection(0), 3);
    EXPECT_EQ(display->titleCollectionView()->numberOfItemsInSection(0), 3);
    EXPECT_EQ(currentTitle(), 0u);
    // The page collection sits under the title bar and the line, filling the rest.
    EXPECT_DOUBLE_EQ(pages->frame().origin.y, CGRectGetMaxY(display->lineView()->frame()));
    EXPECT_DOUBLE_EQ(pages->frame().size.height, 370 - CGRectGetMaxY(display->lineView()->frame()));

    pages->setContentOffset({ 2 * 375, 0 });
    window->layoutIfNeeded();
    auto last = rt::dynamicCast<JRCollectionViewCell>(
        pages->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0)));
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->cellData());
}

TEST_F(StickerDisplayViewTest, TappingATitleJumpsToItsPageAndTheCurrentOneChangesNothing)
{
    showTitles({ "One", "Two", "Three" }, 3);
    expectDisplayColour(titleColour(0).get(), kDisplaySelected);
    expectDisplayColour(titleColour(1).get(), { 1, 1, 1, 1 });

    ui::touchTap(*window, titleCentre(0));
    dsp::runUntilIdle();
    EXPECT_EQ(currentTitle(), 0u);
    EXPECT_EQ(display->collectionView()->contentOffset().x, 0);

    ui::touchTap(*window, titleCentre(1));
    dsp::runUntilIdle();
    window->layoutIfNeeded();
    EXPECT_EQ(currentTitle(), 1u);
    EXPECT_EQ(display->collectionView()->contentOffset().x, 375);
    expectDisplayColour(titleColour(0).get(), { 1, 1, 1, 1 });
    expectDisplayColour(titleColour(1).get(), kDisplaySelected);
    // The jump itself moved no title colours: only the user's next drag lets offsets do that.
    EXPECT_TRUE(display->stopAnimation());
}

TEST_F(StickerDisplayViewTest, SwipingHalfWayShowsBothNeighbouringTitlesAtTheHalfWayColour)
{
    showTitles({ "One", "Two", "Three" }, 3);
    // A finger takes the pages; while it is down the offset stands half-way to the next page.
    ui::TouchDriver finger(*window);
    size_t touch = finger.down({ 300, 500 });
    for (double x = 290; x >= 150; x -= 10) {
        finger.wait(1.0 / 60);
        finger.move(touch, { x, 500 });
    }
    ASSERT_FALSE(display->stopAnimation());
    display->collectionView()->setContentOffset({ 187.5, 0 });
    const DisplayRGB halfWay { (1 + kDisplaySelected.red) / 2, (1 + kDisplaySelected.green) / 2,
        (1 + kDisplaySelected.blue) / 2, 1 };
    expectDisplayColour(titleColour(0).get(), halfWay);
    expectDisplayColour(titleColour(1).get(), halfWay);
    expectDisplayColour(titleColour(2).get(), { 1, 1, 1, 1 });
    EXPECT_EQ(currentTitle(), 0u);
    finger.upAll();
    dsp::runUntilIdle();
}

TEST_F(StickerDisplayViewTest, OffsetsPastTheTitlesSelectTheNearestTitle)
{
    showTitles({ "One", "Two" }, 2);
    dragPagesALittle();
    struct Case {
        const char* name;
        double offset;
        size_t expected;
    };
    const Case cases[] = {
        { "far past the last page", 375 * 6.5, 1 },
        { "the last page", 375, 1 },
        { "before the first page", -120, 0 },
        { "within the first page", 100, 0 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        display->setStopAnimation(false);
        display->collectionView()->setContentOffset({ each.offset, 0 });
        EXPECT_EQ(currentTitle(), each.expected);
    }
}

TEST_F(StickerDisplayViewTest, CacheComesBackWithDownloadingStickersNotLoaded)
{
    // Nothing filled: two empty lists; a cache that is no dictionary changes nothing.
    auto empty = display->cacheData();
    EXPECT_EQ(rt::dynamicCast<NSArray>(empty->objectForKey(kJRLocalTitleKey))->count(), 0u);
    EXPECT_EQ(rt::dynamicCast<NSArray>(empty->objectForKey(kJRLocalContentKey))->count(), 0u);
    display->setCacheData(NSArray::array({ nsstr("x") }));
    EXPECT_TRUE(display->titles().empty());
    EXPECT_TRUE(display->subviews().empty());

    auto remote = NSURL::URLWithString("http://127.0.0.1:9/sticker.png");
    auto file = NSURL::fileURLWithPath("/nonexistent/sticker.gif");
    display->setTitles(displayTexts({ "Remote", "Files" }),
        NSArray::array({ NSArray::array({ remote, file }), NSArray::array({ file }) }));
    auto downloading = rt::dynamicCast<JRStickerContent>(display->contents()[0]->objectAtIndex(0));
    auto ready = rt::dynamicCast<JRStickerContent>(display->contents()[0]->objectAtIndex(1));
    downloading->setState(JRStickerContentStateDownloading);
    ready->setState(JRStickerContentStateReady);

    auto restored = rt::make<JRStickerDisplayView>(CGRect { { 0, 0 }, { 375, 370 } });
    restored->setCacheData(display->cacheData());
    ASSERT_EQ(restored->titles().size(), 2u);
    ASSERT_EQ(restored->contents().size(), 2u);
    EXPECT_EQ(restored->titles()[1]->title()->utf8(), "Files");
    EXPECT_EQ(restored->titles()[0]->size(), display->titles()[0]->size());
    EXPECT_EQ(restored->selectTitleMoel(), restored->titles()[0]);
    struct Expect {
        size_t page, row;
        int64_t state;
        rt::Ref<NSURL> content;
    };
    const Expect stickers[] = {
        { 0, 0, JRStickerContentStateNone, remote },
        { 0, 1, JRStickerContentStateReady, file },
        { 1, 0, JRStickerContentStateNone, file },
    };
    for (const auto& each : stickers) {
        SCOPED_TRACE(std::to_string(each.page) + "/" + std::to_string(each.row));
        auto sticker
            = rt::dynamicCast<JRStickerContent>(restored->contents()[each.page]->objectAtIndex(each.row));
        ASSERT_TRUE(sticker);
        EXPECT_EQ(sticker->state(), each.state);
        EXPECT_TRUE(rt::dynamicCast<NSURL>(sticker->content())->isEqual(each.content.get()));
    }
    // The one that was downloading when the cache was taken loads again from the start.
    EXPECT_EQ(downloading->state(), JRStickerContentStateNone);
}

TEST_F(StickerDisplayViewTest, CachesOfAnyShapeGiveWhatTheyCanAndNeverCrash)
{
    auto titleForm = [](const char* title) {
        auto values = NSMutableDictionary::dictionary();
        values->setObject(nsstr(title), kJRCollectionViewTitleModelTitleKey);
        values->setObject(nsstr("{40, 19}"), kJRCollectionViewTitleModelSizeKey);
        return values;
    };
    struct Case {
        const char* name;
        rt::Id titles;
        rt::Id contents;
        size_t expectedTitles;
        size_t expectedPages;
    };
    const Case cases[] = {
        { "titles not a list", nsstr("A"), rt::make<NSArray>(), 0, 0 },
        { "contents not a list", NSArray::array({ titleForm("A") }), NSNumber::numberWithInt(3), 1, 0 },
        { "titles of any kind", NSArray::array({ NSNumber::numberWithInt(1), titleForm("B") }),
            rt::make<NSArray>(), 2, 0 },
        { "pages of any kind", NSArray::array({ titleForm("A") }),
            NSArray::array(
                { nsstr("page"), NSArray::array({ nsstr("sticker"), NSNumber::numberWithInt(1) }) }),
            1, 2 },
        { "more pages than titles", NSArray::array({ titleForm("A") }),
            NSArray::array({ rt::make<NSArray>(), rt::make<NSArray>(), rt::make<NSArray>() }), 1, 3 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto view = rt::make<JRStickerDisplayView>(CGRect { { 0, 0 }, { 375, 370 } });
        auto cache = NSMutableDictionary::dictionary();
        cache->setObject(each.titles, kJRLocalTitleKey);
        cache->setObject(each.contents, kJRLocalContentKey);
        view->setCacheData(cache);
        EXPECT_EQ(view->titles().size(), each.expectedTitles);
        EXPECT_EQ(view->contents().size(), each.expectedPages);
        window->addSubview(view);
        window->layoutIfNeeded();
        view->removeFromSuperview();
    }
}
