#include "picker/JZQPAlbumPickerController.h"

#include "picker/JZQPAlbumCell.h"
#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPickerController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"

namespace {

constexpr const char* kJZQPAlbumListCellId = "QPAlbumCell";

} // namespace

rt::Ref<JZQPImagePickerController> JZQPAlbumPickerController::picker() const
{
    return rt::dynamicCast<JZQPImagePickerController>(navigationController());
}

void JZQPAlbumPickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    m_isFirstAppear = true;
    view()->setBackgroundColor(UIColor::whiteColor());
    if (auto navigation = picker())
        navigationItem()->setRightBarButtonItem(
            UIBarButtonItem::itemWithTitle(navigation->cancelBtnTitleStr(), UIBarButtonItemStylePlain,
                rt::Id(navigation), rt::sel("cancelButtonClick")));
}

void JZQPAlbumPickerController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto navigation = picker();
    if (navigation) {
        navigation->hideProgressHUD();
        if (navigation->allowPickingImage())
            navigationItem()->setTitle(NSBundleJZQPImagePicker::localized("Photos"));
        else if (navigation->allowPickingVideo())
            navigationItem()->setTitle(NSBundleJZQPImagePicker::localized("Videos"));
    }
    configTableView();
}

void JZQPAlbumPickerController::configTableView()
{
    auto manager = JZQPImageManager::manager();
    if (!manager->authorizationStatusAuthorized())
        return;
    auto navigation = picker();
    bool first = m_isFirstAppear;
    if (first && navigation)
        navigation->showProgressHUD();
    bool video = navigation ? navigation->allowPickingVideo() : true;
    bool image = navigation ? navigation->allowPickingImage() : true;
    uint64_t load = ++m_loadsStarted;
    rt::Weak<JZQPAlbumPickerController> weak(this);
    dsp::Queue::global().async([weak, video, image, first, load] {
        std::vector<rt::Ref<JZQPAlbumModel>> albums;
        JZQPImageManager::manager()->getAllAlbums(video, image, !first,
            [&albums](const std::vector<rt::Ref<JZQPAlbumModel>>& list) { albums = list; });
        dsp::Queue::main().async([weak, albums = std::move(albums), first, load]() mutable {
            if (auto self = weak.lock())
                self->applyAlbums(std::move(albums), first, load);
        });
    });
}

void JZQPAlbumPickerController::applyAlbums(
    std::vector<rt::Ref<JZQPAlbumModel>> albums, bool first, uint64_t load)
{
    auto navigation = picker();
    if (albums.empty()) {
        if (navigation)
            navigation->hideProgressHUD();
        return;
    }
    // A listing that started before the one shown: its albums are older (perhaps without assets).
    if (load < m_loadShown)
        return;
    m_loadShown = load;
    m_albumArr = std::move(albums);
    for (auto& album : m_albumArr)
        album->setSelectedModels(navigation ? navigation->selectedModels() : JZQPAlbumModel::Models {});
    if (navigation)
        navigation->hideProgressHUD();
    if (first && m_isFirstAppear) {
        m_isFirstAppear = false;
        configTableView();
    }
    if (m_tableView)
        m_tableView->reloadData();
    else
        buildTableView();
}

void JZQPAlbumPickerController::buildTableView()
{
    m_tableView = rt::make<UITableView>(CGRectZero, UITableViewStylePlain);
    m_tableView->setRowHeight(70);
    // No separator lines below the last row.
    m_tableView->setTableFooterView(rt::make<UIView>());
    m_tableView->setDataSource(rt::Id(this));
    m_tableView->setDelegate(rt::Id(this));
    m_tableView->registerClassForCell(JZQPAlbumCell::staticClass(), kJZQPAlbumListCellId);
    view()->addSubview(m_tableView);
    view()->setNeedsLayout();
    viewDidLayoutSubviews();
}

void JZQPAlbumPickerController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (!m_tableView)
        return;
    CGSize size = view()->bounds().size;
    double top = 0;
    auto navigation = navigationController();
    auto bar = navigation ? navigation->navigationBar() : nullptr;
    if (bar && bar->isTranslucent()) {
        top = bar->frame().size.height;
        if (!UIApplication::sharedApplication()->isStatusBarHidden()
            && UIDevice::currentDevice()->isSystemVersionAtLeast(7))
            top += JZQPCommonTools::qp_statusBarHeight();
    }
    m_tableView->setFrame(CGRectMake(0, top, size.width, size.height - top));
}

long JZQPAlbumPickerController::numberOfRows(UITableView*, long)
{
    return static_cast<long>(m_albumArr.size());
}

rt::Ref<UITableViewCell> JZQPAlbumPickerController::cellForRow(UITableView* table, NSIndexPath* path)
{
    auto cell = rt::dynamicCast<JZQPAlbumCell>(table->dequeueReusableCellWithIdentifierForIndexPath(
        kJZQPAlbumListCellId, rt::Ref<NSIndexPath>(path)));
    long row = path ? path->row() : -1;
    if (!cell || row < 0 || static_cast<size_t>(row) >= m_albumArr.size())
        return cell;
    if (auto navigation = picker())
        cell->takePickerSettings(*navigation);
    cell->setModel(m_albumArr[static_cast<size_t>(row)]);
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void JZQPAlbumPickerController::didSelectRow(UITableView* table, NSIndexPath* path)
{
    long row = path ? path->row() : -1;
    auto navigation = navigationController();
    if (row >= 0 && static_cast<size_t>(row) < m_albumArr.size() && navigation) {
        auto grid = rt::make<JZQPPhotoPickerController>();
        grid->setColumnNumber(m_columnNumber);
        grid->setModel(m_albumArr[static_cast<size_t>(row)]);
        navigation->pushViewController(grid, true);
    }
    table->deselectRowAtIndexPath(rt::Ref<NSIndexPath>(path), false);
}

RT_IMPLEMENT(JZQPAlbumPickerController)
{
    cls.property<&JZQPAlbumPickerController::isFirstAppear, &JZQPAlbumPickerController::setIsFirstAppear>(
        "isFirstAppear");
    cls.property<&JZQPAlbumPickerController::columnNumber, &JZQPAlbumPickerController::setColumnNumber>(
        "columnNumber");
    cls.method<&JZQPAlbumPickerController::tableView>("tableView");
    cls.method<&JZQPAlbumPickerController::configTableView>("configTableView");
    cls.method<&JZQPAlbumPickerController::numberOfRows>("tableView:numberOfRowsInSection:");
    cls.method<&JZQPAlbumPickerController::cellForRow>("tableView:cellForRowAtIndexPath:");
    cls.method<&JZQPAlbumPickerController::didSelectRow>("tableView:didSelectRowAtIndexPath:");
}
