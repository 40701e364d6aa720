#include "platform/uikit/UITableView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>

using namespace uilist;

namespace {

const char* const kDefaultHeaderIdentifier = "UITableViewHeaderFooterView";

struct TableSelectors final {
    rt::SEL sections = rt::sel("numberOfSectionsInTableView:");
    rt::SEL rows = rt::sel("tableView:numberOfRowsInSection:");
    rt::SEL cell = rt::sel("tableView:cellForRowAtIndexPath:");
    rt::SEL headerTitle = rt::sel("tableView:titleForHeaderInSection:");
    rt::SEL footerTitle = rt::sel("tableView:titleForFooterInSection:");
    rt::SEL canEdit = rt::sel("tableView:canEditRowAtIndexPath:");
    rt::SEL commit = rt::sel("tableView:commitEditingStyle:forRowAtIndexPath:");
    rt::SEL rowHeight = rt::sel("tableView:heightForRowAtIndexPath:");
    rt::SEL headerHeight = rt::sel("tableView:heightForHeaderInSection:");
    rt::SEL footerHeight = rt::sel("tableView:heightForFooterInSection:");
    rt::SEL headerView = rt::sel("tableView:viewForHeaderInSection:");
    rt::SEL footerView = rt::sel("tableView:viewForFooterInSection:");
    rt::SEL willDisplay = rt::sel("tableView:willDisplayCell:forRowAtIndexPath:");
    rt::SEL didEndDisplaying = rt::sel("tableView:didEndDisplayingCell:forRowAtIndexPath:");
    rt::SEL willSelect = rt::sel("tableView:willSelectRowAtIndexPath:");
    rt::SEL didSelect = rt::sel("tableView:didSelectRowAtIndexPath:");
    rt::SEL willDeselect = rt::sel("tableView:willDeselectRowAtIndexPath:");
    rt::SEL didDeselect = rt::sel("tableView:didDeselectRowAtIndexPath:");
    rt::SEL shouldHighlight = rt::sel("tableView:shouldHighlightRowAtIndexPath:");
    rt::SEL editingStyle = rt::sel("tableView:editingStyleForRowAtIndexPath:");
    rt::SEL willBeginEditing = rt::sel("tableView:willBeginEditingRowAtIndexPath:");
};

const TableSelectors& tableSels()
{
    static const TableSelectors selectors;
    return selectors;
}

} // namespace

UITableView::UITableView()
{
    commonInit(UITableViewStylePlain);
}

UITableView::UITableView(CGRect frame, long style)
    : UIScrollView(frame)
{
    commonInit(style);
}

UITableView::~UITableView() = default;

void UITableView::commonInit(long style)
{
    m_style = static_cast<UITableViewStyle>(std::clamp(style, 0L, 2L));
    setBackgroundColor(
        m_style == UITableViewStylePlain ? UIColor::whiteColor() : UIColor::colorWithWhite(0.95, 1));
    setAlwaysBounceVertical(true);
    m_headerQueue.registerClass(kDefaultHeaderIdentifier, UITableViewHeaderFooterView::staticClass());
    m_swipe = rt::make<UISwipeGestureRecognizer>();
    m_swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    m_swipe->addTarget(rt::Ref<UITableView>(this), rt::sel("handleSwipe:"));
    addGestureRecognizer(m_swipe);
}

rt::Ref<UITableView> UITableView::initWithFrameStyle(CGRect frame, long style)
{
    commonInit(style);
    setFrame(frame);
    return rt::Ref<UITableView>(this);
}

void UITableView::setDataSource(const rt::Id& dataSource)
{
    m_dataSource = dataSource;
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setRowHeight(double height)
{
    m_rowHeight = height < 0 ? 44 : height;
    if (m_loaded)
        rebuild();
}

void UITableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height < 0 ? 28 : height;
    if (m_loaded)
        rebuild();
}

void UITableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height < 0 ? 28 : height;
    if (m_loaded)
        rebuild();
}

void UITableView::setSeparatorStyle(long style)
{
    m_separatorStyle = static_cast<UITableViewCellSeparatorStyle>(style);
    for (auto& [key, cell] : m_visible)
        cell->setShowsSeparator(m_separatorStyle != UITableViewCellSeparatorStyleNone);
}

void UITableView::setTableHeaderView(const rt::Ref<UIView>& view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = view;
    if (view)
        addSubview(view);
    if (m_loaded)
        rebuild();
}

void UITableView::setTableFooterView(const rt::Ref<UIView>& view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = view;
    if (view)
        addSubview(view);
    if (m_loaded)
        rebuild();
}

void UITableView::setBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

// MARK: Registration and dequeuing

void UITableView::registerClassForCell(rt::Class* cls, const std::string& identifier)
{
    m_cellQueue.registerClass(identifier, cls);
}

void UITableView::registerClassForHeaderFooterView(rt::Class* cls, const std::string& identifier)
{
    m_headerQueue.registerClass(identifier, cls);
}

rt::Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    if (auto waiting = rt::dynamicCast<UITableViewCell>(m_cellQueue.take(identifier))) {
        waiting->prepareForReuse();
        return waiting;
    }
    static const rt::SEL init = rt::sel("initWithStyle:reuseIdentifier:");
    auto made = m_cellQueue.make(identifier, [&](const rt::Id& object) {
        return rt::send<rt::Id>(object, init, long(UITableViewCellStyleDefault), nsstr(identifier));
    });
    auto cell = rt::dynamicCast<UITableViewCell>(made);
    if (cell && cell->reuseIdentifier().empty())
        cell->setReuseIdentifier(identifier);
    return cell;
}

rt::Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifierForIndexPath(
    const std::string& identifier, const rt::Ref<NSIndexPath>& indexPath)
{
    if (!m_cellQueue.registeredClass(identifier))
        UIReuseQueueRaiseUnregistered("UITableViewCell", identifier);
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    if (cell && indexPath && validKey(keyOf(indexPath)))
        cell->setFrame(rowRect(keyOf(indexPath)));
    return cell;
}

rt::Ref<UITableViewHeaderFooterView> UITableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier)
{
    if (auto waiting = rt::dynamicCast<UITableViewHeaderFooterView>(m_headerQueue.take(identifier))) {
        waiting->prepareForReuse();
        return waiting;
    }
    static const rt::SEL init = rt::sel("initWithReuseIdentifier:");
    return rt::dynamicCast<UITableViewHeaderFooterView>(m_headerQueue.make(
        identifier, [&](const rt::Id& object) { return rt::send<rt::Id>(object, init, nsstr(identifier)); }));
}

// MARK: The model

UITableView::Section UITableView::measureSection(long section) const
{
    const auto& s = tableSels();
    rt::Id source = m_dataSource.lock();
    rt::Id delegate = this->delegate();
    rt::Ref<UITableView> self(const_cast<UITableView*>(this));
    Section result;
    result.rows = std::max(0L, rt::send<long>(source, s.rows, self, section));
    result.uniformHeight = m_rowHeight;
    if (answers(delegate, s.rowHeight)) {
        result.rowTops.reserve(size_t(result.rows) + 1);
        double y = 0;
        result.rowTops.push_back(0);
        for (long row = 0; row < result.rows; ++row) {
            double h = rt::send<double>(delegate, s.rowHeight, self, pathOf({ section, row }));
            y += h < 0 ? m_rowHeight : h;
            result.rowTops.push_back(y);
        }
    }
    auto sectionPart = [&](rt::SEL height, rt::SEL view, rt::SEL title, double fallback) {
        if (answers(delegate, height)) {
            double h = rt::send<double>(delegate, height, self, section);
            if (h >= 0)
                return h;
        }
        if (answers(delegate, view))
            return fallback;
        if (answers(source, title)) {
            auto text = rt::send<std::optional<std::string>>(source, title, self, section);
            if (text && !text->empty())
                return fallback;
        }
        return 0.0;
    };
    result.header = sectionPart(s.headerHeight, s.headerView, s.headerTitle, m_sectionHeaderHeight);
    result.footer = sectionPart(s.footerHeight, s.footerView, s.footerTitle, m_sectionFooterHeight);
    return result;
}

void UITableView::placeSections()
{
    m_contentTop = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
    double y = m_contentTop;
    for (auto& section : m_sections) {
        section.top = y;
        y += section.height();
    }
    double width = bounds().size.width;
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame(CGRectMake(0, 0, width, m_tableHeaderView->frame().size.height));
    if (m_tableFooterView) {
        m_tableFooterView->setFrame(CGRectMake(0, y, width, m_tableFooterView->frame().size.height));
        y += m_tableFooterView->frame().size.height;
    }
    setContentSize(CGSizeMake(width, y));
}

void UITableView::rebuild()
{
    m_loaded = true;
    const auto& s = tableSels();
    rt::Id source = m_dataSource.lock();
    long count = 0;
    if (source)
        count = answers(source, s.sections) ? rt::send<long>(source, s.sections, rt::Ref<UITableView>(this))
                                            : 1;
    m_sections.clear();
    for (long section = 0; section < count; ++section)
        m_sections.push_back(measureSection(section));
    placeSections();
    m_laidOutWidth = bounds().size.width;
    setNeedsLayout();
}

long UITableView::numberOfRowsInSection(long section) const
{
    if (section < 0 || size_t(section) >= m_sections.size())
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UITableView numberOfRowsInSection:]: section (" + std::to_string(section) + ") beyond bounds ("
                + std::to_string(m_sections.size()) + ")");
    return m_sections[size_t(section)].rows;
}

bool UITableView::validKey(Key key) const
{
    return key.first >= 0 && size_t(key.first) < m_sections.size() && key.second >= 0
        && key.second < m_sections[size_t(key.first)].rows;
}

CGRect UITableView::rowRect(Key key) const
{
    const Section& section = m_sections[size_t(key.first)];
    double top = section.top + section.header;
    double y = section.rowTops.empty() ? section.uniformHeight * double(key.second)
                                       : section.rowTops[size_t(key.second)];
    double h = section.rowTops.empty()
        ? section.uniformHeight
        : section.rowTops[size_t(key.second) + 1] - section.rowTops[size_t(key.second)];
    return CGRectMake(0, top + y, bounds().size.width, h);
}

CGRect UITableView::rectForSection(long section) const
{
    if (section < 0 || size_t(section) >= m_sections.size())
        return CGRectZero;
    const Section& s = m_sections[size_t(section)];
    return CGRectMake(0, s.top, bounds().size.width, s.height());
}

CGRect UITableView::rectForHeaderInSection(long section) const
{
    if (section < 0 || size_t(section) >= m_sections.size())
        return CGRectZero;
    const Section& s = m_sections[size_t(section)];
    return CGRectMake(0, s.top, bounds().size.width, s.header);
}

CGRect UITableView::rectForFooterInSection(long section) const
{
    if (section < 0 || size_t(section) >= m_sections.size())
        return CGRectZero;
    const Section& s = m_sections[size_t(section)];
    return CGRectMake(0, s.top + s.header + s.rowsHeight(), bounds().size.width, s.footer);
}

CGRect UITableView::rectForRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const
{
    Key key = keyOf(indexPath);
    if (!validKey(key))
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UITableView rectForRowAtIndexPath:]: row (" + std::to_string(key.second)
                + ") beyond bounds in section (" + std::to_string(key.first) + ")");
    return rowRect(key);
}

UITableView::Key UITableView::keyAtY(double y) const
{
    // The last section that starts at or above y.
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), y,
        [](double value, const Section& s) { return value < s.top; });
    if (it == m_sections.begin())
        return { -1, -1 };
    long section = long(it - m_sections.begin()) - 1;
    const Section& s = m_sections[size_t(section)];
    double inRows = y - s.top - s.header;
    if (inRows < 0 || inRows >= s.rowsHeight() || s.rows == 0)
        return { section, -1 };
    long row = 0;
    if (s.rowTops.empty()) {
        row = long(std::floor(inRows / s.uniformHeight));
    } else {
        row = long(std::upper_bound(s.rowTops.begin(), s.rowTops.end(), inRows) - s.rowTops.begin()) - 1;
    }
    return { section, std::clamp(row, 0L, s.rows - 1) };
}

rt::Ref<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const
{
    if (point.x < 0 || point.x >= bounds().size.width)
        return nullptr;
    Key key = keyAtY(point.y);
    return validKey(key) ? pathOf(key) : nullptr;
}

rt::Ref<NSArray> UITableView::indexPathsForRowsInRect(CGRect rect) const
{
    std::vector<rt::Ref<NSIndexPath>> paths;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        for (long r = 0; r < m_sections[s].rows; ++r) {
            if (CGRectIntersectsRect(rowRect({ long(s), r }), rect))
                paths.push_back(pathOf({ long(s), r }));
        }
    }
    return arrayOf(paths);
}

// MARK: Visible cells

rt::Ref<UITableViewCell> UITableView::requestCell(Key key)
{
    const auto& s = tableSels();
    rt::Id source = m_dataSource.lock();
    auto path = pathOf(key);
    auto cell = rt::send<rt::Ref<UITableViewCell>>(source, s.cell, rt::Ref<UITableView>(this), path);
    if (!cell)
        throw rt::Exception(rt::kInternalInconsistencyException,
            "UITableView dataSource returned a nil cell for row at index path: " + path->describe());
    cell->setFrame(rowRect(key));
    cell->setShowsSeparator(m_separatorStyle != UITableViewCellSeparatorStyleNone);
    cell->takeTableSeparatorInset(m_separatorInset);
    cell->setSelected(std::find(m_selected.begin(), m_selected.end(), key) != m_selected.end());
    cell->setEditing(m_editing);
    rt::Id delegate = this->delegate();
    if (answers(delegate, s.willDisplay))
        rt::send<void>(delegate, s.willDisplay, rt::Ref<UITableView>(this), cell, path);
    size_t index = m_backgroundView ? 1 : 0;
    insertSubviewAtIndex(cell, long(index));
    cell->setHidden(false);
    cell->layoutIfNeeded();
    return cell;
}

void UITableView::recycle(Key key, const rt::Ref<UITableViewCell>& cell)
{
    cell->removeFromSuperview();
    const auto& s = tableSels();
    rt::Id delegate = this->delegate();
    if (answers(delegate, s.didEndDisplaying) && key.first >= 0)
        rt::send<void>(delegate, s.didEndDisplaying, rt::Ref<UITableView>(this), cell, pathOf(key));
    if (!cell->reuseIdentifier().empty())
        m_cellQueue.enqueue(cell->reuseIdentifier(), cell);
}

void UITableView::layoutCells()
{
    CGRect visible = bounds();
    std::vector<Key> wanted;
    if (!m_sections.empty() && visible.size.height > 0) {
        Key first = keyAtY(std::max(visible.origin.y, 0.0));
        long section = std::max(0L, first.first);
        long row = std::max(0L, first.second);
        double bottom = CGRectGetMaxY(visible);
        for (; size_t(section) < m_sections.size(); ++section, row = 0) {
            const Section& s = m_sections[size_t(section)];
            if (s.top >= bottom)
                break;
            for (; row < s.rows; ++row) {
                CGRect r = rowRect({ section, row });
                if (r.origin.y >= bottom)
                    break;
                if (CGRectGetMaxY(r) > visible.origin.y && r.size.height > 0)
                    wanted.push_back({ section, row });
            }
        }
    }
    // Cells that left go to their queues first so the rows that came can reuse them.
    std::vector<std::pair<Key, rt::Ref<UITableViewCell>>> kept;
    kept.reserve(wanted.size());
    for (auto& entry : m_visible) {
        if (std::binary_search(wanted.begin(), wanted.end(), entry.first))
            kept.push_back(std::move(entry));
        else
            recycle(entry.first, entry.second);
    }
    m_visible.clear();
    size_t k = 0;
    for (Key key : wanted) {
        while (k < kept.size() && kept[k].first < key)
            ++k;
        if (k < kept.size() && kept[k].first == key) {
            kept[k].second->setFrame(rowRect(key));
            m_visible.push_back(std::move(kept[k]));
            ++k;
        } else {
            m_visible.push_back({ key, requestCell(key) });
        }
    }
}

rt::Ref<UITableViewHeaderFooterView> UITableView::sectionView(long section, bool header)
{
    auto view = dequeueReusableHeaderFooterViewWithIdentifier(kDefaultHeaderIdentifier);
    const auto& s = tableSels();
    rt::Id source = m_dataSource.lock();
    rt::SEL title = header ? s.headerTitle : s.footerTitle;
    std::string text;
    if (answers(source, title))
        text = rt::send<std::optional<std::string>>(source, title, rt::Ref<UITableView>(this), section)
                   .value_or("");
    view->textLabel()->setText(text);
    return view;
}

void UITableView::layoutSectionViews()
{
    CGRect visible = bounds();
    const auto& s = tableSels();
    rt::Id delegate = this->delegate();
    double pinTop = visible.origin.y + adjustedContentInset().top;
    for (bool header : { true, false }) {
        auto& views = header ? m_headers : m_footers;
        std::map<long, rt::Ref<UIView>> next;
        for (size_t i = 0; i < m_sections.size(); ++i) {
            const Section& section = m_sections[i];
            double height = header ? section.header : section.footer;
            if (height <= 0 || section.top > CGRectGetMaxY(visible)
                || section.top + section.height() < visible.origin.y)
                continue;
            CGRect frame = header ? rectForHeaderInSection(long(i)) : rectForFooterInSection(long(i));
            if (header && m_style == UITableViewStylePlain) {
                // Stays at the top while the section's rows pass under it.
                double limit = section.top + section.header + section.rowsHeight() - section.header;
                frame.origin.y = std::clamp(pinTop, section.top, std::max(section.top, limit));
            }
            if (!CGRectIntersectsRect(frame, visible))
                continue;
            rt::Ref<UIView> view;
            if (auto old = views.find(long(i)); old != views.end()) {
                view = old->second;
                views.erase(old);
            } else {
                rt::SEL custom = header ? s.headerView : s.footerView;
                if (answers(delegate, custom))
                    view = rt::send<rt::Ref<UIView>>(delegate, custom, rt::Ref<UITableView>(this), long(i));
                if (!view)
                    view = sectionView(long(i), header);
            }
            view->setFrame(frame);
            addSubview(view);
            next[long(i)] = view;
        }
        for (auto& [index, view] : views) {
            view->removeFromSuperview();
            if (auto plain = rt::dynamicCast<UITableViewHeaderFooterView>(view))
                m_headerQueue.enqueue(
                    plain->reuseIdentifier().empty() ? kDefaultHeaderIdentifier : plain->reuseIdentifier(),
                    plain);
        }
        views = std::move(next);
    }
}

void UITableView::boundsDidChange()
{
    UIScrollView::boundsDidChange();
    if (m_loaded && bounds().size.width != m_laidOutWidth)
        setNeedsLayout();
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    if (m_laying)
        return;
    // A data source that raises must not leave the view unable to lay out again.
    struct Guard final {
        bool& flag;
        ~Guard() { flag = false; }
    } guard { m_laying = true };
    if (!m_loaded || bounds().size.width != m_laidOutWidth) {
        if (!m_loaded) {
            for (auto& [key, cell] : m_visible)
                recycle({ -1, -1 }, cell);
            m_visible.clear();
        }
        rebuild();
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    layoutCells();
    layoutSectionViews();
}

void UITableView::reloadData()
{
    for (auto& [key, cell] : m_visible)
        recycle(key, cell);
    m_visible.clear();
    for (auto* views : { &m_headers, &m_footers }) {
        for (auto& [index, view] : *views)
            view->removeFromSuperview();
        views->clear();
    }
    m_selected.clear();
    m_pending = {};
    rebuild();
    layoutIfNeeded();
}

rt::Ref<UITableViewCell> UITableView::cellForRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath) const
{
    return viewAt(m_visible, keyOf(indexPath));
}

rt::Ref<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const
{
    return pathOfView(m_visible, cell);
}

std::vector<rt::Ref<UITableViewCell>> UITableView::visibleCells() const
{
    return views(m_visible);
}

rt::Ref<NSArray> UITableView::indexPathsForVisibleRows() const
{
    return paths(m_visible);
}

rt::Ref<UITableViewHeaderFooterView> UITableView::headerViewForSection(long section) const
{
    auto found = m_headers.find(section);
    return found == m_headers.end() ? nullptr : rt::dynamicCast<UITableViewHeaderFooterView>(found->second);
}

rt::Ref<UITableViewHeaderFooterView> UITableView::footerViewForSection(long section) const
{
    auto found = m_footers.find(section);
    return found == m_footers.end() ? nullptr : rt::dynamicCast<UITableViewHeaderFooterView>(found->second);
}

void UITableView::scrollToRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, long position, bool animated)
{
    if (!m_loaded)
        rebuild();
    Key key = keyOf(indexPath);
    if (!validKey(key))
        throw rt::Exception(rt::kInvalidArgumentException,
            "-[UITableView scrollToRowAtIndexPath:atScrollPosition:"
            "animated:]: row ("
                + std::to_string(key.second) + ") beyond bounds for section (" + std::to_string(key.first)
                + ")");
    CGRect row = rowRect(key);
    double height = bounds().size.height;
    UIEdgeInsets insets = adjustedContentInset();
    CGPoint offset = contentOffset();
    switch (position) {
    case UITableViewScrollPositionTop:
        offset.y = row.origin.y - insets.top;
        break;
    case UITableViewScrollPositionMiddle:
        offset.y = CGRectGetMidY(row) - height / 2;
        break;
    case UITableViewScrollPositionBottom:
        offset.y = CGRectGetMaxY(row) - height + insets.bottom;
        break;
    default:
        scrollRectToVisible(row, animated);
        return;
    }
    CGPoint least = minimumContentOffset();
    CGPoint most = maximumContentOffset();
    offset.y = std::clamp(offset.y, least.y, most.y);
    setContentOffsetAnimated(offset, animated);
}

// MARK: Selection

void UITableView::setCellSelected(Key key, bool selected)
{
    for (auto& [k, cell] : m_visible) {
        if (k == key)
            cell->setSelected(selected);
    }
}

void UITableView::selectRowAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath, bool animated, long scrollPosition)
{
    Key key = keyOf(indexPath);
    if (!indexPath || !validKey(key)) {
        for (Key old : std::vector<Key>(m_selected))
            setCellSelected(old, false);
        m_selected.clear();
        return;
    }
    if (!m_allowsMultipleSelection) {
        for (Key old : m_selected) {
            if (old != key)
                setCellSelected(old, false);
        }
        m_selected.clear();
    }
    if (std::find(m_selected.begin(), m_selected.end(), key) == m_selected.end())
        m_selected.push_back(key);
    setCellSelected(key, true);
    if (scrollPosition != UITableViewScrollPositionNone)
        scrollToRowAtIndexPath(indexPath, scrollPosition, animated);
}

void UITableView::deselectRowAtIndexPath(const rt::Ref<NSIndexPath>& indexPath, bool)
{
    Key key = keyOf(indexPath);
    std::erase(m_selected, key);
    setCellSelected(key, false);
}

rt::Ref<NSIndexPath> UITableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return nullptr;
    return pathOf(*std::min_element(m_selected.begin(), m_selected.end()));
}

rt::Ref<NSArray> UITableView::indexPathsForSelectedRows() const
{
    if (m_selected.empty())
        return nullptr;
    auto sorted = m_selected;
    std::sort(sorted.begin(), sorted.end());
    std::vector<rt::Ref<NSIndexPath>> paths;
    for (Key key : sorted)
        paths.push_back(pathOf(key));
    return arrayOf(paths);
}

void UITableView::selectByUser(Key key)
{
    const auto& s = tableSels();
    rt::Id delegate = this->delegate();
    rt::Ref<UITableView> self(this);
    bool selected = std::find(m_selected.begin(), m_selected.end(), key) != m_selected.end();
    if (m_allowsMultipleSelection && selected) {
        rt::Ref<NSIndexPath> path = pathOf(key);
        if (answers(delegate, s.willDeselect))
            path = rt::send<rt::Ref<NSIndexPath>>(delegate, s.willDeselect, self, path);
        if (!path || !validKey(keyOf(path)))
            return;
        deselectRowAtIndexPath(path, false);
        if (answers(delegate, s.didDeselect))
            rt::send<void>(delegate, s.didDeselect, self, path);
        return;
    }
    rt::Ref<NSIndexPath> path = pathOf(key);
    if (answers(delegate, s.willSelect))
        path = rt::send<rt::Ref<NSIndexPath>>(delegate, s.willSelect, self, path);
    if (!path || !validKey(keyOf(path)))
        return;
    if (!m_allowsMultipleSelection) {
        for (Key old : std::vector<Key>(m_selected)) {
            if (old == keyOf(path))
                continue;
            deselectRowAtIndexPath(pathOf(old), false);
            if (answers(delegate, s.didDeselect))
                rt::send<void>(delegate, s.didDeselect, self, pathOf(old));
        }
    }
    selectRowAtIndexPath(path, false, UITableViewScrollPositionNone);
    if (answers(delegate, s.didSelect))
        rt::send<void>(delegate, s.didSelect, self, path);
}

void UITableView::hideDeleteConfirmations()
{
    for (auto& [key, cell] : m_visible)
        cell->hideDeleteConfirmation();
}

void UITableView::touchesBegan(const UITouchList& touches, UIEvent*)
{
    if (touches.empty())
        return;
    Key key = keyOf(indexPathForRowAtPoint(touches.front()->locationInView(this)));
    m_highlighted = { -1, -1 };
    bool selectable = m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection;
    if (!validKey(key) || !selectable)
        return;
    rt::Id delegate = this->delegate();
    if (answers(delegate, tableSels().shouldHighlight)
        && !rt::send<bool>(delegate, tableSels().shouldHighlight, rt::Ref<UITableView>(this), pathOf(key)))
        return;
    m_highlighted = key;
    if (auto cell = cellForRowAtIndexPath(pathOf(key)))
        cell->setHighlighted(true);
}

void UITableView::touchesEnded(const UITouchList& touches, UIEvent*)
{
    Key key = m_highlighted;
    m_highlighted = { -1, -1 };
    if (!validKey(key))
        return;
    if (auto cell = cellForRowAtIndexPath(pathOf(key))) {
        cell->setHighlighted(false);
        if (cell->showingDeleteConfirmation())
            return;
    }
    hideDeleteConfirmations();
    if (!touches.empty() && keyOf(indexPathForRowAtPoint(touches.front()->locationInView(this))) != key)
        return;
    selectByUser(key);
}

void UITableView::touchesCancelled(const UITouchList&, UIEvent*)
{
    if (validKey(m_highlighted)) {
        if (auto cell = cellForRowAtIndexPath(pathOf(m_highlighted)))
            cell->setHighlighted(false);
    }
    m_highlighted = { -1, -1 };
}

// MARK: Editing

void UITableView::setEditingAnimated(bool editing, bool)
{
    m_editing = editing;
    hideDeleteConfirmations();
    for (auto& [key, cell] : m_visible)
        cell->setEditing(editing);
}

void UITableView::handleSwipe(UISwipeGestureRecognizer* swipe)
{
    const auto& s = tableSels();
    rt::Id source = m_dataSource.lock();
    if (!answers(source, s.commit))
        return;
    auto path = indexPathForRowAtPoint(swipe->locationInView(this));
    if (!path)
        return;
    rt::Ref<UITableView> self(this);
    if (answers(source, s.canEdit) && !rt::send<bool>(source, s.canEdit, self, path))
        return;
    rt::Id delegate = this->delegate();
    long style = UITableViewCellEditingStyleDelete;
    if (answers(delegate, s.editingStyle))
        style = rt::send<long>(delegate, s.editingStyle, self, path);
    if (style != UITableViewCellEditingStyleDelete)
        return;
    auto cell = cellForRowAtIndexPath(path);
    if (!cell)
        return;
    hideDeleteConfirmations();
    if (answers(delegate, s.willBeginEditing))
        rt::send<void>(delegate, s.willBeginEditing, self, path);
    cell->showDeleteConfirmation(self, rt::sel("commitDelete:"));
}

void UITableView::commitDelete(UIButton* button)
{
    for (auto& [key, cell] : std::vector(m_visible)) {
        if (cell->deleteConfirmationButton().get() != button)
            continue;
        cell->hideDeleteConfirmation();
        rt::send<void>(m_dataSource.lock(), tableSels().commit, rt::Ref<UITableView>(this),
            long(UITableViewCellEditingStyleDelete), pathOf(key));
        return;
    }
}

// MARK: Updates

void UITableView::beginUpdates()
{
    ++m_updateDepth;
}

void UITableView::endUpdates()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        applyUpdates();
}

void UITableView::performBatchUpdates(
    const std::function<void()>& updates, std::function<void(bool)> completion)
{
    beginUpdates();
    if (updates)
        updates();
    endUpdates();
    if (completion)
        dsp::performAfter({}, [completion = std::move(completion)] { completion(true); });
}

void UITableView::insertRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long)
{
    for (const auto& path : paths)
        m_pending.inserts.push_back(keyOf(path));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long)
{
    for (const auto& path : paths)
        m_pending.deletes.push_back(keyOf(path));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<rt::Ref<NSIndexPath>>& paths, long)
{
    for (const auto& path : paths)
        m_pending.reloads.push_back(keyOf(path));
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::insertSections(const std::vector<long>& sections, long)
{
    m_pending.insertedSections.insert(m_pending.insertedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::deleteSections(const std::vector<long>& sections, long)
{
    m_pending.deletedSections.insert(m_pending.deletedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::reloadSections(const std::vector<long>& sections, long)
{
    m_pending.reloadedSections.insert(m_pending.reloadedSections.end(), sections.begin(), sections.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void UITableView::applyUpdates()
{
    UIListUpdate update = std::move(m_pending);
    m_pending = {};
    if (!m_loaded) {
        rebuild();
        return;
    }
    rt::Id source = m_dataSource.lock();
    rt::Ref<UITableView> self(this);
    const auto& s = tableSels();
    long newCount = source ? (answers(source, s.sections) ? rt::send<long>(source, s.sections, self) : 1) : 0;
    std::vector<long> before;
    for (const auto& section : m_sections)
        before.push_back(section.rows);
    std::vector<Section> next;
    std::vector<long> after;
    for (long section = 0; section < newCount; ++section) {
        next.push_back(measureSection(section));
        after.push_back(next.back().rows);
    }
    update.resolve(before, after, "row", "table view");
    follow(update, m_visible, m_selected,
        [this](Key key, const rt::Ref<UITableViewCell>& cell) { recycle(key, cell); });
    m_sections = std::move(next);
    placeSections();
    setNeedsLayout();
    layoutIfNeeded();
}

// MARK: Bindings

namespace {
void batchTableUpdates(
    UITableView* self, const rt::Ref<rt::Block>& updates, const rt::Ref<rt::Block>& completion)
{
    self->performBatchUpdates(
        [updates] {
            if (updates)
                updates->call<void>();
        },
        [completion](bool finished) {
            if (completion)
                completion->call<void>(finished);
        });
}
} // namespace

RT_IMPLEMENT(UITableView)
{
    cls.method<&UITableView::initWithFrameStyle>("initWithFrame:style:");
    cls.method<&UITableView::style>("style");
    cls.property<&UITableView::dataSource, &UITableView::setDataSource>("dataSource", rt::Ownership::Weak);
    cls.property<&UITableView::rowHeight, &UITableView::setRowHeight>("rowHeight");
    cls.property<&UITableView::estimatedRowHeight, &UITableView::setEstimatedRowHeight>("estimatedRowHeight");
    cls.property<&UITableView::sectionHeaderHeight, &UITableView::setSectionHeaderHeight>(
        "sectionHeaderHeight");
    cls.property<&UITableView::sectionFooterHeight, &UITableView::setSectionFooterHeight>(
        "sectionFooterHeight");
    cls.property<&UITableView::estimatedSectionHeaderHeight, &UITableView::setEstimatedSectionHeaderHeight>(
        "estimatedSectionHeaderHeight");
    cls.property<&UITableView::estimatedSectionFooterHeight, &UITableView::setEstimatedSectionFooterHeight>(
        "estimatedSectionFooterHeight");
    cls.property<&UITableView::separatorStyle, &UITableView::setSeparatorStyle>("separatorStyle");
    cls.property<&UITableView::separatorInset, &UITableView::setSeparatorInset>("separatorInset");
    cls.property<&UITableView::cellLayoutMarginsFollowReadableWidth,
        &UITableView::setCellLayoutMarginsFollowReadableWidth>("cellLayoutMarginsFollowReadableWidth");
    cls.property<&UITableView::tableHeaderView, &UITableView::setTableHeaderView>("tableHeaderView");
    cls.property<&UITableView::tableFooterView, &UITableView::setTableFooterView>("tableFooterView");
    cls.property<&UITableView::backgroundView, &UITableView::setBackgroundView>("backgroundView");
    cls.method<&UITableView::registerClassForCell>("registerClass:forCellReuseIdentifier:");
    cls.method<&UITableView::registerClassForHeaderFooterView>(
        "registerClass:forHeaderFooterViewReuseIdentifier:");
    cls.method<&UITableView::dequeueReusableCellWithIdentifier>("dequeueReusableCellWithIdentifier:");
    cls.method<&UITableView::dequeueReusableCellWithIdentifierForIndexPath>(
        "dequeueReusableCellWithIdentifier:forIndexPath:");
    cls.method<&UITableView::dequeueReusableHeaderFooterViewWithIdentifier>(
        "dequeueReusableHeaderFooterViewWithIdentifier:");
    cls.method<&UITableView::reloadData>("reloadData");
    cls.method<&UITableView::numberOfSections>("numberOfSections");
    cls.method<&UITableView::numberOfRowsInSection>("numberOfRowsInSection:");
    cls.method<&UITableView::rectForSection>("rectForSection:");
    cls.method<&UITableView::rectForHeaderInSection>("rectForHeaderInSection:");
    cls.method<&UITableView::rectForFooterInSection>("rectForFooterInSection:");
    cls.method<&UITableView::rectForRowAtIndexPath>("rectForRowAtIndexPath:");
    cls.method<&UITableView::indexPathForRowAtPoint>("indexPathForRowAtPoint:");
    cls.method<&UITableView::indexPathsForRowsInRect>("indexPathsForRowsInRect:");
    cls.method<&UITableView::cellForRowAtIndexPath>("cellForRowAtIndexPath:");
    cls.method<&UITableView::indexPathForCell>("indexPathForCell:");
    cls.method<&UITableView::visibleCells>("visibleCells");
    cls.method<&UITableView::indexPathsForVisibleRows>("indexPathsForVisibleRows");
    cls.method<&UITableView::headerViewForSection>("headerViewForSection:");
    cls.method<&UITableView::footerViewForSection>("footerViewForSection:");
    cls.method<&UITableView::scrollToRowAtIndexPath>("scrollToRowAtIndexPath:atScrollPosition:animated:");
    cls.property<&UITableView::allowsSelection, &UITableView::setAllowsSelection>("allowsSelection");
    cls.property<&UITableView::allowsMultipleSelection, &UITableView::setAllowsMultipleSelection>(
        "allowsMultipleSelection");
    cls.property<&UITableView::allowsSelectionDuringEditing, &UITableView::setAllowsSelectionDuringEditing>(
        "allowsSelectionDuringEditing");
    cls.method<&UITableView::selectRowAtIndexPath>("selectRowAtIndexPath:animated:scrollPosition:");
    cls.method<&UITableView::deselectRowAtIndexPath>("deselectRowAtIndexPath:animated:");
    cls.method<&UITableView::indexPathForSelectedRow>("indexPathForSelectedRow");
    cls.method<&UITableView::indexPathsForSelectedRows>("indexPathsForSelectedRows");
    cls.property<&UITableView::isEditing, &UITableView::setEditing>(
        "editing", rt::Ownership::Assign, "isEditing");
    cls.method<&UITableView::setEditingAnimated>("setEditing:animated:");
    cls.method<&UITableView::beginUpdates>("beginUpdates");
    cls.method<&UITableView::endUpdates>("endUpdates");
    cls.method<&batchTableUpdates>("performBatchUpdates:completion:");
    cls.method<&UITableView::insertRowsAtIndexPaths>("insertRowsAtIndexPaths:withRowAnimation:");
    cls.method<&UITableView::deleteRowsAtIndexPaths>("deleteRowsAtIndexPaths:withRowAnimation:");
    cls.method<&UITableView::reloadRowsAtIndexPaths>("reloadRowsAtIndexPaths:withRowAnimation:");
    cls.method<&UITableView::handleSwipe>("handleSwipe:");
    cls.method<&UITableView::commitDelete>("commitDelete:");
}
