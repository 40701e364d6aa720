// A transparent layer of the canvas that turns one-finger touches into brush strokes: the drawing
// layer (pen brushes) and, below it, the splash layer (mosaic, blur and smear). Each stroke is one
// layer of the view's own layer plus the brush's track of it; the view stacks the layers by their
// brush level (a higher level lies lower, equal levels in the order drawn), undoes the newest
// stroke, and hands out and takes back its tracks as edit data.
//
// Layers and tracks are kept in pairs, one pair per stroke, so that undo always removes a stroke's
// layer together with its own track: a stroke whose brush gives no track at its end leaves no
// layer either, and a restored track that gives no layer is not kept. Main thread only.
#pragma once

#include "editor/KWBrush.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"

#include <string_view>

// The key of the edit data's track list.
inline constexpr std::string_view kKWDrawViewDataKey = "KWDrawViewData";

class KWDrawView : public UIView {
    RT_CLASS(KWDrawView, UIView)
public:
    KWDrawView();
    explicit KWDrawView(CGRect frame);

    // The brush of the next stroke; nothing: touches draw nothing. It may change between strokes;
    // layers already drawn keep their look.
    const rt::Ref<KWBrush>& brush() const { return m_brush; }
    void setBrush(rt::Ref<KWBrush> brush) { m_brush = std::move(brush); }

    // Told when a stroke first moves, and when a moved stroke ends or is cancelled ("v@?").
    const rt::Ref<rt::Block>& drawBegan() const { return m_drawBegan; }
    void setDrawBegan(rt::Ref<rt::Block> callback) { m_drawBegan = std::move(callback); }
    const rt::Ref<rt::Block>& drawEnded() const { return m_drawEnded; }
    void setDrawEnded(rt::Ref<rt::Block> callback) { m_drawEnded = std::move(callback); }

    // The strokes' tracks and layers, oldest first (copies; index i of one belongs to index i of
    // the other).
    rt::Ref<NSArray> brushData() const;
    rt::Ref<NSArray> layerArray() const;

    // A stroke is in progress and has moved.
    bool isDrawing() const { return m_isWork; }
    // The strokes held.
    long count() const { return static_cast<long>(m_records->count()); }
    bool canUndo() const { return count() > 0; }
    // Removes the newest stroke (layer and track), wherever its layer lies; nothing without one.
    void undo();

    // {"KWDrawViewData": the tracks, oldest first}; nothing without strokes.
    rt::Ref<NSDictionary> data() const;
    // Adds the strokes of edit data above those present; anything but a list of tracks under
    // "KWDrawViewData" adds nothing.
    void setData(const rt::Ref<NSDictionary>& data);

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;

private:
    void customInit();
    // Puts a stroke layer among the others by level.
    void placeLayer(const rt::Ref<CALayer>& layer);
    void endStroke();
    static void tell(const rt::Ref<rt::Block>& callback);

    bool m_isWork { false };
    bool m_isBegan { false };
    rt::Ref<KWBrush> m_brush;
    rt::Ref<rt::Block> m_drawBegan;
    rt::Ref<rt::Block> m_drawEnded;
    rt::Ref<NSMutableArray> m_records;
    rt::Ref<NSMutableArray> m_layers;
    // The stroke in progress: its layer, until it ends with a track, and the brush that began it
    // (a brush set meanwhile draws the next stroke).
    rt::Ref<CALayer> m_strokeLayer;
    rt::Ref<KWBrush> m_strokeBrush;
};
