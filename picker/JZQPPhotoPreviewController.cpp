#include "picker/JZQPPhotoPreviewController.h"

#include "picker/JZQPAssetPreviewCell.h"
#include "picker/JZQPCommonTools.h"
#include "picker/JZQPImageCropManager.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPreviewView.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZIconFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view kJZQPPreviewOrientationChanged
    = "UIApplicationDidChangeStatusBarOrientationNotification";
constexpr std::string_view kJZQPPreviewPhotoCellId = "QPPhotoPreviewCell";
constexpr std::string_view kJZQPPreviewVideoCellId = "QPVideoPreviewCell";
constexpr std::string_view kJZQPPreviewGifCellId = "QPGifPreviewCell";
// Every page is this much wider than the screen: black margins between neighbouring pictures.
constexpr double kJZQPPreviewGutter = 20;
// The full editor's operation type: every tool.
constexpr uint64_t kJZQPPreviewFullEditorType = 45;

rt::Ref<PGGalleryOption> jzqpPreviewOption()
{
    return rt::dynamicCast<PGGalleryOption>(JZQPImageManager::manager()->option());
}

std::string jzqpPreviewDoneText()
{
    auto option = jzqpPreviewOption();
    if (option && option->confirmText() && !option->confirmText()->utf8().empty())
        return option->confirmText()->utf8();
    return NSBundleJZQPImagePicker::localized("Done");
}

rt::Ref<UIColor> jzqpPreviewBarColor(double alpha)
{
    return UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, alpha);
}

} // namespace

JZQPPhotoPreviewController::~JZQPPhotoPreviewController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

rt::Ref<JZQPImagePickerController> JZQPPhotoPreviewController::picker() const
{
    return rt::dynamicCast<JZQPImagePickerController>(navigationController());
}

rt::Ref<JZQPAssetModel> JZQPPhotoPreviewController::currentModel() const
{
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int64_t>(m_models.size()))
        return nullptr;
    return m_models[static_cast<size_t>(m_currentIndex)];
}

void JZQPPhotoPreviewController::setCurrentIndex(int64_t index)
{
    // Held to the pages once they are known (a caller's index may lie past them); before, it is
    // kept for when they are.
    if (!m_models.empty())
        index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(m_models.size()) - 1);
    m_currentIndex = index;
}

int64_t JZQPPhotoPreviewController::pageIndexForOffset(double x, double viewWidth)
{
    double page = viewWidth + kJZQPPreviewGutter;
    if (!std::isfinite(x) || !std::isfinite(page) || page <= 0)
        return 0;
    double index = std::floor((x + page / 2) / page);
    // Far outside any list: no index that a cast could overflow on.
    return static_cast<int64_t>(std::clamp(index, -1e15, 1e15));
}

void JZQPPhotoPreviewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    JZQPImageManager::manager()->setShouldFixOrientation(true);
    auto navigation = picker();
    if (m_models.empty() && navigation) {
        m_models = navigation->selectedModels();
        m_assetsTemp = navigation->selectedAssets();
    }
    setCurrentIndex(m_currentIndex);
    configCollectionView();
    configCustomNaviBar();
    configBottomToolBar();
    view()->setClipsToBounds(true);
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("didChangeStatusBarOrientation:"), nsstr(kJZQPPreviewOrientationChanged), nullptr);
}

void JZQPPhotoPreviewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHiddenAnimated(true, true);
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    if (m_currentIndex != 0 && m_collectionView) {
        double page = view()->bounds().size.width + kJZQPPreviewGutter;
        m_collectionView->setContentOffset(CGPointMake(page * static_cast<double>(m_currentIndex), 0));
    }
    refreshNaviBarAndBottomBarState();
}

void JZQPPhotoPreviewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHiddenAnimated(false, true);
    if (auto navigation = picker(); navigation && navigation->needShowStatusBar())
        UIApplication::sharedApplication()->setStatusBarHidden(false);
    JZQPImageManager::manager()->setShouldFixOrientation(false);
}

void JZQPPhotoPreviewController::configCollectionView()
{
    CGRect bounds = view()->bounds();
    double width = bounds.size.width + kJZQPPreviewGutter;
    m_layout = rt::make<UICollectionViewFlowLayout>();
    m_layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    m_layout->setItemSize(CGSizeMake(width, bounds.size.height));
    m_layout->setMinimumLineSpacing(0);
    m_layout->setMinimumInteritemSpacing(0);
    m_collectionView = rt::make<UICollectionView>(
        CGRectMake(-kJZQPPreviewGutter / 2, 0, width, bounds.size.height), m_layout);
    m_collectionView->setBackgroundColor(UIColor::blackColor());
    m_collectionView->setDataSource(rt::Id(this));
    m_collectionView->setDelegate(rt::Id(this));
    m_collectionView->setPagingEnabled(true);
    m_collectionView->setScrollsToTop(false);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->setContentSize(CGSizeMake(width * static_cast<double>(m_models.size()), 0));
    m_collectionView->registerClassForCell(
        JZQPPhotoPreviewCell::staticClass(), std::string(kJZQPPreviewPhotoCellId));
    m_collectionView->registerClassForCell(
        JZQPVideoPreviewCell::staticClass(), std::string(kJZQPPreviewVideoCellId));
    m_collectionView->registerClassForCell(
        JZQPGifPreviewCell::staticClass(), std::string(kJZQPPreviewGifCellId));
    view()->addSubview(m_collectionView);
}

void JZQPPhotoPreviewController::configCustomNaviBar()
{
    auto navigation = picker();
    m_naviBar = rt::make<UIView>(CGRectZero);
    m_naviBar->setBackgroundColor(jzqpPreviewBarColor(0.8));

    m_backButton = UIButton::buttonWithType(UIButtonTypeCustom);
    auto font = JZQPCommonTools::qp_iconFontOfSize(26);
    auto attributes = NSDictionary::dictionary({ { nsstr(NSFontAttributeName), font },
        { nsstr(NSForegroundColorAttributeName), UIColor::whiteColor() } });
    m_backButton->setAttributedTitle(
        NSAttributedString::attributedString(kJZIconTextCodeBack, attributes), UIControlStateNormal);
    m_backButton->addTarget(rt::Id(this), rt::sel("backButtonClick"), UIControlEventTouchUpInside);

    m_selectButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_selectButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("new_preview_unselected"), UIControlStateNormal);
    if (navigation)
        m_selectButton->setImage(navigation->photoSelImage(), UIControlStateSelected);
    m_selectButton->setImageEdgeInsets(UIEdgeInsetsMake(10, 0, 10, 0));
    m_selectButton->imageView()->setClipsToBounds(true);
    m_selectButton->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
    m_selectButton->addTarget(rt::Id(this), rt::sel("select:"), UIControlEventTouchUpInside);
    m_selectButton->setHidden(navigation && !navigation->showSelectBtn());

    m_indexLabel = rt::make<UILabel>(CGRectZero);
    m_indexLabel->setFont(UIFont::systemFontOfSize(14));
    m_indexLabel->setTextColor(UIColor::whiteColor());
    m_indexLabel->setTextAlignment(NSTextAlignmentCenter);

    m_naviBar->addSubview(m_selectButton);
    m_naviBar->addSubview(m_indexLabel);
    m_naviBar->addSubview(m_backButton);
    view()->addSubview(m_naviBar);
}

double JZQPPhotoPreviewController::toolBarHeight() const
{
    return JZQPCommonTools::qp_isIPhoneX() ? 84 : 50;
}

void JZQPPhotoPreviewController::configBottomToolBar()
{
    auto option = jzqpPreviewOption();
    m_toolBar = rt::make<UIView>(CGRectZero);
    m_toolBar->setBackgroundColor(jzqpPreviewBarColor(0.9));

    auto white = UIColor::whiteColor();
    m_editButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_editButton->setBackgroundColor(UIColor::clearColor());
    m_editButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    auto edit = NSBundleJZQPImagePicker::localized("Edit");
    m_editButton->setTitle(edit, UIControlStateNormal);
    m_editButton->setTitle(edit, UIControlStateSelected);
    m_editButton->setTitleColor(white, UIControlStateNormal);
    m_editButton->addTarget(rt::Id(this), rt::sel("editPhotoButtonClick"), UIControlEventTouchUpInside);
    m_editButton->setHidden(!option || !option->editable());

    m_originalPhotoButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_originalPhotoButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("new_origin_unselected"), UIControlStateNormal);
    m_originalPhotoButton->setImage(
        UIImageMyBundle::imageNamedFromMyBundle("new_origin_selected"), UIControlStateSelected);
    m_originalPhotoButton->setImageEdgeInsets(UIEdgeInsetsMake(0, -10, 0, 0));
    m_originalPhotoButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    auto full = NSBundleJZQPImagePicker::localized("Full image");
    m_originalPhotoButton->setTitle(full, UIControlStateNormal);
    m_originalPhotoButton->setTitle(full, UIControlStateSelected);
    m_originalPhotoButton->setTitleColor(white, UIControlStateNormal);
    m_originalPhotoButton->setTitleColor(white, UIControlStateSelected);
    m_originalPhotoButton->imageView()->setClipsToBounds(true);
    m_originalPhotoButton->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
    m_originalPhotoButton->setSelected(m_isSelectOriginalPhoto);
    m_originalPhotoButton->addTarget(
        rt::Id(this), rt::sel("originalPhotoButtonClick"), UIControlEventTouchUpInside);
    m_originalPhotoButton->setHidden(!option || option->compressMode() == 0);

    m_doneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_doneButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(16));
    m_doneButton->layer()->setCornerRadius(5);
    m_doneButton->setTitleColor(white, UIControlStateNormal);
    m_doneButton->setBackgroundColor(UIColor::colorWithRed(3 / 255.0, 184 / 255.0, 89 / 255.0, 1));
    auto done = jzqpPreviewDoneText();
    m_doneButton->setTitle(done, UIControlStateNormal);
    m_doneButton->setTitle(done, UIControlStateDisabled);
    m_doneButton->addTarget(rt::Id(this), rt::sel("doneButtonClick"), UIControlEventTouchUpInside);

    m_toolBar->addSubview(m_editButton);
    m_toolBar->addSubview(m_originalPhotoButton);
    m_toolBar->addSubview(m_doneButton);
    view()->addSubview(m_toolBar);

    if (auto navigation = picker())
        callPageHook(navigation->photoPreviewPageUIConfigBlock());
}

void JZQPPhotoPreviewController::callPageHook(const rt::Ref<rt::Block>& hook)
{
    if (!hook)
        return;
    // The preview makes no full-image label, number image view or number label.
    hook->call(rt::Id(m_collectionView), rt::Id(m_naviBar), rt::Id(m_backButton), rt::Id(m_selectButton),
        rt::Id(m_indexLabel), rt::Id(m_toolBar), rt::Id(m_originalPhotoButton), rt::Id(),
        rt::Id(m_doneButton), rt::Id(), rt::Id());
}

void JZQPPhotoPreviewController::layoutBars()
{
    CGRect bounds = view()->bounds();
    double width = bounds.size.width;
    double height = bounds.size.height;
    auto navigation = navigationController();
    double naviBarHeight = navigation ? navigation->navigationBar()->frame().size.height : 44;

    m_naviBar->setFrame(CGRectMake(0, 0, width, JZQPCommonTools::qp_statusBarHeight() + naviBarHeight));
    double barBottom = UIViewJZLayout::jzqp_height(m_naviBar.get());
    m_backButton->setFrame(CGRectMake(0, 0, 44, 44));
    UIViewJZLayout::setJzqp_bottom(m_backButton.get(), barBottom);
    m_selectButton->setFrame(CGRectMake(width - 56, 0, 48, 48));
    UIViewJZLayout::setJzqp_bottom(m_selectButton.get(), barBottom);
    m_indexLabel->setFrame(m_selectButton->frame());

    double barHeight = toolBarHeight();
    m_toolBar->setFrame(CGRectMake(0, height - barHeight, width, barHeight));
    double editWidth = JZQPCommonTools::qp_textWidth(NSBundleJZQPImagePicker::localized("Edit"), 16) + 2;
    m_editButton->setFrame(CGRectMake(10, 3, editWidth, 44));
    double fullWidth
        = JZQPCommonTools::qp_textWidth(NSBundleJZQPImagePicker::localized("Full image"), 13) + 56;
    m_originalPhotoButton->setFrame(CGRectMake(0, 0, fullWidth, 50));
    UIViewJZLayout::setJzqp_centerX(m_originalPhotoButton.get(), width / 2);
    UIViewJZLayout::setJzqp_centerY(
        m_originalPhotoButton.get(), UIViewJZLayout::jzqp_centerY(m_editButton.get()));
    double doneWidth = UIViewJZLayout::jzqp_width(m_doneButton.get());
    if (doneWidth <= 0)
        doneWidth = 60;
    m_doneButton->setFrame(CGRectMake(width - doneWidth - 12, 0, doneWidth, 34));
    UIViewJZLayout::setJzqp_centerY(m_doneButton.get(), UIViewJZLayout::jzqp_centerY(m_editButton.get()));
}

void JZQPPhotoPreviewController::viewDidLayoutSubviews()
{
    if (!m_collectionView)
        return;
    CGRect bounds = view()->bounds();
    double itemWidth = bounds.size.width + kJZQPPreviewGutter;
    m_layout->setItemSize(CGSizeMake(itemWidth, bounds.size.height));
    m_collectionView->setFrame(CGRectMake(-kJZQPPreviewGutter / 2, 0, itemWidth, bounds.size.height));
    if (m_offsetItemCount > 0) {
        // A turn's position is for the first layout at the new width only: kept, it would pull
        // every later layout back to the page shown when the turn happened.
        double pages = std::exchange(m_offsetItemCount, 0.0);
        m_collectionView->setContentOffset(CGPointMake(pages * itemWidth, 0));
    } else if (!m_didScrollToCurrent && m_currentIndex != 0 && bounds.size.width > 0) {
        // The pages' content exists only once laid out: the first pass puts the opening page
        // under the screen.
        m_collectionView->layoutIfNeeded();
        m_collectionView->setContentOffset(CGPointMake(itemWidth * static_cast<double>(m_currentIndex), 0));
    }
    if (bounds.size.width > 0)
        m_didScrollToCurrent = true;
    layoutBars();
    auto navigation = picker();
    if (navigation)
        callPageHook(navigation->photoPreviewPageDidLayoutSubviewsBlock());
    if (navigation && navigation->allowCrop()) {
        m_collectionView->reloadData();
        if (navigation->maxImagesCount() <= 1) {
            configCropView();
            return;
        }
    }
    removeCropView();
}

void JZQPPhotoPreviewController::removeCropView()
{
    // The frame is kept between passes, so one made while the crop was on would outlive it.
    if (m_cropView)
        m_cropView->removeFromSuperview();
    if (m_cropBgView)
        m_cropBgView->removeFromSuperview();
    m_cropView = nullptr;
    m_cropBgView = nullptr;
}

void JZQPPhotoPreviewController::configCropView()
{
    auto navigation = picker();
    if (!navigation || !isViewLoaded())
        return;
    CGRect crop = navigation->cropRect();
    CGRect bounds = view()->bounds();
    bool round = navigation->needCircleCrop();
    // Made again only when what it shows changed: taking the old views out asks for another
    // layout pass, and a frame made anew on every pass would ask for passes without end.
    if (m_cropView && m_cropView->superview() && m_cropMadeFor == crop && m_cropMadeInBounds == bounds
        && m_cropMadeRound == round)
        return;
    removeCropView();
    m_cropMadeFor = crop;
    m_cropMadeInBounds = bounds;
    m_cropMadeRound = round;

    m_cropBgView = rt::make<UIView>(bounds);
    m_cropBgView->setUserInteractionEnabled(false);
    m_cropBgView->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(m_cropBgView);
    JZQPImageCropManager::overlayClippingWithView(m_cropBgView.get(), crop, view().get(), round);

    m_cropView = rt::make<UIView>(crop);
    m_cropView->setUserInteractionEnabled(false);
    m_cropView->setBackgroundColor(UIColor::clearColor());
    m_cropView->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    m_cropView->layer()->setBorderWidth(1);
    if (round) {
        m_cropView->layer()->setCornerRadius(crop.size.width / 2);
        m_cropView->setClipsToBounds(true);
    }
    view()->addSubview(m_cropView);
    if (auto setting = navigation->cropViewSettingBlock())
        setting->call(rt::Id(m_cropView));
    if (m_naviBar)
        view()->bringSubviewToFront(m_naviBar);
    if (m_toolBar)
        view()->bringSubviewToFront(m_toolBar);
}

void JZQPPhotoPreviewController::didChangeStatusBarOrientation(NSNotification*)
{
    if (!m_collectionView)
        return;
    double itemWidth = m_layout->itemSize().width;
    if (itemWidth > 0)
        m_offsetItemCount = m_collectionView->contentOffset().x / itemWidth;
}

// ---- Pages

long JZQPPhotoPreviewController::numberOfItems(UICollectionView*, long)
{
    return static_cast<long>(m_models.size());
}

rt::Ref<UICollectionViewCell> JZQPPhotoPreviewController::cellForItem(
    UICollectionView* view, NSIndexPath* path)
{
    long item = path ? path->item() : -1;
    if (item < 0 || item >= static_cast<long>(m_models.size()))
        return view->dequeueReusableCellWithReuseIdentifier(
            std::string(kJZQPPreviewPhotoCellId), rt::Ref<NSIndexPath>(path));
    auto model = m_models[static_cast<size_t>(item)];
    auto navigation = picker();
    bool multipleVideo = navigation && navigation->allowPickingMultipleVideo();
    bool allowGif = navigation && navigation->allowPickingGif();
    rt::Weak<JZQPPhotoPreviewController> weak(this);
    auto tap = [weak] {
        if (auto self = weak.lock())
            self->didTapPreviewCell();
    };

    rt::Ref<JZQPAssetPreviewCell> cell;
    if (multipleVideo && model->type() == JZQPAssetModelMediaTypeVideo) {
        cell = rt::dynamicCast<JZQPAssetPreviewCell>(view->dequeueReusableCellWithReuseIdentifier(
            std::string(kJZQPPreviewVideoCellId), rt::Ref<NSIndexPath>(path)));
    } else if (allowGif && model->type() == JZQPAssetModelMediaTypePhotoGif) {
        cell = rt::dynamicCast<JZQPAssetPreviewCell>(view->dequeueReusableCellWithReuseIdentifier(
            std::string(kJZQPPreviewGifCellId), rt::Ref<NSIndexPath>(path)));
    } else {
        auto photo = rt::dynamicCast<JZQPPhotoPreviewCell>(view->dequeueReusableCellWithReuseIdentifier(
            std::string(kJZQPPreviewPhotoCellId), rt::Ref<NSIndexPath>(path)));
        if (photo) {
            rt::Weak<JZQPPhotoPreviewCell> weakCell(photo);
            photo->setImageProgressUpdateBlock([weak, weakCell](double progress) {
                auto self = weak.lock();
                if (self)
                    self->imageProgressUpdated(progress, weakCell.lock());
            });
        }
        if (photo && navigation) {
            // The frame first: the page widens its scroll room for it as soon as crop mode is on.
            photo->setCropRect(navigation->cropRect());
            photo->setAllowCrop(navigation->allowCrop());
        }
        cell = photo;
    }
    if (!cell)
        return nullptr;
    cell->setSingleTapGestureBlock(tap);
    cell->setModel(model);
    return cell;
}

void JZQPPhotoPreviewController::imageProgressUpdated(
    double progress, const rt::Ref<JZQPPhotoPreviewCell>& cell)
{
    m_progress = progress;
    if (!m_alertView || !cell || !m_collectionView)
        return;
    bool ended = progress >= 1;
    // A failed download tells 0: the picture Done waits for will not come.
    bool failed = progress <= 0;
    if (!ended && !failed)
        return;
    auto visible = m_collectionView->visibleCells();
    bool shown = std::any_of(visible.begin(), visible.end(),
        [&](const rt::Ref<UICollectionViewCell>& each) { return each.get() == cell.get(); });
    if (!shown)
        return;
    if (auto navigation = picker())
        navigation->hideAlertView(m_alertView);
    m_alertView = nullptr;
    if (ended)
        doneButtonClick();
}

void JZQPPhotoPreviewController::willDisplayCell(UICollectionView*, UICollectionViewCell* cell, NSIndexPath*)
{
    if (auto photo = rt::dynamicCast<JZQPPhotoPreviewCell>(rt::Ref<UICollectionViewCell>(cell)))
        photo->recoverSubviews();
}

void JZQPPhotoPreviewController::didEndDisplayingCell(
    UICollectionView*, UICollectionViewCell* cell, NSIndexPath*)
{
    rt::Ref<UICollectionViewCell> page(cell);
    if (auto photo = rt::dynamicCast<JZQPPhotoPreviewCell>(page))
        photo->recoverSubviews();
    else if (auto video = rt::dynamicCast<JZQPVideoPreviewCell>(page))
        video->pausePlayerAndShowNaviBar();
}

void JZQPPhotoPreviewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    if (!scrollView || !isViewLoaded())
        return;
    int64_t index = pageIndexForOffset(scrollView->contentOffset().x, view()->bounds().size.width);
    if (index >= 0 && index < static_cast<int64_t>(m_models.size()) && index != m_currentIndex) {
        m_currentIndex = index;
        refreshNaviBarAndBottomBarState();
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kJZQPPhotoPreviewCollectionViewDidScroll);
}

// ---- Bars

void JZQPPhotoPreviewController::refreshNaviBarAndBottomBarState()
{
    auto model = currentModel();
    auto navigation = picker();
    if (!model || !m_naviBar || !navigation)
        return;
    auto manager = JZQPImageManager::manager();
    auto option = jzqpPreviewOption();

    m_selectButton->setSelected(model->isSelected());
    if (m_selectButton->isSelected() && navigation->showSelectedIndex()) {
        const auto& ids = navigation->selectedAssetIds();
        auto found = model->asset()
            ? std::find(ids.begin(), ids.end(), JZQPImageManager::getAssetIdentifier(model->asset().get()))
            : ids.end();
        long position = found == ids.end() ? -1 : static_cast<long>(found - ids.begin());
        m_indexLabel->setText(std::to_string(position + 1));
        m_indexLabel->setHidden(false);
    } else {
        m_indexLabel->setHidden(true);
    }
    m_originalPhotoButton->setSelected(m_isSelectOriginalPhoto);
    if (!m_isHideNaviBar) {
        bool video = model->type() == JZQPAssetModelMediaTypeVideo;
        m_originalPhotoButton->setHidden(video);
        m_editButton->setHidden(video);
    }
    m_editButton->setHidden(!(option && option->editable() && model->type() == JZQPAssetModelMediaTypePhoto));
    if (!option || option->compressMode() == 0)
        m_originalPhotoButton->setHidden(true);
    m_doneButton->setHidden(false);
    m_selectButton->setHidden(!navigation->showSelectBtn());
    if (!manager->isPhotoSelectableWithAsset(model->asset().get())) {
        m_selectButton->setHidden(true);
        m_originalPhotoButton->setHidden(true);
        m_doneButton->setHidden(true);
    }

    std::string title = jzqpPreviewDoneText();
    size_t count = navigation->selectedModels().size();
    double width = 60;
    if (count > 0) {
        title += "(" + std::to_string(count) + ")";
        width = 80;
    }
    m_doneButton->setTitle(title, UIControlStateNormal);
    m_doneButton->setTitle(title, UIControlStateDisabled);
    m_doneButton->setFrame(
        CGRectMake(view()->bounds().size.width - width - 12, toolBarHeight() / 2 - 17, width, 34));
    UIViewJZLayout::setJzqp_centerY(m_doneButton.get(), UIViewJZLayout::jzqp_centerY(m_editButton.get()));
    m_originalPhotoButton->setAlpha(manager->originImageOnly() ? 0.4 : 1);

    // The select mark is drawn centred when small, fitted when large, once its image is laid out.
    rt::Weak<UIButton> weakButton(m_selectButton);
    dsp::Queue::main().async([weakButton] {
        auto button = weakButton.lock();
        if (!button)
            return;
        auto image = button->currentImage();
        bool small = image && image->size().width <= 27;
        button->imageView()->setContentMode(
            small ? UIViewContentModeCenter : UIViewContentModeScaleAspectFit);
    });
}

// ---- Actions

void JZQPPhotoPreviewController::backButtonClick()
{
    auto navigation = navigationController();
    rt::Ref<JZQPPhotoPreviewController> self(this);
    // The picker's first page has nothing to go back to: back closes the picker.
    if (navigation && navigation->viewControllers().size() == 1) {
        navigation->dismissViewController(true);
        return;
    }
    if (navigation)
        navigation->popViewController(true);
    if (m_backButtonClickBlock)
        m_backButtonClickBlock->call(m_isSelectOriginalPhoto);
}

void JZQPPhotoPreviewController::select(UIButton* sender)
{
    auto model = currentModel();
    auto navigation = picker();
    if (!model || !navigation)
        return;
    rt::Ref<UIButton> button(sender ? sender : m_selectButton.get());
    size_t before = navigation->selectedModels().size();
    bool changed = toggleSelection(model, button->isSelected());
    if (changed && m_hasPhotos) {
        // A deselection counts only when it found the item in the selection.
        if (model->isSelected())
            updatePhotosAfterSelection(true);
        else if (navigation->selectedModels().size() < before)
            updatePhotosAfterSelection(false);
    }
    if (changed && model->isSelected())
        UIViewJZLayout::showOscillatoryAnimationWithLayer(m_selectButton->imageView()->layer().get(), 0);
}

void JZQPPhotoPreviewController::setPhotos(std::vector<rt::Ref<UIImage>> photos)
{
    m_photos = std::move(photos);
    m_photosTemp = m_photos;
    m_hasPhotos = true;
}

void JZQPPhotoPreviewController::updatePhotosAfterSelection(bool selected)
{
    auto navigation = picker();
    if (!navigation || m_currentIndex < 0)
        return;
    size_t i = static_cast<size_t>(m_currentIndex);
    // The caller's lists may be shorter than the pages (or each other): an item without its entry
    // changes nothing there.
    rt::Ref<PHAsset> asset = i < m_assetsTemp.size() ? m_assetsTemp[i] : nullptr;
    rt::Ref<UIImage> photo = i < m_photosTemp.size() ? m_photosTemp[i] : nullptr;
    if (selected) {
        if (asset)
            navigation->appendSelectedAsset(asset);
        if (photo)
            m_photos.push_back(photo);
        return;
    }
    if (asset) {
        const auto assets = navigation->selectedAssets();
        auto found = std::find(assets.begin(), assets.end(), asset);
        if (found != assets.end())
            navigation->removeSelectedAssetAtIndex(static_cast<size_t>(found - assets.begin()));
    }
    // One entry only: the caller may have given the same picture twice.
    if (auto found = std::find(m_photos.begin(), m_photos.end(), photo); photo && found != m_photos.end())
        m_photos.erase(found);
}

bool JZQPPhotoPreviewController::toggleSelection(const rt::Ref<JZQPAssetModel>& model, bool wasSelected)
{
    auto navigation = picker();
    if (!model || !navigation)
        return false;
    if (wasSelected) {
        auto identifier = JZQPImageManager::getAssetIdentifier(model->asset().get());
        auto selected = navigation->selectedModels();
        for (const auto& each : selected) {
            if (!identifier.empty()
                && JZQPImageManager::getAssetIdentifier(each->asset().get()) == identifier) {
                navigation->removeSelectedModel(each);
                break;
            }
        }
    } else {
        if (static_cast<long>(navigation->selectedModels().size()) >= navigation->maxImagesCount()) {
            auto message = rt::sel("qp_imagePickerControllerPickOverMaxCount:");
            if (auto delegate = navigation->pickerDelegate(); delegate && rt::respondsTo(delegate, message))
                rt::send<void>(delegate, message, rt::Id(navigation));
            return false;
        }
        navigation->addSelectedModel(model);
        if (model->type() == JZQPAssetModelMediaTypeVideo && !navigation->allowPickingMultipleVideo()) {
            navigation->showAlertWithTitle(NSBundleJZQPImagePicker::localized(
                "Select the video when in multi state, we will handle the video as a photo"));
        }
    }
    model->setIsSelected(!wasSelected);
    refreshNaviBarAndBottomBarState();
    return true;
}

void JZQPPhotoPreviewController::originalPhotoButtonClick()
{
    if (JZQPImageManager::manager()->originImageOnly())
        return;
    m_originalPhotoButton->setSelected(!m_originalPhotoButton->isSelected());
    m_isSelectOriginalPhoto = m_originalPhotoButton->isSelected();
    if (auto navigation = picker())
        navigation->setIsSelectOriginalPhoto(m_isSelectOriginalPhoto);
}

void JZQPPhotoPreviewController::didTapPreviewCell()
{
    m_isHideNaviBar = !m_isHideNaviBar;
    if (m_naviBar)
        m_naviBar->setHidden(m_isHideNaviBar);
    if (m_toolBar)
        m_toolBar->setHidden(m_isHideNaviBar);
}

void JZQPPhotoPreviewController::openEditor(const rt::Ref<JZQPAssetModel>& model, rt::Id editor)
{
    m_editorLoading = true;
    rt::Weak<JZQPPhotoPreviewController> weak(this);
    JZQPCommonTools::qp_loadEditorImage(model, [weak, editor](rt::Ref<UIImage> image) {
        auto self = weak.lock();
        if (!self)
            return;
        // Without the original (a failed download, unreadable data) the editor still opens, with no
        // picture: the user sees why nothing can be edited and leaves it.
        if (image)
            rt::send<void>(editor, rt::sel("setEditImage:"), image);
        self->pushEditor(editor);
    });
}

void JZQPPhotoPreviewController::pushEditor(rt::Id editor)
{
    m_editorLoading = false;
    JZQPCommonTools::qp_pushEditor(navigationController().get(), editor);
}

void JZQPPhotoPreviewController::popEditor(rt::Id editor)
{
    auto controller = rt::dynamicCast<UIViewController>(editor);
    if (!controller)
        return;
    if (auto navigation = controller->navigationController())
        navigation->popViewController(false);
}

void JZQPPhotoPreviewController::doneButtonClick()
{
    auto model = currentModel();
    auto navigation = picker();
    if (!navigation)
        return;
    if (!model) {
        // No page shows an asset: the crop-type mode's picture given without one is handed over
        // cut, as a crop always is; otherwise there is nothing to hand over, not an empty pick.
        if (m_isCropImage && navigation->allowCrop() && !m_photos.empty() && m_photos.front()
            && m_doneButtonClickBlockCropMode) {
            if (auto cut = cutUnzoomed(m_photos.front()))
                m_doneButtonClickBlockCropMode->call(rt::Id(cut), rt::Id());
        }
        return;
    }
    auto option = jzqpPreviewOption();
    if (model && model->type() == JZQPAssetModelMediaTypePhoto && option && option->cropWidth() >= 1
        && option->cropHeight() >= 1) {
        // One editor per tap: further taps while its picture loads are dropped.
        if (m_editorLoading)
            return;
        rt::Id editor = JZQPCommonTools::qp_makeCropEditor(rt::Ref<PGBaseOption>(option), rt::Id(this));
        if (!editor)
            return;
        openEditor(model, editor);
        return;
    }
    if (m_progress > 0 && m_progress < 1
        && (m_selectButton->isSelected() || navigation->selectedModels().empty())) {
        m_alertView = navigation->showAlertWithTitle(
            NSBundleJZQPImagePicker::localized("Synchronizing photos from iCloud"));
        // Closed by its button, the alert ends the wait: a picture arriving later while the user
        // browses on must not finish the pick behind the user's back.
        if (m_alertView) {
            rt::Weak<JZQPPhotoPreviewController> weak(this);
            const UIAlertController* shown = m_alertView.get();
            m_alertView->willDismissHook = [weak, shown](UIAlertAction*) {
                if (auto self = weak.lock(); self && self->m_alertView.get() == shown)
                    self->m_alertView = nullptr;
            };
        }
        return;
    }
    if (navigation->selectedModels().empty() && navigation->minImagesCount() <= 0 && model)
        navigation->addSelectedModel(model);
    if (navigation->allowCrop())
        cropCurrentPhoto();
    else if (m_doneButtonClickBlock)
        m_doneButtonClickBlock->call(m_isSelectOriginalPhoto);
    if (m_doneButtonClickBlockWithPreviewType) {
        auto photos = NSMutableArray::array();
        for (const auto& photo : m_photos)
            photos->addObject(rt::Id(photo));
        auto assets = NSMutableArray::array();
        for (const auto& asset : navigation->selectedAssets())
            if (asset)
                assets->addObject(rt::Id(asset));
        m_doneButtonClickBlockWithPreviewType->call(rt::Id(photos), rt::Id(assets), m_isSelectOriginalPhoto);
    }
}

void JZQPPhotoPreviewController::cropCurrentPhoto()
{
    auto navigation = picker();
    auto model = currentModel();
    if (!navigation || !m_collectionView || !model)
        return;
    auto page = rt::dynamicCast<JZQPPhotoPreviewCell>(
        m_collectionView->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(m_currentIndex, 0)));
    if (!page || !page->previewView())
        return;
    auto image = cutUnderFrame(*page->previewView());
    // A page without a picture yet cuts nothing: the user stays on it rather than receiving no image.
    if (image && m_doneButtonClickBlockCropMode)
        m_doneButtonClickBlockCropMode->call(rt::Id(image), rt::Id(model->asset()));
}

rt::Ref<UIImage> JZQPPhotoPreviewController::cutUnderFrame(JZQPPhotoPreviewView& page)
{
    auto navigation = picker();
    if (!navigation)
        return nullptr;
    auto image = JZQPImageCropManager::cropImageView(
        page.imageView().get(), navigation->cropRect(), page.scrollView()->zoomScale(), view().get());
    if (image && navigation->needCircleCrop())
        image = JZQPImageCropManager::circularClipImage(image.get());
    return image;
}

rt::Ref<UIImage> JZQPPhotoPreviewController::cutUnzoomed(const rt::Ref<UIImage>& photo)
{
    auto navigation = picker();
    if (!navigation || !photo)
        return nullptr;
    // A page of its own, where the first page would lie, fitted as the page fits a picture; it is
    // in the view only while the cut reads its place.
    CGRect bounds = view()->bounds();
    auto page = rt::make<JZQPPhotoPreviewView>(
        CGRectMake(-kJZQPPreviewGutter / 2, 0, bounds.size.width + kJZQPPreviewGutter, bounds.size.height));
    page->setHidden(true);
    page->setCropRect(navigation->cropRect());
    page->setAllowCrop(true);
    view()->insertSubviewAtIndex(page, 0);
    page->layoutIfNeeded();
    page->imageView()->setImage(photo);
    page->resizeSubviews();
    auto image = cutUnderFrame(*page);
    page->removeFromSuperview();
    return image;
}

void JZQPPhotoPreviewController::editPhotoButtonClick()
{
    auto model = currentModel();
    if (!model || model->type() != JZQPAssetModelMediaTypePhoto || m_editorLoading)
        return;
    rt::Class* cls = rt::classFromString("JZPhotoEditingController");
    rt::Id editor = cls ? rt::send<rt::Id>(cls->alloc(), rt::sel("init")) : rt::Id();
    if (!editor)
        return;
    rt::send<void>(editor, rt::sel("setNaviHeight:"), UIViewJZLayout::jzqp_height(m_naviBar.get()));
    rt::send<void>(editor, rt::sel("setDelegate:"), rt::Id(this));
    rt::send<void>(editor, rt::sel("setOperationType:"), kJZQPPreviewFullEditorType);
    // The pages may move on while the original loads: the result belongs to the item tapped.
    if (rt::respondsTo(editor, rt::sel("setAssetModel:")))
        rt::send<void>(editor, rt::sel("setAssetModel:"), rt::Id(model));
    openEditor(model, editor);
}

rt::Ref<JZQPAssetModel> JZQPPhotoPreviewController::editedModel(rt::Id editor) const
{
    if (editor && rt::respondsTo(editor, rt::sel("assetModel"))) {
        if (auto model = rt::dynamicCast<JZQPAssetModel>(rt::send<rt::Id>(editor, rt::sel("assetModel"))))
            return model;
    }
    return currentModel();
}

int64_t JZQPPhotoPreviewController::indexOfModel(const rt::Ref<JZQPAssetModel>& model) const
{
    auto found = std::find(m_models.begin(), m_models.end(), model);
    return found == m_models.end() ? -1 : static_cast<int64_t>(found - m_models.begin());
}

// ---- Editor results

void JZQPPhotoPreviewController::photoEditingControllerDidFinish(rt::Id editor, rt::Id photoEdit)
{
    updateEditPhoto(std::move(photoEdit), std::move(editor));
}

void JZQPPhotoPreviewController::photoEditingControllerDidCancel(rt::Id editor)
{
    rt::Weak<JZQPPhotoPreviewController> weak(this);
    dsp::Queue::main().async([weak, editor] {
        if (auto self = weak.lock())
            self->popEditor(editor);
    });
}

void JZQPPhotoPreviewController::updateEditPhoto(rt::Id photoEdit, rt::Id editor)
{
    rt::Weak<JZQPPhotoPreviewController> weak(this);
    rt::Ref<UIImage> preview;
    if (photoEdit && rt::respondsTo(photoEdit, rt::sel("editPreviewImage")))
        preview = rt::send<rt::Ref<UIImage>>(photoEdit, rt::sel("editPreviewImage"));
    auto model = editedModel(editor);
    if (preview && model) {
        model->setEditedImage(preview);
        int64_t index = indexOfModel(model);
        if (index < 0)
            index = m_currentIndex;
        dsp::Queue::main().async([weak, editor, index] {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->m_collectionView && index >= 0 && index < static_cast<int64_t>(self->m_models.size()))
                self->m_collectionView->reloadItemsAtIndexPaths({ NSIndexPath::indexPathForItem(index, 0) });
            dsp::Queue::main().after(std::chrono::milliseconds(500), [weak, editor] {
                if (auto later = weak.lock())
                    later->popEditor(editor);
            });
        });
        if (m_editPhotoImageBlock)
            m_editPhotoImageBlock->call(rt::Id(model), index);
        return;
    }
    dsp::Queue::main().async([weak, editor, model] {
        auto self = weak.lock();
        if (!self)
            return;
        if (model && model != self->currentModel()) {
            // The pages moved on while the editor loaded: the item edited is selected, not the
            // one shown.
            if (!model->isSelected())
                self->toggleSelection(model, false);
        } else if (self->m_selectButton && !self->m_selectButton->isSelected()) {
            self->select(self->m_selectButton.get());
        }
        self->popEditor(editor);
    });
}

RT_IMPLEMENT(JZQPPhotoPreviewController)
{
    cls.method<&JZQPPhotoPreviewController::backButtonClick>("backButtonClick");
    cls.method<&JZQPPhotoPreviewController::select>("select:");
    cls.method<&JZQPPhotoPreviewController::editPhotoButtonClick>("editPhotoButtonClick");
    cls.method<&JZQPPhotoPreviewController::originalPhotoButtonClick>("originalPhotoButtonClick");
    cls.method<&JZQPPhotoPreviewController::doneButtonClick>("doneButtonClick");
    cls.method<&JZQPPhotoPreviewController::didTapPreviewCell>("didTapPreviewCell");
    cls.method<&JZQPPhotoPreviewController::refreshNaviBarAndBottomBarState>(
        "refreshNaviBarAndBottomBarState");
    cls.method<&JZQPPhotoPreviewController::photoEditingControllerDidFinish>(
        "kw_PhotoEditingController:didFinishPhotoEdit:");
    cls.method<&JZQPPhotoPreviewController::photoEditingControllerDidCancel>(
        "kw_PhotoEditingControllerDidCancel:");
    cls.method<&JZQPPhotoPreviewController::updateEditPhoto>("updateEditPhoto:photoEditingVC:");
    cls.method<&JZQPPhotoPreviewController::numberOfItems>("collectionView:numberOfItemsInSection:");
    cls.method<&JZQPPhotoPreviewController::cellForItem>("collectionView:cellForItemAtIndexPath:");
    cls.method<&JZQPPhotoPreviewController::willDisplayCell>(
        "collectionView:willDisplayCell:forItemAtIndexPath:");
    cls.method<&JZQPPhotoPreviewController::didEndDisplayingCell>(
        "collectionView:didEndDisplayingCell:forItemAtIndexPath:");
    cls.method<&JZQPPhotoPreviewController::scrollViewDidScroll>("scrollViewDidScroll:");
    cls.method<&JZQPPhotoPreviewController::didChangeStatusBarOrientation>("didChangeStatusBarOrientation:");
    cls.property<&JZQPPhotoPreviewController::currentIndex, &JZQPPhotoPreviewController::setCurrentIndex>(
        "currentIndex");
    cls.property<&JZQPPhotoPreviewController::isSelectOriginalPhoto,
        &JZQPPhotoPreviewController::setIsSelectOriginalPhoto>("isSelectOriginalPhoto");
    cls.property<&JZQPPhotoPreviewController::editPhotoImageBlock,
        &JZQPPhotoPreviewController::setEditPhotoImageBlock>("editPhotoImageBlock", rt::Ownership::Copy);
    cls.property<&JZQPPhotoPreviewController::backButtonClickBlock,
        &JZQPPhotoPreviewController::setBackButtonClickBlock>("backButtonClickBlock", rt::Ownership::Copy);
    cls.property<&JZQPPhotoPreviewController::isCropImage, &JZQPPhotoPreviewController::setIsCropImage>(
        "isCropImage");
    cls.property<&JZQPPhotoPreviewController::doneButtonClickBlockCropMode,
        &JZQPPhotoPreviewController::setDoneButtonClickBlockCropMode>(
        "doneButtonClickBlockCropMode", rt::Ownership::Copy);
    cls.property<&JZQPPhotoPreviewController::doneButtonClickBlockWithPreviewType,
        &JZQPPhotoPreviewController::setDoneButtonClickBlockWithPreviewType>(
        "doneButtonClickBlockWithPreviewType", rt::Ownership::Copy);
    cls.property<&JZQPPhotoPreviewController::doneButtonClickBlock,
        &JZQPPhotoPreviewController::setDoneButtonClickBlock>("doneButtonClickBlock", rt::Ownership::Copy);
}
