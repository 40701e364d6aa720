#include "editor/unopened/filters/JRFilterBar.h"

#include "editor/unopened/JRIntegerValue.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScrollView.h"

namespace {

constexpr double kJRFilterBarCellWidth = 100;
constexpr double kJRFilterBarTitleHeight = 25;
constexpr double kJRFilterBarTitleInset = 2.5;
constexpr double kJRFilterBarBorderWidth = 2.5;
constexpr double kJRFilterBarTitleFontSize = 15;

} // namespace

rt::Protocol* JRFilterBarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JRFilterBarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("jr_filterBar:didSelectImage:effectType:"), "v@:@@q", true, true });
        return made;
    }();
    return protocol;
}

rt::Protocol* JRFilterBarDataSource()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JRFilterBarDataSource");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("jr_async_filterBarImageForEffectType:"), "@@:q", true, true });
        made->addMethod({ rt::sel("jr_filterBarNameForEffectType:"), "@@:q", true, true });
        return made;
    }();
    return protocol;
}

// MARK: The cell

JRFilterBarCell::JRFilterBarCell()
{
    auto content = contentView();
    auto imageView = rt::make<UIImageView>(content->frame());
    imageView->setContentMode(UIViewContentModeScaleAspectFill);
    imageView->setClipsToBounds(true);
    content->addSubview(imageView);
    m_showImgView = imageView;

    auto label = rt::make<UILabel>(CGRect {});
    label->setFont(UIFont::systemFontOfSize(kJRFilterBarTitleFontSize));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setLineBreakMode(NSLineBreakByTruncatingHead);
    content->addSubview(label);
    m_bottomLab = label;
}

void JRFilterBarCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    CGRect bounds = contentView()->bounds();
    double imageHeight = std::max(0.0, bounds.size.height - kJRFilterBarTitleHeight);
    if (auto imageView = showImgView())
        imageView->setFrame({ bounds.origin, { bounds.size.width, imageHeight } });
    if (auto label = bottomLab())
        label->setFrame({ { kJRFilterBarTitleInset, imageHeight },
            { std::max(0.0, bounds.size.width - 2 * kJRFilterBarTitleInset), kJRFilterBarTitleHeight } });
}

void JRFilterBarCell::setCellData(const rt::Ref<JRFilterModel>& model)
{
    m_model = model;
    if (auto imageView = showImgView())
        imageView->setImage(model ? model->image() : nullptr);
    if (auto label = bottomLab())
        label->setText(model && model->name() ? model->name()->utf8() : std::string());
}

void JRFilterBarCell::setIsSelectedModel(bool selected)
{
    const rt::Ref<UIColor>& color = selected ? m_selectColor : m_defaultColor;
    if (auto imageView = showImgView()) {
        imageView->layer()->setBorderWidth(kJRFilterBarBorderWidth);
        imageView->layer()->setBorderColor(color ? color->CGColor() : ::CGColor {});
    }
    if (auto label = bottomLab())
        label->setTextColor(color);
}

// MARK: The bar

JRFilterBar::JRFilterBar()
    : JRFilterBar(CGRect {}, 0, nullptr)
{
}

JRFilterBar::JRFilterBar(CGRect frame, long defaultEffectType, const NSArray* effectTypes)
    : UIView(frame)
    , m_serialQueue(dsp::Queue::serial("com.JRFilterBar.SerialQueue"))
{
    m_defaultColor = UIColor::grayColor();
    m_selectColor = UIColor::blueColor();
    m_defalutEffectType = defaultEffectType;
    buildModels(defaultEffectType, effectTypes);
    buildViews();
}

rt::Ref<JRFilterBar> JRFilterBar::initWithFrame(
    CGRect frame, long defaultEffectType, const rt::Ref<NSArray>& effectTypes)
{
    setFrame(frame);
    m_defalutEffectType = defaultEffectType;
    m_list.clear();
    m_selectModel = nullptr;
    buildModels(defaultEffectType, effectTypes.get());
    if (auto view = collectionView())
        view->reloadData();
    setNeedsLayout();
    return rt::Ref<JRFilterBar>(this);
}

void JRFilterBar::buildModels(long defaultEffectType, const NSArray* effectTypes)
{
    size_t count = effectTypes ? effectTypes->count() : 0;
    for (size_t i = 0; i < count; ++i) {
        auto model = rt::make<JRFilterModel>(long(jrIntegerValueOf(effectTypes->objectAtIndex(i).get())));
        if (model->effectType() == defaultEffectType)
            m_selectModel = model;
        m_list.push_back(model);
    }
    if (!m_selectModel && !m_list.empty())
        m_selectModel = m_list.front();
}

void JRFilterBar::buildViews()
{
    auto background = rt::make<UIView>(bounds());
    addSubview(background);
    m_backgroundView = background;

    auto layout = rt::make<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    auto view = rt::make<UICollectionView>(background->bounds(), layout);
    view->setBackgroundColor(UIColor::clearColor());
    view->setShowsHorizontalScrollIndicator(true);
    view->setDataSource(rt::Id(this));
    view->setDelegate(rt::Id(this));
    view->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    view->registerClassForCell(JRFilterBarCell::staticClass(), JRFilterBarCell::identifier());
    background->addSubview(view);
    m_collectionView = view;
}

void JRFilterBar::layoutSubviews()
{
    UIView::layoutSubviews();
    auto background = backgroundView();
    auto view = collectionView();
    if (!background || !view)
        return;
    CGRect frame = bounds();
    frame.size.height = std::max(0.0, frame.size.height - safeAreaInsets().bottom);
    background->setFrame(frame);
    view->setFrame(background->bounds());
    m_cellSize = { kJRFilterBarCellWidth, background->bounds().size.height };
    view->collectionViewLayout()->invalidateLayout();
    _scrollView_jrAnimated(false);
}

rt::Ref<NSIndexPath> JRFilterBar::indexPathOfModel(const JRFilterModel* model) const
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].get() == model)
            return NSIndexPath::indexPathForItem(long(i), 0);
    }
    return nullptr;
}

void JRFilterBar::_scrollView_jrAnimated(bool animated)
{
    auto view = collectionView();
    auto path = indexPathOfModel(m_selectModel.get());
    if (!view || !path)
        return;
    view->scrollToItemAtIndexPath(path, UICollectionViewScrollPositionCenteredHorizontally, animated);
}

void JRFilterBar::requestImage(const rt::Ref<JRFilterModel>& model)
{
    rt::Weak<JRFilterBar> weakBar { rt::Ref<JRFilterBar>(this) };
    rt::Weak<JRFilterModel> weakModel { model };
    rt::Weak<rt::Object> weakSource = m_dataSource;
    long type = model->effectType();
    m_serialQueue.async([weakBar, weakModel, weakSource, type] {
        auto source = weakSource.lock();
        if (!source)
            return;
        auto image
            = rt::send<rt::Ref<UIImage>>(source, rt::sel("jr_async_filterBarImageForEffectType:"), type);
        // The source (the photo editor) may be the last owner of itself here; its last release
        // belongs on main, where its views live.
        dsp::Queue::main().async([weakBar, weakModel, image, source = std::move(source)]() mutable {
            source = nullptr;
            auto bar = weakBar.lock();
            auto model = weakModel.lock();
            if (!bar || !model)
                return;
            model->setImage(image);
            bar->showModelInItsCell(model);
        });
    });
}

void JRFilterBar::showModelInItsCell(const rt::Ref<JRFilterModel>& model)
{
    // The cell that shows the model now, whichever asked: a cell reused for another effect
    // meanwhile keeps its own picture.
    auto view = collectionView();
    auto path = indexPathOfModel(model.get());
    if (!view || !path)
        return;
    auto cell = rt::dynamicCast<JRFilterBarCell>(view->cellForItemAtIndexPath(path));
    if (cell && cell->cellModel() == model)
        cell->setCellData(model);
}

rt::Ref<UICollectionViewCell> JRFilterBar::collectionViewCellForItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    auto dequeued = view->dequeueReusableCellWithReuseIdentifier(JRFilterBarCell::identifier(), indexPath);
    auto cell = rt::dynamicCast<JRFilterBarCell>(dequeued);
    long item = indexPath ? indexPath->item() : -1;
    if (!cell || item < 0 || size_t(item) >= m_list.size())
        return dequeued;
    auto model = m_list[size_t(item)];
    cell->setDefaultColor(m_defaultColor);
    cell->setSelectColor(m_selectColor);
    // The cell is given its model before the request leaves, so an answer finds it still there.
    cell->setCellData(model);
    auto source = dataSource();
    if (!model->image() && rt::respondsTo(source, rt::sel("jr_async_filterBarImageForEffectType:")))
        requestImage(model);
    if (!model->name() && rt::respondsTo(source, rt::sel("jr_filterBarNameForEffectType:")))
        model->setName(rt::send<rt::Ref<NSString>>(
            source, rt::sel("jr_filterBarNameForEffectType:"), model->effectType()));
    cell->setIsSelectedModel(model == m_selectModel);
    cell->setCellData(model);
    return dequeued;
}

void JRFilterBar::collectionViewDidSelectItemAtIndexPath(
    UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath)
{
    long item = indexPath ? indexPath->item() : -1;
    if (item < 0 || size_t(item) >= m_list.size())
        return;
    rt::Ref<JRFilterBar> self(this);
    auto model = m_list[size_t(item)];
    if (model == m_selectModel)
        return;
    if (auto old = indexPathOfModel(m_selectModel.get())) {
        m_selectModel = nullptr;
        view->reloadItemsAtIndexPaths({ old });
    }
    m_selectModel = model;
    view->reloadItemsAtIndexPaths({ indexPath });
    _scrollView_jrAnimated(true);
    auto delegate = this->delegate();
    if (rt::respondsTo(delegate, rt::sel("jr_filterBar:didSelectImage:effectType:")))
        rt::send<void>(delegate, rt::sel("jr_filterBar:didSelectImage:effectType:"), self, model->image(),
            model->effectType());
}

namespace {

rt::Ref<JRFilterBar> jrFilterBarInit(
    JRFilterBar* self, CGRect frame, long defaultEffectType, rt::Ref<NSArray> effectTypes)
{
    return self->initWithFrame(frame, defaultEffectType, effectTypes);
}

} // namespace

RT_IMPLEMENT(JRFilterModel)
{
    cls.property<&JRFilterModel::name, &JRFilterModel::setName>("name", rt::Ownership::Copy);
    cls.property<&JRFilterModel::image, &JRFilterModel::setImage>("image", rt::Ownership::Strong);
    cls.property<&JRFilterModel::effectType, &JRFilterModel::setEffectType>("effectType");
}

RT_IMPLEMENT(JRFilterBarCell)
{
    cls.property<&JRFilterBarCell::defaultColor, &JRFilterBarCell::setDefaultColor>(
        "defaultColor", rt::Ownership::Strong);
    cls.property<&JRFilterBarCell::selectColor, &JRFilterBarCell::setSelectColor>(
        "selectColor", rt::Ownership::Strong);
    cls.method<&JRFilterBarCell::setCellData>("setCellData:");
    cls.method<&JRFilterBarCell::setIsSelectedModel>("setIsSelectedModel:");
}

RT_IMPLEMENT(JRFilterBar)
{
    cls.protocol("UICollectionViewDelegate");
    cls.protocol("UICollectionViewDataSource");
    cls.protocol("UICollectionViewDelegateFlowLayout");
    cls.method<&jrFilterBarInit>("initWithFrame:defalutEffectType:dataSource:");
    cls.method<&JRFilterBar::defalutEffectType>("defalutEffectType");
    cls.property<&JRFilterBar::defaultColor, &JRFilterBar::setDefaultColor>(
        "defaultColor", rt::Ownership::Strong);
    cls.property<&JRFilterBar::selectColor, &JRFilterBar::setSelectColor>(
        "selectColor", rt::Ownership::Strong);
    cls.property<&JRFilterBar::delegate, &JRFilterBar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&JRFilterBar::dataSource, &JRFilterBar::setDataSource>("dataSource", rt::Ownership::Weak);
    cls.property<&JRFilterBar::selectModel, &JRFilterBar::setSelectModel>(
        "selectModel", rt::Ownership::Strong);
    cls.method<&JRFilterBar::_scrollView_jrAnimated>("_scrollView_jrAnimated:");
    cls.method<&JRFilterBar::numberOfSectionsInCollectionView>("numberOfSectionsInCollectionView:");
    cls.method<&JRFilterBar::collectionViewNumberOfItemsInSection>("collectionView:numberOfItemsInSection:");
    cls.method<&JRFilterBar::collectionViewCellForItemAtIndexPath>("collectionView:cellForItemAtIndexPath:");
    cls.method<&JRFilterBar::collectionViewLayoutSizeForItemAtIndexPath>(
        "collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&JRFilterBar::collectionViewLayoutInsetForSectionAtIndex>(
        "collectionView:layout:insetForSectionAtIndex:");
    cls.method<&JRFilterBar::collectionViewLayoutMinimumSpacing>(
        "collectionView:layout:minimumInteritemSpacingForSectionAtIndex:");
    cls.method<&JRFilterBar::collectionViewLayoutMinimumSpacing>(
        "collectionView:layout:minimumLineSpacingForSectionAtIndex:");
    cls.method<&JRFilterBar::collectionViewDidSelectItemAtIndexPath>(
        "collectionView:didSelectItemAtIndexPath:");
}
