// The body of the sticker library: a row of page titles over a thin line, and under it a
// horizontally paging collection whose every item is one page of stickers (JRCollectionViewCell).
// Swiping the pages cross-fades the two neighbouring titles and keeps the current one in view;
// tapping a title jumps to its page; a tapped ready sticker reaches didSelectBlock. The whole state
// goes into a cache dictionary and back:
//   "jr_local_title_key"   → the title models' dictionaries, in page order;
//   "jr_local_content_key" → per page, the array of its stickers' dictionaries (a sticker still
//                            downloading is kept as not loaded, so the next display loads it again).
// stopAnimation keeps programmatic offset changes (layout, jumps) from driving the title colours;
// the user's next drag clears it. Main thread only.
#pragma once

#include "editor/unopened/stickers/JRCollectionViewTitleModel.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <string_view>
#include <vector>

inline constexpr std::string_view kJRLocalTitleKey = "jr_local_title_key";
inline constexpr std::string_view kJRLocalContentKey = "jr_local_content_key";

class JRStickerDisplayView final : public UIView {
    RT_CLASS(JRStickerDisplayView, UIView)
public:
    using SelectBlock = std::function<void(const rt::Ref<NSData>&, const rt::Ref<UIImage>&)>;

    // Black, empty, stopAnimation on, until one of the two filling calls.
    JRStickerDisplayView();
    explicit JRStickerDisplayView(CGRect frame);
    ~JRStickerDisplayView() override;
    rt::Ref<JRStickerDisplayView> initWithFrame(CGRect frame);

    // One title model per text and one page of not-loaded stickers per inner array (a page that
    // is no array is empty; pages past the titles are never shown, missing ones show empty).
    void setTitles(const rt::Ref<NSArray>& titles, const rt::Ref<NSArray>& contents);
    // Anything but a dictionary is ignored; values of the wrong kind read as nothing.
    void setCacheData(const rt::Id& cache);
    rt::Ref<NSDictionary> cacheData();

    // From a page cell: a ready sticker at `index` on the current page was tapped.
    void didSelectData(const rt::Ref<NSData>& data, const rt::Ref<UIImage>& image, long index);

    bool stopAnimation() const { return m_stopAnimation; }
    void setStopAnimation(bool stop) { m_stopAnimation = stop; }
    const SelectBlock& didSelectBlock() const { return m_didSelectBlock; }
    void setDidSelectBlock(SelectBlock block) { m_didSelectBlock = std::move(block); }
    // Set only while didSelectBlock runs: (row in the page, section = the page).
    const rt::Ref<NSIndexPath>& selectIndexPath() const { return m_selectIndexPath; }
    const std::vector<rt::Ref<JRCollectionViewTitleModel>>& titles() const { return m_titles; }
    // Each page an NSArray of JRStickerContent.
    const std::vector<rt::Ref<NSArray>>& contents() const { return m_contents; }
    const rt::Ref<JRCollectionViewTitleModel>& selectTitleMoel() const { return m_selectTitleMoel; }
    void setSelectTitleMoel(rt::Ref<JRCollectionViewTitleModel> model)
    {
        m_selectTitleMoel = std::move(model);
    }
    rt::Ref<UICollectionView> collectionView() const { return m_collectionView.lock(); }
    rt::Ref<UICollectionView> titleCollectionView() const { return m_titleCollectionView.lock(); }
    rt::Ref<UIView> lineView() const { return m_lineView.lock(); }

    // The sticker library's shared settings (JRConfigTool): every display view sees the same.
    rt::Ref<UIColor> selectTitleColor() const;
    void setSelectTitleColor(const rt::Ref<UIColor>& color);
    rt::Ref<UIColor> normalTitleColor() const;
    void setNormalTitleColor(const rt::Ref<UIColor>& color);
    CGSize itemSize() const;
    void setItemSize(CGSize size);
    double itemMargin() const;
    void setItemMargin(double margin);
    rt::Ref<UIImage> normalImage() const;
    void setNormalImage(const rt::Ref<UIImage>& image);
    rt::Ref<UIImage> failureImage() const;
    void setFailureImage(const rt::Ref<UIImage>& image);

    void _initSubViews();
    void _customLayoutSubviews();
    void _changeTitle(const rt::Ref<JRCollectionViewTitleModel>& model);
    void _changeTitleAnimotionProgress(double progress);

    // ---- Data source and delegate of both collections.
    long collectionViewNumberOfItemsInSection(UICollectionView* view, long section);
    rt::Ref<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    CGSize collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView* view, UICollectionViewLayout* layout, const rt::Ref<NSIndexPath>& indexPath);
    void collectionViewDidSelectItemAtIndexPath(
        UICollectionView* view, const rt::Ref<NSIndexPath>& indexPath);
    void scrollViewDidScroll(UIScrollView* view);
    void scrollViewWillBeginDragging(UIScrollView* view);
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView* view, bool decelerate);
    void scrollViewDidEndDecelerating(UIScrollView* view);
    void scrollViewDidEndScrollingAnimation(UIScrollView* view);

protected:
    void layoutSubviews() override;

private:
    // SIZE_MAX when the current title is none of the titles.
    size_t selectedIndex() const;
    // The page index an offset stands for, within the titles (0 for none or not a number).
    size_t pageIndexForOffset(double offsetX, double pageWidth) const;
    void userScrollEvent(UIScrollView* view);

    bool m_stopAnimation { true };
    SelectBlock m_didSelectBlock;
    rt::Ref<NSIndexPath> m_selectIndexPath;
    std::vector<rt::Ref<JRCollectionViewTitleModel>> m_titles;
    std::vector<rt::Ref<NSArray>> m_contents;
    rt::Ref<JRCollectionViewTitleModel> m_selectTitleMoel;
    rt::Weak<UICollectionView> m_collectionView;
    rt::Weak<UICollectionView> m_titleCollectionView;
    rt::Weak<UIView> m_lineView;
    rt::Ref<UICollectionViewFlowLayout> m_pageLayout;
};
