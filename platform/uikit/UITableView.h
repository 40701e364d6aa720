// The table view: a scroll view of sections of rows, one column wide. Its data source answers the
// counts and the cells (numberOfSectionsInTableView:, tableView:numberOfRowsInSection:,
// tableView:cellForRowAtIndexPath:, titles of headers and footers, editing); its delegate (the
// scroll view's) answers heights and header and footer views and hears of display, selection
// and editing. Only the rows that intersect the bounds have cells: a cell that scrolls out goes
// to the reuse queue of its identifier (didEndDisplaying), a row that scrolls in asks the data
// source, which dequeues (willDisplay). Plain tables keep a section's header at the top while its
// rows pass under it.
//
// Heights: the delegate's, else rowHeight (44) for rows; a header or footer is as high as the
// delegate says, else sectionHeaderHeight / sectionFooterHeight (28) when the section has a title
// or the delegate offers views, else nothing.
//
// Updates (insert, delete, reload of rows and sections, alone or between beginUpdates and
// endUpdates) are checked against the data source's new counts and raise
// NSInternalInconsistencyException when they do not add up, as the platform does. Cells of rows
// that stay keep their cells; selection follows its rows.
//
// A tap on a row selects it (willSelect may redirect or refuse, then didSelect); a left swipe on a
// row that may be deleted shows its Delete button, whose tap commits the delete through the data
// source (tableView:commitEditingStyle:forRowAtIndexPath:).
#pragma once

#include "platform/base/NSIndexPath.h"
#include "platform/uikit/UIReuseQueue.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableViewCell.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

class NSArray;

enum UITableViewStyle : long {
    UITableViewStylePlain = 0,
    UITableViewStyleGrouped = 1,
    UITableViewStyleInsetGrouped = 2,
};

enum UITableViewScrollPosition : long {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

enum UITableViewRowAnimation : long {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewCellSeparatorStyle : long {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
};

inline constexpr double UITableViewAutomaticDimension = -1;

class UITableView : public UIScrollView {
    RT_CLASS(UITableView, UIScrollView)
public:
    UITableView();
    UITableView(CGRect frame, long style);
    ~UITableView() override;
    rt::Ref<UITableView> initWithFrameStyle(CGRect frame, long style);

    UITableViewStyle style() const { return m_style; }
    rt::Id dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const rt::Id& dataSource);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    double estimatedSectionHeaderHeight() const { return m_estimatedSectionHeaderHeight; }
    void setEstimatedSectionHeaderHeight(double height) { m_estimatedSectionHeaderHeight = height; }
    double estimatedSectionFooterHeight() const { return m_estimatedSectionFooterHeight; }
    void setEstimatedSectionFooterHeight(double height) { m_estimatedSectionFooterHeight = height; }
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(long style);
    // Where the cells' separators start: cells shown from then on take it, unless they set their own.
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(UIEdgeInsets insets) { m_separatorInset = insets; }
    bool cellLayoutMarginsFollowReadableWidth() const { return m_followsReadableWidth; }
    void setCellLayoutMarginsFollowReadableWidth(bool value) { m_followsReadableWidth = value; }
    rt::Ref<UIView> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(const rt::Ref<UIView>& view);
    rt::Ref<UIView> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(const rt::Ref<UIView>& view);
    rt::Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const rt::Ref<UIView>& view);

    // Cells and header-footer views.
    void registerClassForCell(rt::Class* cls, const std::string& identifier);
    void registerClassForHeaderFooterView(rt::Class* cls, const std::string& identifier);
    // A waiting cell (prepared for reuse), else a new one of the registered class, else nothing.
    rt::Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // As above, sized for the row; raises NSInternalInconsistencyException for an identifier
    // without a registered class.
    rt::Ref<UITableViewCell> dequeueReusableCellWithIdentifierForIndexPath(
        const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath);
    rt::Ref<UITableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(
        const std::string& identifier);

    // Asks the data source again for everything; visible cells go back to their queues first.
    void reloadData();
    long numberOfSections() const { return long(m_sections.size()); }
    long numberOfRowsInSection(long section) const;
    CGRect rectForSection(long section) const;
    CGRect rectForHeaderInSection(long section) const;
    CGRect rectForFooterInSection(long section) const;
    CGRect rectForRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const;
    // Nothing past the rows.
    rt::Ref<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    rt::Ref<NSArray> indexPathsForRowsInRect(CGRect rect) const;

    // Only visible rows have cells.
    rt::Ref<UITableViewCell> cellForRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const;
    rt::Ref<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    std::vector<rt::Ref<UITableViewCell>> visibleCells() const;
    rt::Ref<NSArray> indexPathsForVisibleRows() const;
    rt::Ref<UITableViewHeaderFooterView> headerViewForSection(long section) const;
    rt::Ref<UITableViewHeaderFooterView> footerViewForSection(long section) const;

    void scrollToRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, long position, bool animated);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool value) { m_allowsSelection = value; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool value) { m_allowsMultipleSelection = value; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool value) { m_allowsSelectionDuringEditing = value; }
    // Programmatic selection tells the delegate nothing, as on the platform.
    void selectRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, bool animated, long scrollPosition);
    void deselectRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, bool animated);
    rt::Ref<NSIndexPath> indexPathForSelectedRow() const;
    rt::Ref<NSArray> indexPathsForSelectedRows() const;

    // Editing.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    void setEditingAnimated(bool editing, bool animated);

    // Updates.
    void beginUpdates();
    void endUpdates();
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion);
    void insertRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long animation);
    void deleteRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long animation);
    void reloadRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long animation);
    void insertSections(const std::vector<long>& sections, long animation);
    void deleteSections(const std::vector<long>& sections, long animation);
    void reloadSections(const std::vector<long>& sections, long animation);

    // How many cells wait in the queue of an identifier (for tests of reuse).
    size_t reusableCellCount(const std::string& identifier) const { return m_cellQueue.waiting(identifier); }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    // The targets of the table's own swipe and of a Delete button.
    void handleSwipe(UISwipeGestureRecognizer* swipe);
    void commitDelete(UIButton* button);

protected:
    void layoutSubviews() override;
    void boundsDidChange() override;

private:
    using Key = std::pair<long, long>;
    struct Section final {
        long rows { 0 };
        double top { 0 };
        double header { 0 };
        double footer { 0 };
        double uniformHeight { 44 };
        // Row tops from the section's first row (rows + 1 entries) when heights differ.
        std::vector<double> rowTops;
        double rowsHeight() const { return rowTops.empty() ? uniformHeight * double(rows) : rowTops.back(); }
        double height() const { return header + rowsHeight() + footer; }
    };
    void commonInit(long style);
    void rebuild();
    Section measureSection(long section) const;
    void placeSections();
    CGRect rowRect(Key key) const;
    bool validKey(Key key) const;
    Key keyAtY(double y) const;
    void layoutCells();
    void layoutSectionViews();
    rt::Ref<UITableViewCell> requestCell(Key key);
    void recycle(Key key, const rt::Ref<UITableViewCell>& cell);
    void applyUpdates();
    void selectByUser(Key key);
    void setCellSelected(Key key, bool selected);
    rt::Ref<UITableViewHeaderFooterView> sectionView(long section, bool header);
    void hideDeleteConfirmations();

    UITableViewStyle m_style { UITableViewStylePlain };
    rt::Weak<rt::Object> m_dataSource;
    UIReuseQueue m_cellQueue;
    UIReuseQueue m_headerQueue;
    std::vector<Section> m_sections;
    double m_contentTop { 0 };
    std::vector<std::pair<Key, rt::Ref<UITableViewCell>>> m_visible;
    std::map<long, rt::Ref<UIView>> m_headers;
    std::map<long, rt::Ref<UIView>> m_footers;
    std::vector<Key> m_selected;
    Key m_highlighted { -1, -1 };
    UIListUpdate m_pending;
    int m_updateDepth { 0 };
    bool m_loaded { false };
    bool m_laying { false };
    double m_rowHeight { 44 };
    double m_estimatedRowHeight { 0 };
    double m_sectionHeaderHeight { 28 };
    double m_sectionFooterHeight { 28 };
    double m_estimatedSectionHeaderHeight { 0 };
    double m_estimatedSectionFooterHeight { 0 };
    UITableViewCellSeparatorStyle m_separatorStyle { UITableViewCellSeparatorStyleSingleLine };
    UIEdgeInsets m_separatorInset { 0, 16, 0, 0 };
    rt::Ref<UIView> m_tableHeaderView;
    rt::Ref<UIView> m_tableFooterView;
    rt::Ref<UIView> m_backgroundView;
    rt::Ref<UISwipeGestureRecognizer> m_swipe;
    double m_laidOutWidth { -1 };
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_allowsSelectionDuringEditing { false };
    bool m_editing { false };
    bool m_followsReadableWidth { false };
};
