// The album grid's drop-down: the title view that opens and closes it, the table of albums laid
// over the grid, and switching the grid to the album chosen there with the selection kept.
#include "picker/DZQPPhotoTitleView.h"
#include "picker/JZQPAlbumCell.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPickerController.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

namespace {

constexpr const char* kJZQPAlbumCellId = "QPAlbumCell";

} // namespace

void JZQPPhotoPickerController::makeTitleView()
{
    m_titleView = rt::make<DZQPPhotoTitleView>(CGRectZero);
    m_titleView->updateTitleView(m_model ? m_model->name()->utf8() : std::string(), 0);
}

void JZQPPhotoPickerController::installTitleView()
{
    rt::Weak<JZQPPhotoPickerController> weak(this);
    m_titleView->setTapCallback(rt::Block::make([weak](int64_t) {
        if (auto self = weak.lock())
            self->clickTitleView();
    }));
    navigationItem()->setTitleView(m_titleView);
    hideAlbumTableView();
}

void JZQPPhotoPickerController::makeDropDownViews()
{
    if (m_popTableView)
        return;
    m_blackContainer = rt::make<UIView>();
    m_blackContainer->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));

    m_popTableView = rt::make<UITableView>(CGRectZero, UITableViewStylePlain);
    m_popTableView->setBackgroundColor(UIColor::colorWithRed(41 / 255.0, 41 / 255.0, 41 / 255.0, 1));
    m_popTableView->setRowHeight(50);
    // No separators below the last row.
    m_popTableView->setTableFooterView(rt::make<UIView>());
    m_popTableView->setDataSource(rt::Id(this));
    m_popTableView->setDelegate(rt::Id(this));
    m_popTableView->registerClassForCell(JZQPAlbumCell::staticClass(), kJZQPAlbumCellId);

    m_emptyContainer = rt::make<UIView>();
    m_emptyContainer->setBackgroundColor(UIColor::clearColor());
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(rt::Id(this), rt::sel("emptyViewTap"));
    m_emptyContainer->addGestureRecognizer(tap);
}

void JZQPPhotoPickerController::clickTitleView()
{
    if (!m_titleView)
        return;
    int64_t style = m_titleView->style() == 0 ? 1 : 0;
    m_titleView->setStyle(style);
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::main().async([weak, style] {
        if (auto self = weak.lock())
            self->updatePopTableViewByStyle(style);
    });
}

void JZQPPhotoPickerController::updatePopTableViewByStyle(int64_t style)
{
    if (m_titleView)
        m_titleView->updateTitleView(m_model ? m_model->name()->utf8() : std::string(), style);
    if (style != 0 && style != 1)
        return;
    rt::Weak<JZQPPhotoPickerController> weak(this);
    // Nothing is animated: the drop-down appears or goes when the empty animation completes.
    UIView::animateWithDuration(
        0.5, [] {},
        [weak, style](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            if (style == 1)
                self->showAlbumTableView();
            else
                self->hideAlbumTableView();
        });
}

void JZQPPhotoPickerController::showAlbumTableView()
{
    makeDropDownViews();
    CGRect bounds = view()->bounds();
    m_blackContainer->setFrame(bounds);
    CGRect table = bounds;
    table.size.height = bounds.size.height * 3 / 4;
    m_popTableView->setFrame(table);
    m_emptyContainer->setFrame(CGRectMake(m_blackContainer->frame().origin.x, CGRectGetMaxY(table),
        m_blackContainer->frame().size.width, bounds.size.height / 4));
    for (const auto& shown :
        { rt::Ref<UIView>(m_blackContainer), rt::Ref<UIView>(m_popTableView), m_emptyContainer }) {
        shown->setHidden(false);
        shown->setAlpha(1);
    }
    m_popTableView->reloadData();
    m_blackContainer->addSubview(m_popTableView);
    m_blackContainer->addSubview(m_emptyContainer);
    view()->addSubview(m_blackContainer);
}

void JZQPPhotoPickerController::hideAlbumTableView()
{
    makeDropDownViews();
    for (const auto& gone : { rt::Ref<UIView>(m_popTableView), m_emptyContainer, m_blackContainer }) {
        gone->setFrame(CGRectZero);
        gone->setHidden(true);
        gone->setAlpha(0);
        gone->removeFromSuperview();
    }
}

void JZQPPhotoPickerController::emptyViewTap()
{
    clickTitleView();
}

long JZQPPhotoPickerController::numberOfRows(UITableView*, long)
{
    return static_cast<long>(m_albumArr.size());
}

rt::Ref<UITableViewCell> JZQPPhotoPickerController::cellForRow(UITableView* table, NSIndexPath* path)
{
    auto cell = rt::dynamicCast<JZQPAlbumCell>(
        table->dequeueReusableCellWithIdentifierForIndexPath(kJZQPAlbumCellId, rt::Ref<NSIndexPath>(path)));
    long row = path ? path->row() : -1;
    if (!cell || row < 0 || static_cast<size_t>(row) >= m_albumArr.size())
        return cell;
    const auto& album = m_albumArr[static_cast<size_t>(row)];
    if (auto navigation = picker())
        cell->takePickerSettings(*navigation);
    cell->setModel(album);
    bool shown = m_model && album->name()->utf8() == m_model->name()->utf8();
    cell->setAccessoryType(shown ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void JZQPPhotoPickerController::didSelectRow(UITableView* table, NSIndexPath* path)
{
    table->deselectRowAtIndexPath(rt::Ref<NSIndexPath>(path), true);
    long row = path ? path->row() : -1;
    if (row < 0 || static_cast<size_t>(row) >= m_albumArr.size())
        return;
    setModel(m_albumArr[static_cast<size_t>(row)]);
    m_models = m_model->models();
    checkSelectedModels();
    clickTitleView();
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::main().async([weak] {
        auto self = weak.lock();
        if (!self || !self->m_collectionView)
            return;
        self->m_collectionView->reloadData();
        self->m_shouldScrollToBottom = true;
        self->scrollCollectionViewToBottom();
    });
}
