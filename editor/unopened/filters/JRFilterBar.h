// The filter tool's panel: a horizontally scrolling row of cells, one per effect type, each a
// thumbnail of the edited picture with that effect and the effect's name below it. The selected
// effect is framed in the selection colour and kept centred; tapping another selects it and tells
// the delegate. Thumbnails are asked of the data source one at a time on a serial queue of the
// bar's, names at once on main; each message is sent only when the object answers it. Main thread
// only, apart from the thumbnail requests.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <string>

// JRFilterBarDelegate: jr_filterBar:didSelectImage:effectType: (the bar, the thumbnail or nil, the
// effect type), on main after a selection.
rt::Protocol* JRFilterBarDelegate();
// JRFilterBarDataSource: jr_async_filterBarImageForEffectType: (effect type → thumbnail), on the
// bar's serial queue; jr_filterBarNameForEffectType: (effect type → name), on main.
rt::Protocol* JRFilterBarDataSource();

// One effect of the row; name and image are filled in when its cell is first shown.
class JRFilterModel final : public rt::Object {
    RT_CLASS(JRFilterModel, rt::Object)
public:
    JRFilterModel() = default;
    explicit JRFilterModel(long effectType)
        : m_effectType(effectType)
    {
    }

    const rt::Ref<NSString>& name() const { return m_name; }
    void setName(const rt::Ref<NSString>& name) { m_name = name ? name->copy() : nullptr; }
    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(rt::Ref<UIImage> image) { m_image = std::move(image); }
    long effectType() const { return m_effectType; }
    void setEffectType(long type) { m_effectType = type; }

private:
    rt::Ref<NSString> m_name;
    rt::Ref<UIImage> m_image;
    long m_effectType { 0 };
};

class JRFilterBarCell final : public UICollectionViewCell {
    RT_CLASS(JRFilterBarCell, UICollectionViewCell)
public:
    JRFilterBarCell();
    // The reuse identifier: the class's name.
    static std::string identifier() { return std::string(kRuntimeName); }

    const rt::Ref<UIColor>& defaultColor() const { return m_defaultColor; }
    void setDefaultColor(rt::Ref<UIColor> color) { m_defaultColor = std::move(color); }
    const rt::Ref<UIColor>& selectColor() const { return m_selectColor; }
    void setSelectColor(rt::Ref<UIColor> color) { m_selectColor = std::move(color); }
    rt::Ref<UIImageView> showImgView() const { return m_showImgView.lock(); }
    rt::Ref<UILabel> bottomLab() const { return m_bottomLab.lock(); }

    // Shows the model's image and name; the cell remembers whose they are.
    void setCellData(const rt::Ref<JRFilterModel>& model);
    rt::Ref<JRFilterModel> cellModel() const { return m_model.lock(); }
    // The frame of the image and the colour of the name: selectColor when selected, else defaultColor.
    void setIsSelectedModel(bool selected);

protected:
    void layoutSubviews() override;

private:
    rt::Ref<UIColor> m_defaultColor;
    rt::Ref<UIColor> m_selectColor;
    rt::Weak<UIImageView> m_showImgView;
    rt::Weak<UILabel> m_bottomLab;
    rt::Weak<JRFilterModel> m_model;
};

class JRFilterBar final : public UIView {
    RT_CLASS(JRFilterBar, UIView)
public:
    JRFilterBar();
    // `effectTypes` holds the effect types in row order (numbers; anything else reads as 0). The
    // model of `defaultEffectType` is selected (the last of equal ones), else the first model.
    JRFilterBar(CGRect frame, long defaultEffectType, const NSArray* effectTypes);
    rt::Ref<JRFilterBar> initWithFrame(
        CGRect frame, long defaultEffectType, const rt::Ref<NSArray>& effectTypes);

    long defalutEffectType() const { return m_defalutEffectType; }
    const rt::Ref<UIColor>& defaultColor() const { return m_defaultColor; }
    void setDefaultColor(rt::Ref<UIColor> color) { m_defaultColor = std::move(color); }
    const rt::Ref<UIColor>& selectColor() const { return m_selectColor; }
    void setSelectColor(rt::Ref<UIColor> color) { m_selectColor = std::move(color); }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    rt::Id dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const rt::Id& dataSource) { m_dataSource = dataSource; }
    const std::vector<rt::Ref<JRFilterModel>>& list() const { return m_list; }
    const rt::Ref<JRFilterModel>& selectModel() const { return m_selectModel; }
    void setSelectModel(rt::Ref<JRFilterModel> model) { m_selectModel = std::move(model); }
    rt::Ref<UICollectionView> collectionView() const { return m_collectionView.lock(); }
    rt::Ref<UIView> backgroundView() const { return m_backgroundView.lock(); }
    const dsp::Queue& serialQueue() const { return m_serialQueue; }
    CGSize cellSize() const { return m_cellSize; }

    // The collection view's data source and delegate.
    long numberOfSectionsInCollectionView(UICollectionView*) { return 1; }
    long collectionViewNumberOfItemsInSection(UICollectionView*, long) { return long(m_list.size()); }
    rt::Ref<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    CGSize collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView*, UICollectionViewLayout*, const rt::Ref<NSIndexPath>&)
    {
        return m_cellSize;
    }
    UIEdgeInsets collectionViewLayoutInsetForSectionAtIndex(UICollectionView*, UICollectionViewLayout*, long)
    {
        return { 0, 5, 0, 5 };
    }
    double collectionViewLayoutMinimumSpacing(UICollectionView*, UICollectionViewLayout*, long) { return 0; }
    void collectionViewDidSelectItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);

    // Centres the selected model's cell; nothing without a selection.
    void _scrollView_jrAnimated(bool animated);

protected:
    void layoutSubviews() override;

private:
    void buildModels(long defaultEffectType, const NSArray* effectTypes);
    void buildViews();
    rt::Ref<NSIndexPath> indexPathOfModel(const JRFilterModel* model) const;
    void requestImage(const rt::Ref<JRFilterModel>& model);
    void showModelInItsCell(const rt::Ref<JRFilterModel>& model);

    long m_defalutEffectType { 0 };
    rt::Ref<UIColor> m_defaultColor;
    rt::Ref<UIColor> m_selectColor;
    rt::Weak<rt::Object> m_delegate;
    rt::Weak<rt::Object> m_dataSource;
    std::vector<rt::Ref<JRFilterModel>> m_list;
    rt::Ref<JRFilterModel> m_selectModel;
    rt::Weak<UICollectionView> m_collectionView;
    rt::Weak<UIView> m_backgroundView;
    dsp::Queue m_serialQueue;
    CGSize m_cellSize {};
};
