// The drawing layer of the canvas (freehand strokes) and, with another brush, the mosaic, blur and
// smear layer. Until its brushes and strokes arrive it is an empty layer: it holds no stroke
// (count 0), has no edit data and nothing to undo, and is never drawing.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UIView.h"

class KWDrawView : public UIView {
    RT_CLASS(KWDrawView, UIView)
public:
    KWDrawView();
    explicit KWDrawView(CGRect frame);

    // The strokes held.
    long count() const { return 0; }
    // The strokes as edit data; nothing without strokes.
    rt::Ref<NSDictionary> data() const { return nullptr; }
    // Strokes from edit data; an empty layer keeps none.
    void setData(const rt::Ref<NSDictionary>&) { }
    bool isDrawing() const { return false; }
    bool canUndo() const { return false; }
    void undo() { }

    // Told when a stroke begins and ends ("v@?"); nothing when unset.
    const rt::Ref<rt::Block>& drawBegan() const { return m_drawBegan; }
    void setDrawBegan(rt::Ref<rt::Block> callback) { m_drawBegan = std::move(callback); }
    const rt::Ref<rt::Block>& drawEnded() const { return m_drawEnded; }
    void setDrawEnded(rt::Ref<rt::Block> callback) { m_drawEnded = std::move(callback); }

private:
    rt::Ref<rt::Block> m_drawBegan;
    rt::Ref<rt::Block> m_drawEnded;
};
