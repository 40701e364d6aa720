// One page of the sticker library: a vertical grid of the page's stickers whose spacing comes from
// the configured item size and margin, a tap on a ready sticker handing its bytes and image to the
// delegate, a tap on a failed remote sticker fetching it again, and a magnified preview above the
// sticker under a held finger. The preview panel lives once per process in the key window, shared
// by every page; only the main thread touches it.
#pragma once

#include "editor/KWEditCollectionView.h"
#include "editor/unopened/stickers/JRBaseCollectionViewCell.h"
#include "editor/unopened/stickers/KWMEGifView.h"
#include "platform/base/NSData.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <cstdint>
#include <optional>

class JRImageCollectionViewCell;
class JRStickerContent;

// JRCollectionViewDelegate: the optional didSelectData:thumbnailImage:index: (a ready sticker was
// tapped: its bytes, its image, its position on the page) and didEndReloadData: (never sent).
rt::Protocol* JRCollectionViewDelegate();

class JRCollectionViewCell final : public JRBaseCollectionViewCell {
    RT_CLASS(JRCollectionViewCell, JRBaseCollectionViewCell)
public:
    // The panel's padding around the picture.
    static constexpr double kPreviewPadding = 8;

    JRCollectionViewCell();
    ~JRCollectionViewCell() override;
    static std::string identifier() { return std::string(kRuntimeName); }

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    const rt::Ref<KWEditCollectionView>& collectionView() const { return m_collectionView; }
    const rt::Ref<NSIndexPath>& longPressIndexPath() const { return m_longPressIndexPath; }

    // An array of stickers; anything else shows an empty page.
    void setCellData(const rt::Id& data) override;
    void prepareForReuse() override;

    void _longpress(const rt::Ref<UILongPressGestureRecognizer>& recognizer);
    void _showDisplayView(const rt::Ref<JRImageCollectionViewCell>& cell);
    static void _removeDisplayView();

    // The grid's spacing for a grid `width` points wide: the same s around and between the columns;
    // 0 when the sizes give no finite spacing.
    static double gridSpacing(double width, double itemWidth, double margin);
    // The preview panel's frame for an item at `itemRect` (key-window points) showing a picture of
    // `imageSize`, in a window `windowSize`; the picture sits at (8, 8) with the size less 16.
    // Nothing when the picture has no area: no preview then.
    static std::optional<CGRect> previewFrame(
        CGRect itemRect, CGSize imageSize, CGSize windowSize, CGPoint panelOrigin, double margin);

    // The process-wide preview (test side): the panel, its picture view and its sticker.
    static rt::Ref<UIView> previewPanel();
    static rt::Ref<KWMEGifView> previewImageView();
    static rt::Ref<JRStickerContent> previewSticker();

    // The grid's flow-layout answers.
    UIEdgeInsets collectionViewLayoutInsetForSectionAtIndex(
        const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>& layout, long section);
    double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>& layout, long section);
    double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        const rt::Ref<UICollectionView>& view, const rt::Ref<UICollectionViewLayout>& layout, long section);

protected:
    void layoutSubviews() override;

private:
    void _initSubView();
    double spacingOf(const rt::Ref<UICollectionView>& view) const;
    void select(const rt::Ref<NSIndexPath>& indexPath, const rt::Id& item);
    rt::Ref<JRImageCollectionViewCell> itemCellAt(const rt::Ref<NSIndexPath>& indexPath) const;
    void highlight(const rt::Ref<NSIndexPath>& indexPath, bool on) const;
    void showFirstUseGuide();

    rt::Weak<rt::Object> m_delegate;
    rt::Ref<KWEditCollectionView> m_collectionView;
    rt::Ref<NSIndexPath> m_longPressIndexPath;
};
