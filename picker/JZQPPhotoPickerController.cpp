#include "picker/JZQPPhotoPickerController.h"

#include "picker/JZQPAssetCell.h"
#include "picker/JZQPCollectionView.h"
#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/JZQPVideoPlayerController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZIconFont.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIToolbar.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr double kJZQPGridSpacing = 5;
constexpr const char* kJZQPAssetCellId = "QPAssetCell";
constexpr const char* kJZQPCameraCellId = "QPAssetCameraCell";
constexpr const char* kJZQPAddCellId = "JZQPAddTableViewCell";
constexpr int64_t kJZQPLimitedStatus = 4;
constexpr const char* kJZQPOrientationChanged = "UIApplicationDidChangeStatusBarOrientationNotification";

rt::Ref<UIColor> jzqpGridColor(double red, double green, double blue, double alpha = 1)
{
    return UIColor::colorWithRed(red / 255, green / 255, blue / 255, alpha);
}

bool jzqpIOS14()
{
    return UIDevice::currentDevice()->isSystemVersionAtLeast(14);
}

std::string jzqpAssetId(const JZQPAssetModel* model)
{
    return model ? JZQPImageManager::getAssetIdentifier(model->asset().get()) : std::string();
}

} // namespace

// What one Done collects. Every write happens on main; the library's answers hop there first.
struct JZQPDoneCollection final {
    std::vector<rt::Id> photos;
    std::vector<rt::Id> assets;
    std::vector<rt::Id> infos;
    std::vector<bool> resolved;
    std::vector<bool> leftOut;
    size_t remaining { 0 };
    // Held weakly: the library's queue may drop the last reference to the collection, and an
    // alert's views may only go on main.
    rt::Weak<UIAlertController> alert;
    bool alertShown { false };
    // OK was tapped: the alert's dismissal is under way and would drop a second one's completion.
    bool alertClosing { false };
    bool delivered { false };
    // Cancel ended the pick: nothing goes out.
    bool abandoned { false };
};

// ---- Index mapping

JZQPGridItems::Kind JZQPGridItems::kind(size_t item) const
{
    if (addCell && item + 1 == count())
        return Kind::Add;
    if (cameraCell && (ascending ? item == assetCount : item == 0))
        return Kind::Camera;
    return Kind::Asset;
}

size_t JZQPGridItems::modelIndex(size_t item) const
{
    return cameraCell && !ascending ? item - 1 : item;
}

size_t JZQPGridItems::itemOfModel(size_t index) const
{
    return cameraCell && !ascending ? index + 1 : index;
}

// ---- Controller

JZQPPhotoPickerController::~JZQPPhotoPickerController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_customCloseButtonView)
        m_customCloseButtonView->removeFromSuperview();
}

void JZQPPhotoPickerController::setModel(rt::Ref<JZQPAlbumModel> model)
{
    m_model = std::move(model);
    if (m_model)
        setTitle(m_model->name()->utf8());
}

rt::Ref<JZQPImagePickerController> JZQPPhotoPickerController::picker() const
{
    return rt::dynamicCast<JZQPImagePickerController>(navigationController());
}

bool JZQPPhotoPickerController::isLimited() const
{
    return jzqpIOS14() && m_status == kJZQPLimitedStatus;
}

bool JZQPPhotoPickerController::isCropMode()
{
    auto option = JZQPImageManager::manager()->option();
    return option && option->crop() && option->cropWidth() >= 1 && option->cropHeight() >= 1;
}

JZQPGridItems JZQPPhotoPickerController::gridItems() const
{
    auto navigation = picker();
    JZQPGridItems items;
    items.assetCount = m_models.size();
    items.cameraCell = m_showTakePhotoBtn;
    items.addCell = isLimited();
    items.ascending = !navigation || navigation->sortAscendingByModificationDate();
    return items;
}

void JZQPPhotoPickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    m_isFirstAppear = true;
    m_status = jzqpIOS14() ? PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite)
                           : PHPhotoLibrary::authorizationStatus();
    auto navigation = picker();
    if (navigation)
        m_isSelectOriginalPhoto = navigation->isSelectOriginalPhoto();
    m_shouldScrollToBottom = true;
    if (m_model)
        navigationItem()->setTitle(m_model->name()->utf8());
    makeTitleView();

    loadLocalAssets(false);

    if (jzqpIOS14()) {
        m_adapter = rt::make<iOS14GalleryAdapter>();
        m_adapter->adapatar();
        rt::Weak<JZQPPhotoPickerController> weak(this);
        m_adapter->setChangeBlock(rt::Block::make([weak](rt::Ref<PHChange>) {
            dsp::Queue::main().async([weak] {
                auto self = weak.lock();
                if (!self || !self->m_adapter || self->m_adapter->status() != kJZQPLimitedStatus)
                    return;
                self->m_status = self->m_adapter->status();
                self->loadLocalAssets(true);
            });
        }));
    }
    installTitleView();
    navigationItem()->setRightBarButtonItem(nullptr);
    if (navigation && navigation->navLeftBarButtonSettingBlock()) {
        navigationItem()->setHidesBackButton(true);
        navigationItem()->setLeftBarButtonItem(nullptr);
        setupCustomCloseButton();
    }
    decideTakePhotoBtn();
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("didChangeStatusBarOrientationNotification:"), nsstr(kJZQPOrientationChanged), nullptr);
    doTraitCollectionWithUserInterfaceStyleChange();
}

void JZQPPhotoPickerController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto navigation = picker();
    if (navigation && navigation->navLeftBarButtonSettingBlock()) {
        navigationItem()->setHidesBackButton(true);
        setupCustomCloseButton();
    }
    if (!m_hasModels) {
        // The picker loads the grid's view as it is made, before its creator has set the camera
        // settings: the first appearance decides again with the settings as they are now.
        decideTakePhotoBtn();
        fetchAssetModels();
    }
    if (navigation)
        m_isSelectOriginalPhoto = navigation->isSelectOriginalPhoto();
    if (m_originalPhotoButton)
        m_originalPhotoButton->setSelected(m_isSelectOriginalPhoto);
}

void JZQPPhotoPickerController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (auto navigation = picker())
        navigation->setIsSelectOriginalPhoto(m_isSelectOriginalPhoto);
    removeCustomCloseButton();
}

UIStatusBarStyle JZQPPhotoPickerController::preferredStatusBarStyle()
{
    return UIStatusBarStyle::LightContent;
}

void JZQPPhotoPickerController::decideTakePhotoBtn()
{
    auto navigation = picker();
    bool roll = m_model && m_model->isCameraRoll();
    m_showTakePhotoBtn = roll && navigation
        && ((navigation->allowTakePicture() && navigation->allowPickingImage())
            || (navigation->allowTakeVideo() && navigation->allowPickingVideo()));
}

// ---- Loading

void JZQPPhotoPickerController::loadLocalAssets(bool reload)
{
    auto navigation = picker();
    bool video = navigation ? navigation->allowPickingVideo() : true;
    bool image = navigation ? navigation->allowPickingImage() : true;
    bool fetch = m_isFirstAppear;
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::global().async([weak, video, image, fetch, reload] {
        std::vector<rt::Ref<JZQPAlbumModel>> albums;
        JZQPImageManager::manager()->getAllAlbums(video, image, fetch,
            [&albums](const std::vector<rt::Ref<JZQPAlbumModel>>& list) { albums = list; });
        dsp::Queue::main().async([weak, albums = std::move(albums), reload]() mutable {
            if (auto self = weak.lock())
                self->applyAlbums(std::move(albums), reload);
        });
    });
}

void JZQPPhotoPickerController::applyAlbums(std::vector<rt::Ref<JZQPAlbumModel>> albums, bool reload)
{
    auto navigation = picker();
    if (albums.empty()) {
        if (navigation) {
            navigation->setSelectedAssets({});
            navigation->setSelectedModels({});
            navigation->setSelectedAssetIds({});
        }
        m_albumArr.clear();
        m_models.clear();
        if (reload) {
            ++m_reloads;
            if (m_collectionView)
                m_collectionView->reloadData();
            refreshBottomToolBarStatus();
        }
        return;
    }
    m_albumArr = std::move(albums);
    if (!reload)
        return;
    ++m_reloads;
    cleanIsNotExistImage();
    std::string shown = m_model ? m_model->name()->utf8() : std::string();
    for (auto& album : m_albumArr) {
        if (navigation)
            album->setSelectedModels(navigation->selectedModels());
        if (album->name()->utf8() == shown) {
            setModel(album);
            m_models = album->models();
        }
    }
    checkSelectedModels();
    cleanIsNotExistImage();
    if (m_collectionView)
        m_collectionView->reloadData();
    refreshBottomToolBarStatus();
}

void JZQPPhotoPickerController::fetchAssetModels()
{
    auto navigation = picker();
    if (m_isFirstAppear && m_model && !m_model->hasModels() && navigation)
        navigation->showProgressHUD();
    bool ascending = navigation ? navigation->sortAscendingByModificationDate() : true;
    bool video = navigation ? navigation->allowPickingVideo() : true;
    bool image = navigation ? navigation->allowPickingImage() : true;
    bool firstAppear = m_isFirstAppear;
    bool camera = m_showTakePhotoBtn;
    uint64_t reloads = m_reloads;
    rt::Ref<JZQPAlbumModel> album = m_model;
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::global().async([weak, ascending, video, image, firstAppear, camera, album, reloads] {
        rt::Ref<JZQPAlbumModel> shown = album;
        Models models;
        auto manager = JZQPImageManager::manager();
        if (!ascending && firstAppear && album && album->isCameraRoll()) {
            manager->getCameraRollAlbum(video, image, true, [&](JZQPAlbumModel* roll) {
                shown = rt::Ref<JZQPAlbumModel>(roll);
                if (roll)
                    models = roll->models();
            });
        } else if (!camera && !firstAppear && album) {
            models = album->models();
        } else if (album) {
            manager->getAssetsFromFetchResult(
                album->result().get(), [&](const Models& answer) { models = answer; });
        }
        // An album the library no longer lists still builds the grid, empty.
        dsp::Queue::main().async([weak, shown, models = std::move(models), reloads]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            // A library change reloaded the album meanwhile: its lists are newer than these, but
            // the grid is still to be built.
            if (self->m_reloads == reloads) {
                if (shown)
                    self->setModel(shown);
                self->m_models = std::move(models);
            }
            self->m_hasModels = true;
            self->initSubviews();
        });
    });
}

void JZQPPhotoPickerController::initSubviews()
{
    if (auto navigation = picker())
        navigation->hideProgressHUD();
    checkSelectedModels();
    configCollectionView();
    m_collectionView->setHidden(true);
    configBottomToolBar();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    scrollCollectionViewToBottom();
}

void JZQPPhotoPickerController::configCollectionView()
{
    if (m_collectionView)
        m_collectionView->removeFromSuperview();
    m_layout = rt::make<UICollectionViewFlowLayout>();
    m_collectionView = rt::make<JZQPCollectionView>(CGRectZero, m_layout);
    m_collectionView->setDataSource(rt::Id(this));
    m_collectionView->setDelegate(rt::Id(this));
    m_collectionView->setAlwaysBounceHorizontal(false);
    m_collectionView->setContentInset(
        UIEdgeInsetsMake(kJZQPGridSpacing, kJZQPGridSpacing, kJZQPGridSpacing, kJZQPGridSpacing));
    view()->addSubview(m_collectionView);
    m_collectionView->registerClassForCell(JZQPAssetCell::staticClass(), kJZQPAssetCellId);
    m_collectionView->registerClassForCell(JZQPAssetCameraCell::staticClass(), kJZQPCameraCellId);
    // Registered whatever the access is now: access may become limited while the grid is open.
    m_collectionView->registerClassForCell(JZQPAddCollectionViewCell::staticClass(), kJZQPAddCellId);
    doTraitCollectionWithUserInterfaceStyleChange();
}

void JZQPPhotoPickerController::checkSelectedModels()
{
    std::vector<rt::Ref<PHAsset>> selected;
    if (auto navigation = picker())
        for (auto& model : navigation->selectedModels())
            selected.push_back(model->asset());
    for (auto& model : m_models) {
        model->setIsSelected(false);
        if (JZQPImageManager::isAssetsArray(selected, model->asset().get()))
            model->setIsSelected(true);
    }
}

bool JZQPPhotoPickerController::isDonwloadWithAssetId(const std::string& identifier)
{
    if (identifier.empty())
        return false;
    auto result = PHAsset::fetchAssetsWithLocalIdentifiers({ identifier }, nullptr);
    return result && result->count() > 0;
}

void JZQPPhotoPickerController::cleanIsNotExistImage()
{
    auto navigation = picker();
    if (!navigation)
        return;
    auto selected = navigation->selectedModels();
    for (auto& model : selected) {
        if (model->asset() && !isDonwloadWithAssetId(jzqpAssetId(model.get())))
            navigation->removeSelectedModel(model);
    }
}

void JZQPPhotoPickerController::scrollCollectionViewToBottom()
{
    auto navigation = picker();
    if (!m_shouldScrollToBottom || m_models.empty() || !m_collectionView) {
        if (m_collectionView)
            m_collectionView->setHidden(false);
        return;
    }
    bool ascending = !navigation || navigation->sortAscendingByModificationDate();
    long item = 0;
    if (ascending)
        item = static_cast<long>(m_models.size()) - (m_showTakePhotoBtn ? 0 : 1);
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::main().after(std::chrono::milliseconds(10), [weak, item] {
        auto self = weak.lock();
        if (!self || !self->m_collectionView)
            return;
        self->view()->layoutIfNeeded();
        if (item < self->m_collectionView->numberOfItemsInSection(0))
            self->m_collectionView->scrollToItemAtIndexPath(
                NSIndexPath::indexPathForItem(item, 0), UICollectionViewScrollPositionBottom, false);
        self->m_shouldScrollToBottom = false;
        self->m_collectionView->setHidden(false);
    });
}

void JZQPPhotoPickerController::setUseCachedImageAndReloadData()
{
    m_useCachedImage = true;
    if (m_collectionView)
        m_collectionView->reloadData();
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::main().after(std::chrono::milliseconds(100), [weak] {
        if (auto self = weak.lock())
            self->m_useCachedImage = false;
    });
}

// ---- Layout

double JZQPPhotoPickerController::bottomBarHeight() const
{
    double height = JZQPCommonTools::qp_isIPhoneX() ? 84 : 50;
    return isLimited() ? height + 70 : height;
}

void JZQPPhotoPickerController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    layoutCustomCloseButton();
    auto navigation = picker();
    CGRect bounds = view()->bounds();
    double barHeight = bottomBarHeight();
    bool showSelect = navigation && navigation->showSelectBtn();
    double top = 0;
    double height = bounds.size.height;
    auto bar = navigation ? navigation->navigationBar() : nullptr;
    if (bar && bar->isTranslucent()) {
        top = UIViewJZLayout::jzqp_height(bar.get());
        if (!UIApplication::sharedApplication()->isStatusBarHidden())
            top += JZQPCommonTools::qp_statusBarHeight();
        height -= top;
    }
    if (showSelect)
        height -= barHeight;
    if (m_collectionView) {
        if (isCropMode())
            m_collectionView->setFrame(CGRectMake(0, top, bounds.size.width, bounds.size.height));
        else
            m_collectionView->setFrame(CGRectMake(0, top, bounds.size.width, height));
        double columns = static_cast<double>(std::max(m_columnNumber, 1L));
        double side = (bounds.size.width - (columns + 1) * kJZQPGridSpacing) / columns;
        m_layout->setItemSize(CGSizeMake(side, side));
        m_layout->setMinimumInteritemSpacing(kJZQPGridSpacing);
        m_layout->setMinimumLineSpacing(kJZQPGridSpacing);
        m_collectionView->setCollectionViewLayout(m_layout);
        // The row kept at the top across a turn is applied once; later passes scroll freely.
        if (m_offsetItemCount > 0) {
            m_collectionView->setContentOffset(CGPointMake(0, m_offsetItemCount * (side + kJZQPGridSpacing)));
            m_offsetItemCount = 0;
        }
    }
    layoutBottomToolBar();
    JZQPImageManager::manager()->setColumnNumber(JZQPImageManager::manager()->columnNumber());
    if (m_collectionView)
        m_collectionView->reloadData();
    if (navigation)
        if (auto hook = navigation->photoPickerPageDidLayoutSubviewsBlock())
            hook->call(rt::Id(m_collectionView), rt::Id(m_bottomToolBar), rt::Id(m_previewButton),
                rt::Id(m_originalPhotoButton), rt::Id(m_originalPhotoLabel), rt::Id(m_doneButton),
                rt::Id(m_numberImageView), rt::Id(m_numberLabel), rt::Id(m_divideLine));
}

void JZQPPhotoPickerController::didChangeStatusBarOrientationNotification(NSNotification*)
{
    if (!m_collectionView || !m_layout)
        return;
    double row = m_layout->itemSize().height + m_layout->minimumLineSpacing();
    if (row > 0)
        m_offsetItemCount = m_collectionView->contentOffset().y / row;
}

void JZQPPhotoPickerController::doTraitCollectionWithUserInterfaceStyleChange()
{
    view()->setBackgroundColor(UIColor::blackColor());
    if (m_collectionView)
        m_collectionView->setBackgroundColor(UIColor::blackColor());
    if (m_bottomToolBar)
        m_bottomToolBar->setBackgroundColor(jzqpGridColor(34, 34, 34, 0.9));
    if (m_divideLine)
        m_divideLine->setBackgroundColor(jzqpGridColor(34, 34, 34, 0.9));
    auto white = UIColor::whiteColor();
    if (m_previewButton) {
        m_previewButton->setTitleColor(white, UIControlStateNormal);
        m_previewButton->setTitleColor(white, UIControlStateDisabled);
    }
    if (m_originalPhotoButton) {
        m_originalPhotoButton->setTitleColor(white, UIControlStateNormal);
        m_originalPhotoButton->setTitleColor(white, UIControlStateSelected);
    }
    if (m_originalPhotoLabel)
        m_originalPhotoLabel->setTextColor(UIColor::lightGrayColor());
}

// ---- Cells

long JZQPPhotoPickerController::numberOfItems(UICollectionView*, long)
{
    return static_cast<long>(gridItems().count());
}

rt::Ref<UICollectionViewCell> JZQPPhotoPickerController::cellForItem(
    UICollectionView* view, NSIndexPath* path)
{
    auto navigation = picker();
    auto items = gridItems();
    size_t item = static_cast<size_t>(std::max(path->item(), 0L));
    rt::Ref<NSIndexPath> kept(path);
    switch (items.kind(item)) {
    case JZQPGridItems::Kind::Add: {
        auto cell = view->dequeueReusableCellWithReuseIdentifier(kJZQPAddCellId, kept);
        cell->contentView()->setBackgroundColor(jzqpGridColor(56, 56, 56));
        return cell;
    }
    case JZQPGridItems::Kind::Camera: {
        auto cell = rt::dynamicCast<JZQPAssetCameraCell>(
            view->dequeueReusableCellWithReuseIdentifier(kJZQPCameraCellId, kept));
        if (cell && navigation) {
            auto imageView = cell->imageView();
            imageView->setImage(navigation->takePictureImage());
            if (navigation->takePictureImageName() == "takePicture80") {
                imageView->setContentMode(UIViewContentModeCenter);
                imageView->setBackgroundColor(jzqpGridColor(223, 223, 223));
            } else {
                imageView->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
            }
        }
        return cell;
    }
    case JZQPGridItems::Kind::Asset:
        break;
    }
    auto made = view->dequeueReusableCellWithReuseIdentifier(kJZQPAssetCellId, kept);
    auto cell = rt::dynamicCast<JZQPAssetCell>(made);
    size_t index = items.modelIndex(item);
    if (!cell || index >= m_models.size() || !navigation)
        return made;
    auto model = m_models[index];
    cell->setAllowPickingMultipleVideo(navigation->allowPickingMultipleVideo());
    cell->setPhotoDefImage(navigation->photoDefImage());
    cell->setPhotoSelImage(navigation->photoSelImage());
    cell->setUseCachedImage(m_useCachedImage);
    cell->setAssetCellDidSetModelBlock(navigation->assetCellDidSetModelBlock());
    cell->setAssetCellDidLayoutSubviewsBlock(navigation->assetCellDidLayoutSubviewsBlock());
    cell->setAllowPickingGif(navigation->allowPickingGif());
    cell->setModel(model);
    if (model->isSelected() && navigation->showSelectedIndex()) {
        auto& ids = navigation->selectedAssetIds();
        auto found = std::find(ids.begin(), ids.end(), jzqpAssetId(model.get()));
        if (found != ids.end())
            cell->setIndex(static_cast<int64_t>(found - ids.begin()) + 1);
    }
    cell->setShowSelectBtn(navigation->showSelectBtn());
    cell->setAllowPreview(navigation->allowPreview());
    if (isCropMode())
        cell->setShowSelectBtn(false);
    bool full = static_cast<long>(navigation->selectedModels().size()) >= navigation->maxImagesCount();
    auto layer = cell->cannotSelectLayerButton();
    if (full && navigation->showPhotoCannotSelectLayer() && !model->isSelected()) {
        layer->setBackgroundColor(navigation->cannotSelectLayerColor());
        layer->setHidden(false);
    } else {
        layer->setHidden(true);
    }
    rt::Weak<JZQPPhotoPickerController> weak(this);
    rt::Weak<JZQPAssetCell> weakCell(cell.get());
    cell->setDidSelectPhotoBlock([weak, weakCell, model](bool isSelected) {
        // The redraw a selection asks for configures this cell again and replaces this block while
        // it runs: work from copies, never from the captures.
        auto self = weak.lock();
        auto selected = model;
        auto held = weakCell.lock();
        if (self)
            self->selectModel(selected, isSelected, held ? held->selectPhotoButton() : nullptr);
    });
    return cell;
}

void JZQPPhotoPickerController::selectModel(
    rt::Ref<JZQPAssetModel> model, bool wasSelected, rt::Ref<UIButton> button)
{
    auto navigation = picker();
    if (!navigation)
        return;
    bool redraw = navigation->showSelectedIndex() || navigation->showPhotoCannotSelectLayer();
    if (wasSelected) {
        if (button)
            button->setSelected(false);
        model->setIsSelected(false);
        auto selected = navigation->selectedModels();
        std::string id = jzqpAssetId(model.get());
        for (auto& entry : selected) {
            if (jzqpAssetId(entry.get()) == id) {
                navigation->removeSelectedModel(entry);
                break;
            }
        }
        refreshBottomToolBarStatus();
        if (redraw)
            setUseCachedImageAndReloadData();
        return;
    }
    if (static_cast<long>(navigation->selectedModels().size()) >= navigation->maxImagesCount()) {
        auto delegate = navigation->pickerDelegate();
        auto over = rt::sel("qp_imagePickerControllerPickOverMaxCount:");
        if (delegate && rt::respondsTo(delegate, over))
            rt::send<void>(delegate, over, rt::Id(navigation));
        return;
    }
    if (button)
        button->setSelected(true);
    model->setIsSelected(true);
    // Added before the redraw: the collection view reconfigures its cells as it reloads, and the
    // order numbers and layers are read from the selection.
    navigation->addSelectedModel(model);
    if (redraw) {
        model->setNeedOscillatoryAnimation(true);
        setUseCachedImageAndReloadData();
    }
    refreshBottomToolBarStatus();
}

// ---- Taps

void JZQPPhotoPickerController::didSelectItem(UICollectionView*, NSIndexPath* path)
{
    auto navigation = picker();
    auto items = gridItems();
    size_t item = static_cast<size_t>(std::max(path->item(), 0L));
    if (item >= items.count() || !navigation)
        return;
    switch (items.kind(item)) {
    case JZQPGridItems::Kind::Add: {
        rt::Weak<JZQPPhotoPickerController> weak(this);
        dsp::Queue::main().async([weak] {
            if (auto self = weak.lock())
                PHPhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(
                    self.get());
        });
        return;
    }
    case JZQPGridItems::Kind::Camera:
        takePhoto();
        return;
    case JZQPGridItems::Kind::Asset:
        break;
    }
    size_t index = items.modelIndex(item);
    if (index >= m_models.size())
        return;
    if (isCropMode()) {
        goEditPhotoPage(JZQPImageManager::manager()->option(), index);
        return;
    }
    auto model = m_models[index];
    if (model->type() == JZQPAssetModelMediaTypeVideo && !navigation->allowPickingMultipleVideo()) {
        if (!navigation->selectedModels().empty()) {
            navigation->showAlertWithTitle(
                NSBundleJZQPImagePicker::localized("Can not choose both video and photo"));
            return;
        }
        auto player = rt::make<JZQPVideoPlayerController>();
        player->setModel(model);
        navigation->pushViewController(player, true);
        return;
    }
    auto preview = rt::make<JZQPPhotoPreviewController>();
    preview->setCurrentIndex(static_cast<int64_t>(index));
    preview->setModels(m_models);
    pushPhotoPrevireViewController(preview);
}

// ---- Camera

void JZQPPhotoPickerController::takePhoto()
{
    auto status = AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get());
    if (status == AVAuthorizationStatusRestricted || status == AVAuthorizationStatusDenied) {
        std::string message = JZQPCommonTools::qp_sentenceWithAppName(NSBundleJZQPImagePicker::localized(
            "Please allow %@ to access your camera in \"Settings -> Privacy -> Camera\""));
        auto alert = rt::make<UIAlertView>(NSBundleJZQPImagePicker::localized("Can not use camera"), message,
            rt::Id(this), NSBundleJZQPImagePicker::localized("Cancel"),
            std::vector<std::string> { NSBundleJZQPImagePicker::localized("Setting") });
        alert->show();
        return;
    }
    if (status == AVAuthorizationStatusNotDetermined) {
        rt::Weak<JZQPPhotoPickerController> weak(this);
        AVCaptureDevice::requestAccess(AVMediaTypeVideo, [weak](bool granted) {
            if (!granted)
                return;
            dsp::Queue::main().async([weak] {
                if (auto self = weak.lock())
                    self->pushImagePickerController();
            });
        });
        return;
    }
    pushImagePickerController();
}

void JZQPPhotoPickerController::alertViewClickedButtonAtIndex(UIAlertView*, long index)
{
    if (index == 1)
        UIApplication::sharedApplication()->openURL(
            NSURL::URLWithString(UIApplicationOpenSettingsURLString), NSMutableDictionary::dictionary());
}

rt::Ref<UIImagePickerController> JZQPPhotoPickerController::imagePickerVc()
{
    if (m_imagePickerVc)
        return m_imagePickerVc;
    m_imagePickerVc = rt::make<UIImagePickerController>();
    m_imagePickerVc->setDelegate(rt::Id(this));
    if (auto navigation = navigationController()) {
        auto ours = navigation->navigationBar();
        auto theirs = m_imagePickerVc->navigationBar();
        theirs->setBarTintColor(ours->barTintColor());
        theirs->setTintColor(ours->tintColor());
    }
    auto inPicker = UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
        { JZQPImagePickerController::staticClass() });
    auto inCamera = UIBarButtonItem::appearanceWhenContainedInInstancesOfClasses(
        { UIImagePickerController::staticClass() });
    inCamera->setTitleTextAttributes(
        inPicker->titleTextAttributesForState(UIControlStateNormal), UIControlStateNormal);
    return m_imagePickerVc;
}

void JZQPPhotoPickerController::pushImagePickerController()
{
    auto navigation = picker();
    if (!navigation)
        return;
    if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera)) {
        auto text = JZLocalizable::devLocalizedStringForKey(
            nsstr("The camera cannot be opened in the emulator, please use it in the real machine"));
        NSLog(text ? text->utf8() : std::string());
        return;
    }
    auto types = NSMutableArray::array();
    if (navigation->allowTakePicture())
        types->addObject(nsstr(kUTTypeImage));
    if (navigation->allowTakeVideo())
        types->addObject(nsstr(kUTTypeMovie));
    // The camera takes no empty list of kinds (it raises): with neither kind there is nothing to take.
    if (types->count() == 0)
        return;
    auto camera = imagePickerVc();
    camera->setSourceType(UIImagePickerControllerSourceType::Camera);
    camera->setMediaTypes(types);
    if (navigation->allowTakeVideo())
        camera->setVideoMaximumDuration(navigation->videoMaximumDuration());
    camera->setModalPresentationStyle(UIModalPresentationStyle::OverCurrentContext);
    if (auto setting = navigation->uiImagePickerControllerSettingBlock())
        setting->call(rt::Id(camera));
    presentViewController(camera, true);
}

void JZQPPhotoPickerController::imagePickerControllerDidCancel(UIImagePickerController* camera)
{
    if (camera)
        camera->dismissViewController(true);
}

void JZQPPhotoPickerController::imagePickerControllerDidFinishPickingMedia(
    UIImagePickerController* camera, NSDictionary* info)
{
    if (camera)
        camera->dismissViewController(true);
    auto navigation = picker();
    auto type
        = info ? rt::dynamicCast<NSString>(info->objectForKey(UIImagePickerControllerMediaType)) : nullptr;
    if (!navigation || !type)
        return;
    std::string mediaType = type->utf8();
    if (mediaType != kUTTypeImage && mediaType != kUTTypeMovie)
        return;
    navigation->showProgressHUD();
    rt::Weak<JZQPPhotoPickerController> weak(this);
    auto saved = [weak, mediaType](NSError* error, NSString*) {
        auto self = weak.lock();
        if (!self)
            return;
        if (error)
            self->captureFailed();
        else
            self->reloadPhotoArrayWithMediaType(mediaType);
    };
    auto manager = JZQPImageManager::manager();
    if (mediaType == kUTTypeImage) {
        auto image = rt::dynamicCast<UIImage>(info->objectForKey(UIImagePickerControllerOriginalImage));
        if (!image)
            return captureFailed();
        manager->savePhotoWithImage(image.get(), saved);
        return;
    }
    auto url = rt::dynamicCast<NSURL>(info->objectForKey(UIImagePickerControllerMediaURL));
    if (!url)
        return captureFailed();
    manager->saveVideoWithUrl(url.get(), saved);
}

void JZQPPhotoPickerController::captureFailed()
{
    auto navigation = picker();
    if (!navigation)
        return;
    navigation->hideProgressHUD();
    navigation->showAlertWithTitle(NSBundleJZQPImagePicker::localized("Failed to save the capture"));
}

void JZQPPhotoPickerController::reloadPhotoArrayWithMediaType(const std::string& mediaType)
{
    auto navigation = picker();
    if (!navigation)
        return;
    bool video = navigation->allowPickingVideo();
    bool image = navigation->allowPickingImage();
    rt::Weak<JZQPPhotoPickerController> weak(this);
    // Listed off the main queue as every listing of the grid; stored on main.
    dsp::Queue::global().async([weak, video, image, mediaType] {
        auto manager = JZQPImageManager::manager();
        rt::Ref<JZQPAlbumModel> roll;
        manager->getCameraRollAlbum(
            video, image, false, [&](JZQPAlbumModel* album) { roll = rt::Ref<JZQPAlbumModel>(album); });
        Models models;
        if (roll)
            manager->getAssetsFromFetchResult(
                roll->result().get(), [&](const Models& answer) { models = answer; });
        dsp::Queue::main().async([weak, roll, models = std::move(models), mediaType]() mutable {
            if (auto self = weak.lock())
                self->addCapturedModel(roll, std::move(models), mediaType);
        });
    });
}

void JZQPPhotoPickerController::addCapturedModel(
    rt::Ref<JZQPAlbumModel> roll, Models models, const std::string& mediaType)
{
    auto navigation = picker();
    if (!navigation)
        return;
    if (roll)
        setModel(roll);
    navigation->hideProgressHUD();
    // The library lists nothing the picker may show (the capture is of a kind it filters out):
    // the grid stays as it was.
    if (models.empty())
        return;
    bool ascending = navigation->sortAscendingByModificationDate();
    auto newest = ascending ? models.back() : models.front();
    if (ascending)
        m_models.push_back(newest);
    else
        m_models.insert(m_models.begin(), newest);
    if (navigation->maxImagesCount() > 1) {
        bool room = static_cast<long>(navigation->selectedModels().size()) < navigation->maxImagesCount();
        if (room && (mediaType != kUTTypeMovie || navigation->allowPickingMultipleVideo())) {
            newest->setIsSelected(true);
            navigation->addSelectedModel(newest);
            refreshBottomToolBarStatus();
        }
        if (m_collectionView) {
            m_collectionView->setHidden(true);
            m_collectionView->reloadData();
        }
        m_shouldScrollToBottom = true;
        scrollCollectionViewToBottom();
        return;
    }
    if (navigation->allowCrop()) {
        auto preview = rt::make<JZQPPhotoPreviewController>();
        preview->setCurrentIndex(ascending ? static_cast<int64_t>(m_models.size()) - 1 : 0);
        preview->setModels(m_models);
        pushPhotoPrevireViewController(preview);
        return;
    }
    navigation->addSelectedModel(newest);
    doneButtonClick();
}

void JZQPPhotoPickerController::goEditPhotoPage(const rt::Ref<PGBaseOption>& option, size_t index)
{
    // One editor per tap: further taps while its picture loads are dropped.
    if (index >= m_models.size() || m_editorLoading)
        return;
    auto model = m_models[index];
    rt::Id editor = JZQPCommonTools::qp_makeCropEditor(option, rt::Id(this));
    if (!editor)
        return;
    rt::send<void>(editor, rt::sel("setEditImage:"), model->editedImage());
    m_editorLoading = true;
    rt::Weak<JZQPPhotoPickerController> weak(this);
    JZQPCommonTools::qp_loadEditorImage(model, [weak, editor](rt::Ref<UIImage> image) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_editorLoading = false;
        // Without a picture there is nothing to crop, and a closed picker takes no editor: the
        // manager's shared state stays as it was.
        auto navigation = self->navigationController();
        if (!image || !navigation)
            return;
        rt::send<void>(editor, rt::sel("setEditImage:"), image);
        JZQPImageManager::manager()->setOriginalEditImage(image);
        JZQPCommonTools::qp_pushEditor(navigation.get(), editor);
    });
}

void JZQPPhotoPickerController::pushPhotoPrevireViewController(
    const rt::Ref<JZQPPhotoPreviewController>& preview)
{
    auto navigation = navigationController();
    if (!preview || !navigation)
        return;
    preview->setIsSelectOriginalPhoto(m_isSelectOriginalPhoto);
    rt::Weak<JZQPPhotoPickerController> weak(this);
    preview->setEditPhotoImageBlock(rt::Block::make([weak](rt::Id edited, int64_t index) {
        if (auto self = weak.lock())
            self->storeEditedModel(rt::dynamicCast<JZQPAssetModel>(edited), index);
    }));
    preview->setBackButtonClickBlock(rt::Block::make([weak](bool original) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_isSelectOriginalPhoto = original;
        if (self->m_collectionView)
            self->m_collectionView->reloadData();
        self->refreshBottomToolBarStatus();
    }));
    preview->setDoneButtonClickBlock(rt::Block::make([weak](bool original) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_isSelectOriginalPhoto = original;
        self->doneButtonClick();
    }));
    preview->setDoneButtonClickBlockCropMode(rt::Block::make([weak](rt::Id image, rt::Id asset) {
        auto self = weak.lock();
        if (!self)
            return;
        auto photos = NSMutableArray::array();
        if (image)
            photos->addObject(image);
        auto assets = NSMutableArray::array();
        if (asset)
            assets->addObject(asset);
        self->didGetAllPhotos(rt::Id(photos), rt::Id(assets), nullptr);
    }));
    navigation->pushViewController(preview, true);
}

void JZQPPhotoPickerController::storeEditedModel(const rt::Ref<JZQPAssetModel>& model, int64_t)
{
    // The preview's index counts within what it shows, which is the selection when it came from
    // Preview: the edit belongs to the grid's entry of the same asset.
    if (!model)
        return;
    // The preview may report from anywhere: the list is written on main only.
    rt::Weak<JZQPPhotoPickerController> weak(this);
    dsp::Queue::main().async([weak, model] {
        auto self = weak.lock();
        if (!self)
            return;
        std::string id = jzqpAssetId(model.get());
        for (auto& entry : self->m_models)
            if (entry == model || (!id.empty() && jzqpAssetId(entry.get()) == id))
                entry = model;
        if (self->m_collectionView)
            self->m_collectionView->reloadData();
        self->refreshBottomToolBarStatus();
    });
}

// ---- Close button

void JZQPPhotoPickerController::setupCustomCloseButton()
{
    if (m_customCloseButtonView) {
        layoutCustomCloseButton();
        return;
    }
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto button = rt::make<UIControl>(CGRectMake(0, 0, 44, 44));
    button->setBackgroundColor(UIColor::clearColor());
    button->setAccessibilityLabel("关闭");
    button->setAccessibilityTraits(UIAccessibilityTraitButton);
    button->addTarget(rt::Id(this), rt::sel("navLeftBarButtonClick"), UIControlEventTouchUpInside);
    auto label = rt::make<UILabel>(button->bounds());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::whiteColor());
    label->setUserInteractionEnabled(false);
    label->setFont(JZQPCommonTools::qp_iconFontOfSize(26));
    label->setText(kJZIconTextCodeClose);
    button->addSubview(label);
    m_customCloseButtonView = button;
    navigation->view()->addSubview(button);
    layoutCustomCloseButton();
}

void JZQPPhotoPickerController::layoutCustomCloseButton()
{
    auto navigation = navigationController();
    if (!m_customCloseButtonView || !navigation || !navigation->navigationBar() || !navigation->view())
        return;
    auto bar = navigation->navigationBar();
    CGRect frame = bar->convertRectToView(bar->bounds(), navigation->view().get());
    m_customCloseButtonView->setFrame(CGRectMake(8, frame.origin.y + (frame.size.height - 44) / 2, 44, 44));
    navigation->view()->bringSubviewToFront(m_customCloseButtonView);
}

void JZQPPhotoPickerController::removeCustomCloseButton()
{
    if (m_customCloseButtonView)
        m_customCloseButtonView->removeFromSuperview();
    m_customCloseButtonView = nullptr;
}

void JZQPPhotoPickerController::navLeftBarButtonClick()
{
    abandonDone();
    if (auto navigation = picker())
        navigation->cancelButtonClick();
}

void JZQPPhotoPickerController::cancelButtonClick()
{
    navLeftBarButtonClick();
}

void JZQPPhotoPickerController::goSystemSetting(rt::Id)
{
    auto application = UIApplication::sharedApplication();
    auto url = NSURL::URLWithString(UIApplicationOpenSettingsURLString);
    if (application->canOpenURL(url))
        application->openURL(url, NSDictionary::dictionary({}));
}

// ---- Bottom bar

void JZQPPhotoPickerController::configBottomToolBar()
{
    auto navigation = picker();
    if (!navigation || !navigation->showSelectBtn())
        return;
    if (m_bottomToolBar) {
        // Over a copy: each removal takes its view out of the list being walked.
        for (auto& subview : std::vector(m_bottomToolBar->subviews()))
            subview->removeFromSuperview();
        m_bottomToolBar->removeFromSuperview();
    }
    m_bottomToolBar = rt::make<UIView>(CGRectZero);
    m_limitTipsLabel = nullptr;
    if (isLimited()) {
        double width = UIScreen::mainScreen()->bounds().size.width;
        auto warning = rt::make<UIImageView>(CGRectMake(10, 25, 20, 20));
        warning->setImage(UIImage::imageNamed("QuendraApi.bundle/limit_warning"));
        m_bottomToolBar->addSubview(warning);
        auto grey = jzqpGridColor(133, 133, 133);
        m_limitTipsLabel = rt::make<UILabel>(CGRectMake(40, 5, width - 120, 60));
        m_limitTipsLabel->setText(NSBundleJZQPImagePicker::localized("Limit tips"));
        m_limitTipsLabel->setNumberOfLines(0);
        m_limitTipsLabel->setLineBreakMode(NSLineBreakByWordWrapping);
        m_limitTipsLabel->setFont(UIFont::systemFontOfSize(14));
        m_limitTipsLabel->setTextColor(grey);
        m_limitTipsLabel->setUserInteractionEnabled(true);
        m_limitTipsLabel->addGestureRecognizer(
            rt::make<UITapGestureRecognizer>()->initWithTarget(rt::Id(this), rt::sel("goSystemSetting:")));
        m_bottomToolBar->addSubview(m_limitTipsLabel);
        auto forward = UIButton::buttonWithType(UIButtonTypeCustom);
        forward->setFrame(CGRectMake(width - 50, 15, 40, 40));
        auto attributes = NSDictionary::dictionary(
            { { nsstr(NSFontAttributeName), JZQPCommonTools::qp_iconFontOfSize(20) },
                { nsstr(NSForegroundColorAttributeName), grey } });
        auto glyph = NSAttributedString::attributedString(kJZIconTextCodeForward, attributes);
        forward->setAttributedTitle(glyph, UIControlStateNormal);
        forward->setAttributedTitle(glyph, UIControlStateHighlighted);
        forward->addTarget(rt::Id(this), rt::sel("goSystemSetting:"), UIControlEventTouchUpInside);
        m_bottomToolBar->addSubview(forward);
    }

    auto white = UIColor::whiteColor();
    m_previewButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_previewButton->addTarget(rt::Id(this), rt::sel("previewButtonClick"), UIControlEventTouchUpInside);
    m_previewButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    m_previewButton->setTitle(navigation->previewBtnTitleStr(), UIControlStateNormal);
    m_previewButton->setTitle(navigation->previewBtnTitleStr(), UIControlStateDisabled);
    m_previewButton->setTitleColor(white, UIControlStateNormal);

    m_originalPhotoButton = nullptr;
    if (navigation->allowPickingOriginalPhoto()) {
        m_originalPhotoButton = UIButton::buttonWithType(UIButtonTypeCustom);
        m_originalPhotoButton->setImage(
            UIImageMyBundle::imageNamedFromMyBundle("new_origin_unselected"), UIControlStateNormal);
        m_originalPhotoButton->setImage(
            UIImageMyBundle::imageNamedFromMyBundle("new_origin_selected"), UIControlStateSelected);
        m_originalPhotoButton->setImageEdgeInsets(UIEdgeInsetsMake(0, -10, 0, 0));
        m_originalPhotoButton->addTarget(
            rt::Id(this), rt::sel("originalPhotoButtonClick"), UIControlEventTouchUpInside);
        m_originalPhotoButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        m_originalPhotoButton->setTitle(navigation->fullImageBtnTitleStr(), UIControlStateNormal);
        m_originalPhotoButton->setTitle(navigation->fullImageBtnTitleStr(), UIControlStateSelected);
        m_originalPhotoButton->setTitleColor(white, UIControlStateNormal);
        m_originalPhotoButton->setTitleColor(white, UIControlStateSelected);
        m_originalPhotoButton->imageView()->setClipsToBounds(true);
        m_originalPhotoButton->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
        m_originalPhotoButton->setSelected(m_isSelectOriginalPhoto);
    }

    m_doneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_doneButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(16));
    m_doneButton->setBackgroundColor(jzqpGridColor(40, 40, 40));
    m_doneButton->layer()->setCornerRadius(5);
    m_doneButton->addTarget(rt::Id(this), rt::sel("doneButtonClick"), UIControlEventTouchUpInside);
    const std::string& title = m_doneButtonTitle.empty() ? navigation->doneBtnTitleStr() : m_doneButtonTitle;
    m_doneButton->setTitle(title, UIControlStateNormal);
    m_doneButton->setTitle(title, UIControlStateDisabled);
    m_doneButton->setTitleColor(navigation->oKButtonTitleColorNormal(), UIControlStateNormal);
    m_doneButton->setTitleColor(navigation->oKButtonTitleColorDisabled(), UIControlStateDisabled);
    m_doneButton->setEnabled(!navigation->selectedModels().empty() || navigation->alwaysEnableDoneBtn());

    m_divideLine = rt::make<UIView>(CGRectZero);
    m_bottomToolBar->addSubview(m_divideLine);
    m_bottomToolBar->addSubview(m_previewButton);
    m_bottomToolBar->addSubview(m_doneButton);
    if (m_originalPhotoButton)
        m_bottomToolBar->addSubview(m_originalPhotoButton);

    if (isCropMode()) {
        m_bottomToolBar->setHidden(true);
    } else {
        view()->addSubview(m_bottomToolBar);
        m_bottomToolBar->setHidden(false);
    }
    if (auto hook = navigation->photoPickerPageUIConfigBlock())
        hook->call(rt::Id(m_collectionView), rt::Id(m_bottomToolBar), rt::Id(m_previewButton),
            rt::Id(m_originalPhotoButton), rt::Id(m_originalPhotoLabel), rt::Id(m_doneButton),
            rt::Id(m_numberImageView), rt::Id(m_numberLabel), rt::Id(m_divideLine));
    doTraitCollectionWithUserInterfaceStyleChange();
}

void JZQPPhotoPickerController::layoutBottomToolBar()
{
    auto navigation = picker();
    if (!navigation || !m_bottomToolBar)
        return;
    CGRect bounds = view()->bounds();
    double barHeight = bottomBarHeight();
    double y = bounds.size.height - barHeight;
    if (navigation->isNavigationBarHidden())
        y -= UIViewJZLayout::jzqp_height(navigation->navigationBar().get())
            + JZQPCommonTools::qp_statusBarHeight();
    m_bottomToolBar->setFrame(CGRectMake(0, y, bounds.size.width, barHeight));

    double previewWidth = navigation->allowPreview()
        ? JZQPCommonTools::qp_textWidth(navigation->previewBtnTitleStr(), 16) + 2
        : 0;
    if (!navigation->showSelectBtn())
        previewWidth = 0;
    m_previewButton->setFrame(CGRectMake(10, isLimited() ? 73 : 3, previewWidth, 44));
    double previewCenter = UIViewJZLayout::jzqp_centerY(m_previewButton.get());

    if (m_originalPhotoButton) {
        double title = JZQPCommonTools::qp_textWidth(navigation->fullImageBtnTitleStr(), 13);
        double barWidth = UIViewJZLayout::jzqp_width(m_bottomToolBar.get());
        m_originalPhotoButton->setFrame(CGRectMake(barWidth / 2 - (title + 56) / 2, 0, title + 56, 50));
        UIViewJZLayout::setJzqp_centerY(m_originalPhotoButton.get(), previewCenter);
        m_originalPhotoButton->setAlpha(JZQPImageManager::manager()->originImageOnly() ? 0.4 : 1);
    }
    styleDoneButton();
    m_divideLine->setFrame(CGRectMake(0, 0, bounds.size.width, 1));
}

void JZQPPhotoPickerController::styleDoneButton()
{
    auto navigation = picker();
    if (!navigation || !m_doneButton || !m_previewButton)
        return;
    bool enabled = m_doneButton->isEnabled();
    std::string title = m_doneButtonTitle;
    if (title.empty()) {
        title = navigation->doneBtnTitleStr();
        if (enabled)
            title += "(" + std::to_string(navigation->selectedModels().size()) + ")";
    }
    double width = enabled ? 80 : 60;
    m_doneButton->setBackgroundColor(enabled ? jzqpGridColor(3, 184, 89) : jzqpGridColor(72, 72, 72));
    m_doneButton->setTitle(title, UIControlStateNormal);
    if (!enabled)
        m_doneButton->setTitle(title, UIControlStateDisabled);
    m_doneButton->setTitleColor(enabled ? UIColor::whiteColor() : jzqpGridColor(40, 40, 40),
        enabled ? UIControlStateNormal : UIControlStateDisabled);
    m_doneButton->setFrame(CGRectMake(view()->bounds().size.width - width - 12, 0, width, 34));
    UIViewJZLayout::setJzqp_centerY(m_doneButton.get(), UIViewJZLayout::jzqp_centerY(m_previewButton.get()));
}

void JZQPPhotoPickerController::refreshBottomToolBarStatus()
{
    auto navigation = picker();
    if (!navigation || !m_doneButton)
        return;
    // A running Done keeps it off: a second tap would deliver a second result.
    m_doneButton->setEnabled(
        !m_done && (!navigation->selectedModels().empty() || navigation->alwaysEnableDoneBtn()));
    m_previewButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    styleDoneButton();
}

void JZQPPhotoPickerController::previewButtonClick()
{
    auto navigation = picker();
    if (!navigation || navigation->selectedModels().empty())
        return;
    pushPhotoPrevireViewController(rt::make<JZQPPhotoPreviewController>());
}

void JZQPPhotoPickerController::originalPhotoButtonClick()
{
    if (JZQPImageManager::manager()->originImageOnly() || !m_originalPhotoButton)
        return;
    m_originalPhotoButton->setSelected(!m_originalPhotoButton->isSelected());
    m_isSelectOriginalPhoto = m_originalPhotoButton->isSelected();
}

// ---- Done

void JZQPPhotoPickerController::doneButtonClick()
{
    auto navigation = picker();
    // The preview's Done comes here too, whatever the button shows.
    if (!navigation || m_done)
        return;
    if (m_doneButton)
        m_doneButton->setEnabled(false);
    long minimum = navigation->minImagesCount();
    if (minimum != 0 && static_cast<long>(navigation->selectedModels().size()) < minimum) {
        auto format = NSBundleJZQPImagePicker::localized("Select a minimum of %zd photos");
        auto at = format.find("%zd");
        if (at != std::string::npos)
            format.replace(at, 3, std::to_string(minimum));
        navigation->showAlertWithTitle(format);
        return;
    }
    cleanIsNotExistImage();
    auto selected = navigation->selectedModels();
    if (selected.empty()) {
        bool dismissing = navigation->autoDismiss();
        didGetAllPhotos(rt::make<NSArray>(), rt::make<NSArray>(), rt::make<NSArray>());
        // A picker that dismisses itself is already on its way out.
        if (!dismissing)
            navigation->dismissViewController(true);
        return;
    }
    navigation->showProgressHUD();
    if (navigation->onlyReturnAsset()) {
        std::vector<rt::Id> assets;
        for (auto& model : selected)
            assets.push_back(rt::Id(model->asset()));
        navigation->hideProgressHUD();
        didGetAllPhotos(nullptr, rt::make<NSArray>(std::move(assets)), nullptr);
        return;
    }

    auto collection = std::make_shared<JZQPDoneCollection>();
    m_done = collection;
    rt::Id placeholder(NSNumber::numberWithInt(1));
    collection->photos.assign(selected.size(), placeholder);
    collection->assets.assign(selected.size(), placeholder);
    collection->infos.assign(selected.size(), placeholder);
    collection->resolved.assign(selected.size(), false);
    collection->leftOut.assign(selected.size(), false);
    collection->remaining = selected.size();
    auto manager = JZQPImageManager::manager();
    manager->setShouldFixOrientation(true);
    // The pictures are asked at the manager's preview width and only the copy scaled to the
    // picker's photoWidth goes out: asked at photoWidth itself, a camera original was decoded
    // whole and reduced to a bitmap nine times the size of the one delivered.
    double photoWidth = navigation->photoWidth();
    rt::Weak<JZQPPhotoPickerController> weak(this);

    // Ends item i: delivers once every item has an image or is left out.
    auto finish = [weak, collection](
                      size_t i, rt::Ref<UIImage> image, rt::Ref<NSDictionary> info, rt::Ref<PHAsset> asset) {
        auto self = weak.lock();
        if (!self || collection->delivered || collection->abandoned || collection->resolved[i])
            return;
        collection->resolved[i] = true;
        --collection->remaining;
        if (image) {
            collection->photos[i] = rt::Id(image);
            collection->assets[i] = rt::Id(asset);
            if (info)
                collection->infos[i] = rt::Id(info);
        } else {
            collection->leftOut[i] = true;
        }
        if (collection->remaining > 0)
            return;
        collection->delivered = true;
        std::vector<rt::Id> photos, assets, infos;
        for (size_t at = 0; at < collection->photos.size(); ++at) {
            if (collection->leftOut[at])
                continue;
            photos.push_back(collection->photos[at]);
            assets.push_back(collection->assets[at]);
            infos.push_back(collection->infos[at]);
        }
        auto deliver = [weak, collection, photos = rt::make<NSArray>(std::move(photos)),
                           assets = rt::make<NSArray>(std::move(assets)),
                           infos = rt::make<NSArray>(std::move(infos))] {
            if (auto self = weak.lock())
                self->deliverCollection(collection, photos, assets, infos);
        };
        auto navigation = self->picker();
        if (navigation)
            navigation->hideProgressHUD();
        // The picker cannot be dismissed while its alert is still going: deliver once it has gone.
        // When OK already started its dismissal, that one runs first and takes no completion.
        auto alert = std::exchange(collection->alert, {}).lock();
        if (alert && collection->alertClosing) {
            dsp::Queue::main().async(deliver);
            return;
        }
        if (alert && alert->presentingViewController()) {
            alert->dismissViewController(true, deliver);
            return;
        }
        deliver();
    };

    for (size_t i = 0; i < selected.size(); ++i) {
        auto model = selected[i];
        // An edit is saved as a new photo and delivered with the asset its creation made; when it
        // cannot be saved the edit still goes out, with the asset it was made from.
        auto deliverEdit = [finish, model, i](rt::Ref<NSDictionary> info) {
            auto edited = model->editedImage();
            JZQPImageManager::manager()->savePhotoWithImage(
                edited.get(), [finish, model, edited, info, i](NSError* error, NSString* identifier) {
                    rt::Ref<PHAsset> asset = model->asset();
                    if (error) {
                        NSLog("error is " + error->describe());
                    } else if (identifier) {
                        auto result
                            = PHAsset::fetchAssetsWithLocalIdentifiers({ identifier->utf8() }, nullptr);
                        if (auto created
                            = rt::dynamicCast<PHAsset>(result ? result->firstObject() : rt::Id()))
                            asset = created;
                    }
                    finish(i, edited, info, asset);
                });
        };
        auto progress = [weak, collection, i](double value, NSError*, bool*, NSDictionary*) {
            auto self = weak.lock();
            if (!self || collection->delivered || collection->abandoned || collection->resolved[i]
                || value >= 1 || collection->alertShown)
                return;
            auto navigation = self->picker();
            if (!navigation)
                return;
            navigation->hideProgressHUD();
            collection->alertShown = true;
            auto alert = navigation->showAlertWithTitle(
                NSBundleJZQPImagePicker::localized("Synchronizing photos from iCloud"));
            if (!alert)
                return;
            collection->alert = alert;
            std::weak_ptr<JZQPDoneCollection> held(collection);
            alert->willDismissHook = [held](UIAlertAction*) {
                if (auto closing = held.lock())
                    closing->alertClosing = true;
            };
        };
        auto completion = [finish, deliverEdit, model, photoWidth, i](
                              UIImage* image, NSDictionary* info, bool degraded) {
            if (degraded || !image)
                return;
            rt::Ref<UIImage> kept(image);
            rt::Ref<NSDictionary> keptInfo(info);
            dsp::Queue::main().async([finish, deliverEdit, model, photoWidth, kept, keptInfo, i] {
                if (model->editedImage()) {
                    deliverEdit(keptInfo);
                    return;
                }
                CGSize size = kept->size();
                rt::Ref<UIImage> scaled = kept;
                if (size.width > 0 && photoWidth > 0) {
                    double height = std::floor(photoWidth * size.height / size.width);
                    if (auto made = JZQPImageManager::scaleImage(kept.get(), CGSizeMake(photoWidth, height)))
                        scaled = made;
                }
                finish(i, scaled, keptInfo, model->asset());
            });
        };
        auto failure = [finish, deliverEdit, model, i] {
            dsp::Queue::main().async([finish, deliverEdit, model, i] {
                if (model->editedImage())
                    deliverEdit(nullptr);
                else
                    finish(i, nullptr, nullptr, nullptr);
            });
        };
        if (!model->asset()) {
            failure();
            continue;
        }
        manager->getPhotoWithAsset(
            model->asset().get(), manager->defaultPhotoWidth(), completion, progress, true, failure);
    }
}

void JZQPPhotoPickerController::deliverCollection(
    const std::shared_ptr<JZQPDoneCollection>& collection, rt::Id photos, rt::Id assets, rt::Id infoArr)
{
    if (collection->abandoned)
        return;
    if (m_done == collection)
        m_done = nullptr;
    didGetAllPhotos(std::move(photos), std::move(assets), std::move(infoArr));
}

void JZQPPhotoPickerController::abandonDone()
{
    if (!m_done)
        return;
    m_done->abandoned = true;
    m_done = nullptr;
    if (auto navigation = picker())
        navigation->hideProgressHUD();
}

void JZQPPhotoPickerController::didGetAllPhotos(rt::Id photos, rt::Id assets, rt::Id infoArr)
{
    auto navigation = picker();
    if (!navigation)
        return;
    if (navigation->autoDismiss()) {
        rt::Ref<JZQPPhotoPickerController> self(this);
        navigation->dismissViewController(true,
            [self, photos, assets, infoArr] { self->callDelegateMethodWithPhotos(photos, assets, infoArr); });
        return;
    }
    callDelegateMethodWithPhotos(std::move(photos), std::move(assets), std::move(infoArr));
}

void JZQPPhotoPickerController::callDelegateMethodWithPhotos(rt::Id photos, rt::Id assets, rt::Id infoArr)
{
    auto navigation = picker();
    if (!navigation)
        return;
    rt::Id picker(navigation);
    auto delegate = navigation->pickerDelegate();
    bool original = m_isSelectOriginalPhoto;
    auto answers = [&delegate](const char* selector) {
        return delegate && rt::respondsTo(delegate, rt::sel(selector));
    };
    auto photoList = rt::dynamicCast<NSArray>(photos);
    auto assetList = rt::dynamicCast<NSArray>(assets);
    rt::Id cover = photoList ? photoList->objectAtIndexOrNil(0) : rt::Id();
    rt::Id asset = assetList ? assetList->objectAtIndexOrNil(0) : rt::Id();
    // A video message names one video: when none survived (an empty pick, a video whose cover could
    // not be had) the result goes out as an empty photo result instead, never as a video of nothing.
    if (!navigation->allowPickingImage() && navigation->allowPickingVideo()
        && navigation->maxImagesCount() == 1 && asset) {
        const char* video = "imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:";
        if (answers(video))
            rt::send<void>(delegate, rt::sel(video), picker, cover, asset, original);
        if (auto handle = navigation->didFinishPickingVideoHandle())
            handle->call(cover, asset);
        return;
    }
    const char* plain = "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:";
    const char* withInfos
        = "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:infos:";
    if (answers(plain))
        rt::send<void>(delegate, rt::sel(plain), picker, photos, assets, original);
    if (answers(withInfos))
        rt::send<void>(delegate, rt::sel(withInfos), picker, photos, assets, original, infoArr);
    if (auto handle = navigation->didFinishPickingPhotosHandle())
        handle->call(photos, assets, original);
    if (auto handle = navigation->didFinishPickingPhotosWithInfosHandle())
        handle->call(photos, assets, original, infoArr);
}

RT_IMPLEMENT(JZQPPhotoPickerController)
{
    cls.property<&JZQPPhotoPickerController::isFirstAppear, &JZQPPhotoPickerController::setIsFirstAppear>(
        "isFirstAppear");
    cls.property<&JZQPPhotoPickerController::columnNumber, &JZQPPhotoPickerController::setColumnNumber>(
        "columnNumber");
    cls.property<&JZQPPhotoPickerController::model, &JZQPPhotoPickerController::setModel>(
        "model", rt::Ownership::Strong);
    cls.method<&JZQPPhotoPickerController::numberOfItems>("collectionView:numberOfItemsInSection:");
    cls.method<&JZQPPhotoPickerController::cellForItem>("collectionView:cellForItemAtIndexPath:");
    cls.method<&JZQPPhotoPickerController::didSelectItem>("collectionView:didSelectItemAtIndexPath:");
    cls.method<&JZQPPhotoPickerController::previewButtonClick>("previewButtonClick");
    cls.method<&JZQPPhotoPickerController::originalPhotoButtonClick>("originalPhotoButtonClick");
    cls.method<&JZQPPhotoPickerController::doneButtonClick>("doneButtonClick");
    cls.method<&JZQPPhotoPickerController::navLeftBarButtonClick>("navLeftBarButtonClick");
    cls.method<&JZQPPhotoPickerController::cancelButtonClick>("cancelButtonClick");
    cls.method<&JZQPPhotoPickerController::goSystemSetting>("goSystemSetting:");
    cls.method<&JZQPPhotoPickerController::takePhoto>("takePhoto");
    cls.method<&JZQPPhotoPickerController::pushImagePickerController>("pushImagePickerController");
    cls.method<&JZQPPhotoPickerController::imagePickerControllerDidFinishPickingMedia>(
        "imagePickerController:didFinishPickingMediaWithInfo:");
    cls.method<&JZQPPhotoPickerController::imagePickerControllerDidCancel>("imagePickerControllerDidCancel:");
    cls.method<&JZQPPhotoPickerController::alertViewClickedButtonAtIndex>("alertView:clickedButtonAtIndex:");
    cls.method<&JZQPPhotoPickerController::didChangeStatusBarOrientationNotification>(
        "didChangeStatusBarOrientationNotification:");
    cls.method<&JZQPPhotoPickerController::clickTitleView>("clickTitleView");
    cls.method<&JZQPPhotoPickerController::updatePopTableViewByStyle>("updatePopTableViewByStyle:");
    cls.method<&JZQPPhotoPickerController::showAlbumTableView>("showAlbumTableView");
    cls.method<&JZQPPhotoPickerController::hideAlbumTableView>("hideAlbumTableView");
    cls.method<&JZQPPhotoPickerController::emptyViewTap>("emptyViewTap");
    cls.method<&JZQPPhotoPickerController::numberOfRows>("tableView:numberOfRowsInSection:");
    cls.method<&JZQPPhotoPickerController::cellForRow>("tableView:cellForRowAtIndexPath:");
    cls.method<&JZQPPhotoPickerController::didSelectRow>("tableView:didSelectRowAtIndexPath:");
}
