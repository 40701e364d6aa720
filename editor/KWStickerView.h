// The item layer of the canvas (text items above the drawing). Until its items arrive it is an
// empty layer: no items (count 0), no edit data, never enabled by a touch; it keeps its scales.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"

class KWStickerView : public UIView {
    RT_CLASS(KWStickerView, UIView)
public:
    KWStickerView();
    explicit KWStickerView(CGRect frame);

    long count() const { return 0; }
    rt::Ref<NSDictionary> data() const { return nullptr; }
    void setData(const rt::Ref<NSDictionary>&) { }
    // The last touch landed in the layer while its selected item was active.
    bool isEnable() const { return false; }

    // The canvas's display scale (its zoom), and the scale limits of new items.
    double screenScale() const { return m_screenScale; }
    void setScreenScale(double scale) { m_screenScale = scale; }
    double minScale() const { return m_minScale; }
    void setMinScale(double scale) { m_minScale = scale; }
    double maxScale() const { return m_maxScale; }
    void setMaxScale(double scale) { m_maxScale = scale; }

    // Asked with a released item's rectangle whether it left the visible area ("B@?{CGRect=dddd}").
    const rt::Ref<rt::Block>& moveCenter() const { return m_moveCenter; }
    void setMoveCenter(rt::Ref<rt::Block> callback) { m_moveCenter = std::move(callback); }
    // Told of a tap on an item ("v@?@B": the item, whether it was active before) and of moves.
    const rt::Ref<rt::Block>& tapEnded() const { return m_tapEnded; }
    void setTapEnded(rt::Ref<rt::Block> callback) { m_tapEnded = std::move(callback); }
    const rt::Ref<rt::Block>& movingBegan() const { return m_movingBegan; }
    void setMovingBegan(rt::Ref<rt::Block> callback) { m_movingBegan = std::move(callback); }
    const rt::Ref<rt::Block>& movingEnded() const { return m_movingEnded; }
    void setMovingEnded(rt::Ref<rt::Block> callback) { m_movingEnded = std::move(callback); }

private:
    double m_screenScale { 1 };
    double m_minScale { 0.3 };
    double m_maxScale { 3.0 };
    rt::Ref<rt::Block> m_moveCenter;
    rt::Ref<rt::Block> m_tapEnded;
    rt::Ref<rt::Block> m_movingBegan;
    rt::Ref<rt::Block> m_movingEnded;
};
