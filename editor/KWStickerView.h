// The item layer of the canvas: the view over the whole image that holds the moving views of the
// text items (bottom to top in the order they came), makes new ones, wires each one's callbacks to
// its own, tracks the selected item, removes items, shows the remove area while an item is dragged,
// and saves and restores all items as part of the edit data. Touches beside the items pass through
// to the layers below. Main thread only.
#pragma once

#include "editor/KWMovingRemoveView.h"
#include "editor/KWMovingView.h"
#include "platform/base/NSDictionary.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"

class KWStickerItem;

inline constexpr std::string_view kKWStickerViewDataMovingView = "KWStickerViewData_movingView";
inline constexpr std::string_view kKWStickerViewDataContent = "KWStickerViewData_movingView_content";
inline constexpr std::string_view kKWStickerViewDataScale = "KWStickerViewData_movingView_scale";
inline constexpr std::string_view kKWStickerViewDataMinScale = "KWStickerViewData_movingView_minScale";
inline constexpr std::string_view kKWStickerViewDataMaxScale = "KWStickerViewData_movingView_maxScale";
inline constexpr std::string_view kKWStickerViewDataRotation = "KWStickerViewData_movingView_rotation";
inline constexpr std::string_view kKWStickerViewDataCenter = "KWStickerViewData_movingView_center";

class KWStickerView : public UIView {
    RT_CLASS(KWStickerView, UIView)
public:
    KWStickerView();
    explicit KWStickerView(CGRect frame);

    // Deactivates the active item of the process, whichever layer holds it.
    static void KWStickerViewDeactivated();

    // A new active item at the centre of the screen, at its rendered size on screen for a text.
    void createStickerItem(const rt::Ref<KWStickerItem>& item);
    // Makes one moving view for the item, wires it and adds it at the centre of the key window;
    // nothing when the item has no display view.
    rt::Ref<KWMovingView> createBaseMovingView(const rt::Ref<KWStickerItem>& item, bool active);
    void activeSelectStickerView();
    void removeSelectStickerView();
    rt::Ref<KWStickerItem> getSelectStickerItem() const;
    void changeSelectStickerItem(const rt::Ref<KWStickerItem>& item);
    rt::Ref<KWMovingView> selectMovingView() const { return m_selectMovingView.lock(); }
    // The moving views, bottom to top.
    std::vector<rt::Ref<KWMovingView>> movingViews() const;

    // Subviews: the items, and the remove area while it shows.
    unsigned long count() const { return subviews().size(); }
    // Saved items ({"KWStickerViewData_movingView": [...]}), or nothing for an empty layer.
    rt::Ref<NSDictionary> data() const;
    // Adds the saved items, inactive; nothing (or anything else) adds none.
    void setData(const rt::Ref<NSDictionary>& data);
    // The last touch landed in the layer while its selected item was active.
    bool isEnable() const;
    bool isHitTestSubView() const { return m_hitTestSubView; }

    // The canvas's display scale (its zoom): only a positive one is taken, and it reaches every item.
    double screenScale() const { return m_screenScale; }
    void setScreenScale(double scale);
    // Scale limits of items made afterwards; unusable ones (KWMovingView::isUsableScaleLimit) are
    // ignored.
    double minScale() const { return m_minScale; }
    void setMinScale(double scale)
    {
        if (KWMovingView::isUsableScaleLimit(scale))
            m_minScale = scale;
    }
    double maxScale() const { return m_maxScale; }
    void setMaxScale(double scale)
    {
        if (KWMovingView::isUsableScaleLimit(scale))
            m_maxScale = scale;
    }

    // Asked with a released item's rectangle whether it left the visible area ("B@?{CGRect=dddd}");
    // reaches existing items too.
    const rt::Ref<rt::Block>& moveCenter() const { return m_moveCenter; }
    void setMoveCenter(rt::Ref<rt::Block> callback);
    // Told of a tap on an item ("v@?@B": the item, whether it was active before); reaches existing
    // items too.
    const rt::Ref<rt::Block>& tapEnded() const { return m_tapEnded; }
    void setTapEnded(rt::Ref<rt::Block> callback);
    // Told that an item starts or stops moving ("v@?@": the item); reach items made afterwards.
    const rt::Ref<rt::Block>& movingBegan() const { return m_movingBegan; }
    void setMovingBegan(rt::Ref<rt::Block> callback) { m_movingBegan = std::move(callback); }
    const rt::Ref<rt::Block>& movingEnded() const { return m_movingEnded; }
    void setMovingEnded(rt::Ref<rt::Block> callback) { m_movingEnded = std::move(callback); }

    // The remove area: shown while an item is dragged, made once and reused.
    void showMovingRemoveView();
    void dismissMovingRemoveView(bool animated);
    rt::Ref<KWMovingRemoveView> movingRemoveView() const { return m_movingRemoveView.lock(); }
    const rt::Ref<KWMovingRemoveView>& cacheMovingRemoveView();

    // Touches on the layer itself pass through to the layers below.
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;

protected:
    // An item leaving the layer is no longer its selected one.
    void willRemoveSubview(UIView* subview) override;

private:
    void wireTapEnded(KWMovingView& view);
    void wireMoveCenter(KWMovingView& view);

    bool m_hitTestSubView { false };
    double m_screenScale { 1 };
    double m_minScale { 0.3 };
    double m_maxScale { 3.0 };
    rt::Ref<rt::Block> m_moveCenter;
    rt::Ref<rt::Block> m_tapEnded;
    rt::Ref<rt::Block> m_movingBegan;
    rt::Ref<rt::Block> m_movingEnded;
    rt::Weak<KWMovingView> m_selectMovingView;
    rt::Weak<KWMovingRemoveView> m_movingRemoveView;
    rt::Ref<KWMovingRemoveView> m_cacheMovingRemoveView;
};
