#include "platform/uikit/UITableView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int g_cellsMade = 0;
int g_cellsPrepared = 0;

// A cell that counts how often it is made and reused.
class CountingCell final : public UITableViewCell {
    RT_CLASS_NAMED(CountingCell, "TableTestCountingCell", UITableViewCell)
public:
    CountingCell() { ++g_cellsMade; }
    void prepareForReuse() override
    {
        UITableViewCell::prepareForReuse();
        ++g_cellsPrepared;
    }
};

// Rows per section; texts "s-r"; logs what the table tells it.
class TableSource final : public rt::Object {
    RT_CLASS_NAMED(TableSource, "TableTestSource", rt::Object)
public:
    std::vector<long> rows { 1000 };
    std::vector<std::string> log;
    bool logDisplay { false };
    bool refuseRowTwo { false };

    long sections(UITableView*) { return long(rows.size()); }
    long rowsIn(UITableView*, long section) { return rows[size_t(section)]; }
    rt::Ref<UITableViewCell> cell(UITableView* table, NSIndexPath* path)
    {
        auto cell = table->dequeueReusableCellWithIdentifierForIndexPath("cell", rt::Ref<NSIndexPath>(path));
        cell->textLabel()->setText(key(path));
        return cell;
    }
    std::optional<std::string> title(UITableView*, long section)
    {
        return section == 0 ? std::optional<std::string>("First") : std::nullopt;
    }
    void willDisplay(UITableView*, UITableViewCell*, NSIndexPath* path)
    {
        if (logDisplay)
            log.push_back("show " + key(path));
    }
    void didEnd(UITableView*, UITableViewCell*, NSIndexPath* path)
    {
        if (logDisplay)
            log.push_back("hide " + key(path));
    }
    rt::Ref<NSIndexPath> willSelect(UITableView*, NSIndexPath* path)
    {
        return refuseRowTwo && path->row() == 2 ? nullptr : rt::Ref<NSIndexPath>(path);
    }
    void didSelect(UITableView*, NSIndexPath* path) { log.push_back("select " + key(path)); }
    void didDeselect(UITableView*, NSIndexPath* path) { log.push_back("deselect " + key(path)); }
    void commit(UITableView* table, long style, NSIndexPath* path)
    {
        log.push_back("commit " + std::to_string(style) + " " + key(path));
        rows[size_t(path->section())] -= 1;
        table->deleteRowsAtIndexPaths({ rt::Ref<NSIndexPath>(path) }, UITableViewRowAnimationFade);
    }

    static std::string key(const NSIndexPath* path)
    {
        return std::to_string(path->section()) + "-" + std::to_string(path->row());
    }
};

// Adds varying row heights to the source.
class HeightDelegate final : public rt::Object {
    RT_CLASS_NAMED(HeightDelegate, "TableTestHeights", rt::Object)
public:
    double height(UITableView*, NSIndexPath* path) { return path->row() % 2 ? 60 : 30; }
};

} // namespace

RT_IMPLEMENT(CountingCell) { }
RT_IMPLEMENT(TableSource)
{
    cls.method<&TableSource::sections>("numberOfSectionsInTableView:");
    cls.method<&TableSource::rowsIn>("tableView:numberOfRowsInSection:");
    cls.method<&TableSource::cell>("tableView:cellForRowAtIndexPath:");
    cls.method<&TableSource::title>("tableView:titleForHeaderInSection:");
    cls.method<&TableSource::willDisplay>("tableView:willDisplayCell:forRowAtIndexPath:");
    cls.method<&TableSource::didEnd>("tableView:didEndDisplayingCell:forRowAtIndexPath:");
    cls.method<&TableSource::willSelect>("tableView:willSelectRowAtIndexPath:");
    cls.method<&TableSource::didSelect>("tableView:didSelectRowAtIndexPath:");
    cls.method<&TableSource::didDeselect>("tableView:didDeselectRowAtIndexPath:");
    cls.method<&TableSource::commit>("tableView:commitEditingStyle:forRowAtIndexPath:");
}
RT_IMPLEMENT(HeightDelegate)
{
    cls.method<&HeightDelegate::height>("tableView:heightForRowAtIndexPath:");
}

namespace {

class Tables : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> root = rt::make<UIView>(CGRectMake(0, 0, 320, 440));
    rt::Ref<UITableView> table = rt::make<UITableView>(CGRectMake(0, 0, 320, 440), UITableViewStylePlain);
    rt::Ref<TableSource> source = rt::make<TableSource>();

    void SetUp() override
    {
        g_cellsMade = g_cellsPrepared = 0;
        root->addSubview(table);
        table->registerClassForCell(CountingCell::staticClass(), "cell");
        table->setDataSource(source);
        table->setDelegate(source);
    }

    std::vector<std::string> visibleKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& cell : table->visibleCells())
            keys.push_back(cell->textLabel()->text());
        return keys;
    }

    void scrollTo(double y)
    {
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
    }
};

TEST_F(Tables, OnlyVisibleRowsHaveCellsAndCellsAreReused)
{
    source->rows = { 1000 };
    table->reloadData();
    // The first section's title header takes 28 points above the rows.
    EXPECT_EQ(table->contentSize(), CGSizeMake(320, 28 + 44000));
    ASSERT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(visibleKeys().front(), "0-0");
    EXPECT_EQ(visibleKeys().back(), "0-9");
    EXPECT_EQ(g_cellsMade, 10);

    scrollTo(28 + 440);
    EXPECT_EQ(visibleKeys().front(), "0-10");
    EXPECT_EQ(visibleKeys().back(), "0-19");
    EXPECT_EQ(g_cellsMade, 10) << "the rows that came in reused the cells that left";
    EXPECT_EQ(g_cellsPrepared, 10);
    EXPECT_EQ(table->reusableCellCount("cell"), 0u);
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(12, 0)));
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(12, 0))->frame(),
        CGRectMake(0, 28 + 12 * 44, 320, 44));

    // Half a row further: eleven rows show.
    scrollTo(28 + 440 + 22);
    EXPECT_EQ(table->visibleCells().size(), 11u);
    EXPECT_EQ(g_cellsMade, 11);

    // Far away and back: still no more cells than fit.
    for (double y : { 20000.0, 40000.0, 0.0 })
        scrollTo(y);
    EXPECT_LE(g_cellsMade, 12);
    EXPECT_EQ(table->headerViewForSection(0)->textLabel()->text(), "First");
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 0);
}

TEST_F(Tables, DisplayCallbacksAndStickyHeaders)
{
    source->rows = { 3, 20 };
    source->logDisplay = true;
    table->reloadData();
    EXPECT_EQ(source->log.front(), "show 0-0");
    EXPECT_EQ(source->log.size(), 10u) << "28 + 3 rows, then section 1 (no header) fills the rest";
    source->log.clear();
    scrollTo(80);
    EXPECT_EQ(source->log, (std::vector<std::string> { "hide 0-0", "show 1-7", "show 1-8" }));
    // Section 0's header sticks at the top until its rows have passed, then goes with them.
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 80);
    scrollTo(150);
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 28 + 3 * 44 - 28);
}

TEST_F(Tables, HeightsRectsAndPoints)
{
    auto heights = rt::make<HeightDelegate>();
    table->setDelegate(heights);
    source->rows = { 4, 2 };
    table->reloadData();
    // No header views or titles reach the table through this delegate: the data source still
    // answers titles, so section 0 has a 28-point header.
    EXPECT_EQ(
        table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), CGRectMake(0, 28 + 90, 320, 30));
    EXPECT_EQ(table->rectForSection(1), CGRectMake(0, 28 + 180, 320, 90));
    EXPECT_EQ(table->contentSize().height, 28 + 180 + 90);
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 28 + 31))->row(), 1);
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 28 + 180 + 35))->section(), 1);
    EXPECT_FALSE(table->indexPathForRowAtPoint(CGPointMake(10, 1000)));
    EXPECT_FALSE(table->indexPathForRowAtPoint(CGPointMake(10, 5))) << "on the header";
    EXPECT_THROW(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 1)), rt::Exception);
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1), UITableViewScrollPositionTop, false);
    EXPECT_EQ(table->contentOffset().y, 0) << "clamped: the content is shorter than the table";
}

TEST_F(Tables, DequeuingAnUnregisteredIdentifierRaises)
{
    EXPECT_FALSE(table->dequeueReusableCellWithIdentifier("nobody"));
    try {
        table->dequeueReusableCellWithIdentifierForIndexPath("nobody", NSIndexPath::indexPathForRow(0, 0));
        FAIL() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_NE(e.reason().find("identifier nobody"), std::string::npos);
    }
    // The default cell: a text label and image view, no detail label in the default style.
    auto cell = rt::make<UITableViewCell>();
    cell->initWithStyle(UITableViewCellStyleDefault, "plain");
    EXPECT_TRUE(cell->textLabel());
    EXPECT_FALSE(cell->detailTextLabel());
    EXPECT_EQ(cell->reuseIdentifier(), "plain");
    auto subtitle = rt::make<UITableViewCell>();
    subtitle->initWithStyle(UITableViewCellStyleSubtitle, std::nullopt);
    ASSERT_TRUE(subtitle->detailTextLabel());
    subtitle->layoutIfNeeded();
    EXPECT_LT(subtitle->textLabel()->frame().origin.y, subtitle->detailTextLabel()->frame().origin.y);
}

TEST_F(Tables, TappingSelectsThroughTheDelegate)
{
    source->rows = { 10 };
    table->reloadData();
    ui::touchTap(*root, { 100, 28 + 44 * 2 + 10 });
    EXPECT_EQ(source->log, (std::vector<std::string> { "select 0-2" }));
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());
    ui::touchTap(*root, { 100, 28 + 44 * 3 + 10 });
    EXPECT_EQ(source->log, (std::vector<std::string> { "select 0-2", "deselect 0-2", "select 0-3" }));
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 3);
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());

    source->refuseRowTwo = true;
    ui::touchTap(*root, { 100, 28 + 44 * 2 + 10 });
    EXPECT_EQ(source->log.size(), 3u) << "willSelect refused";
    // A drag scrolls instead of selecting.
    ui::touchDrag(*root, { 100, 300 }, { 100, 200 }, 0.3);
    EXPECT_EQ(source->log.size(), 3u);
    // Selection follows the row when a row above goes.
    dsp::advance(std::chrono::seconds(2));
    source->rows = { 9 };
    table->deleteRowsAtIndexPaths({ NSIndexPath::indexPathForRow(0, 0) }, UITableViewRowAnimationNone);
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 2);
}

TEST_F(Tables, UpdatesMustAddUp)
{
    source->rows = { 5, 5 };
    table->reloadData();
    auto before = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    source->rows = { 4, 5 };
    table->deleteRowsAtIndexPaths({ NSIndexPath::indexPathForRow(1, 0) }, UITableViewRowAnimationFade);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), before)
        << "the cell moved up";
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);

    // Insert and delete together, inside an update block.
    source->rows = { 5, 4 };
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ NSIndexPath::indexPathForRow(0, 0) }, UITableViewRowAnimationFade);
    table->deleteRowsAtIndexPaths({ NSIndexPath::indexPathForRow(4, 1) }, UITableViewRowAnimationFade);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->textLabel()->text(), "0-0");

    // Counts that do not add up raise, as the platform does.
    source->rows = { 7, 4 };
    try {
        table->insertRowsAtIndexPaths({ NSIndexPath::indexPathForRow(0, 0) }, UITableViewRowAnimationFade);
        FAIL() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_NE(e.reason().find("invalid number of rows in section 0"), std::string::npos);
    }
    source->rows = { 6, 4 };
    table->reloadData();
    source->rows = { 6 };
    table->deleteSections({ 1 }, UITableViewRowAnimationNone);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_THROW(table->deleteRowsAtIndexPaths({ NSIndexPath::indexPathForRow(9, 0) }, 0), rt::Exception);
}

TEST_F(Tables, CellsTakeTheTablesSeparatorInsetUnlessTheySetTheirOwn)
{
    source->rows = { 3 };
    table->setSeparatorInset({ 0, 0, 0, 0 });
    table->reloadData();
    table->layoutIfNeeded();
    auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->separatorInset().left, 0);

    first->setSeparatorInset({ 0, 30, 0, 0 });
    table->setSeparatorInset({ 0, 8, 0, 0 });
    table->reloadData();
    table->layoutIfNeeded();
    // The cell with its own inset is shown again (reused), so both halves are seen.
    int reused = 0;
    for (long row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        reused += cell.get() == first.get();
        EXPECT_EQ(cell->separatorInset().left, cell.get() == first.get() ? 30 : 8) << row;
    }
    EXPECT_EQ(reused, 1);
}

TEST_F(Tables, SwipingShowsDeleteWhoseTapCommits)
{
    source->rows = { 6 };
    table->reloadData();
    double y = 28 + 44 + 22;
    ui::touchDrag(*root, { 280, y }, { 180, y }, 0.2);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 0)) << "a sideways swipe does not scroll";
    ui::touchTap(*root, { 300, y });
    EXPECT_EQ(source->log, (std::vector<std::string> { "commit 1 0-1" }));
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->textLabel()->text(), "0-2");
}

} // namespace

// The checkmark takes the cell's tint; a cell without one draws the platform's blue.
TEST(UITableViewCellTint, CheckmarkIsDrawnInTheCellsTint)
{
    struct Case {
        const char* name;
        rt::Ref<UIColor> tint;
        cg::PixelRGBA expected;
    };
    const Case cases[] = {
        { "green tint", UIColor::colorWithRed(7 / 255.0, 175 / 255.0, 86 / 255.0, 1), { 7, 175, 86, 255 } },
        { "no tint", nullptr, { 0, 122, 255, 255 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto cell = rt::make<UITableViewCell>()->initWithStyle(UITableViewCellStyleDefault, "c");
        cell->setFrame(CGRectMake(0, 0, 320, 44));
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->setShowsSeparator(false);
        cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
        if (test.tint)
            cell->setTintColor(test.tint);
        auto image = UIViewRenderImage(*cell, 2);
        ASSERT_TRUE(image);
        const CGImage& picture = *image->CGImage();
        // The stroke's most saturated pixel in the accessory's room at the right.
        cg::PixelRGBA best { 255, 255, 255, 255 };
        auto spread = [](cg::PixelRGBA p) {
            return std::max({ p.r, p.g, p.b }) - std::min({ p.r, p.g, p.b });
        };
        for (size_t y = 0; y < picture.height(); ++y)
            for (size_t x = picture.width() - 80; x < picture.width(); ++x)
                if (spread(picture.pixelAt(x, y)) > spread(best))
                    best = picture.pixelAt(x, y);
        EXPECT_NEAR(best.r, test.expected.r, 3);
        EXPECT_NEAR(best.g, test.expected.g, 3);
        EXPECT_NEAR(best.b, test.expected.b, 3);
    }
}
