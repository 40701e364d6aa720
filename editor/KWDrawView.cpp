#include "editor/KWDrawView.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UITouch.h"

#include <utility>
#include <vector>

KWDrawView::KWDrawView()
{
    customInit();
}

KWDrawView::KWDrawView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

void KWDrawView::customInit()
{
    m_records = NSMutableArray::array();
    m_layers = NSMutableArray::array();
    setBackgroundColor(UIColor::clearColor());
    setClipsToBounds(true);
    // A finger drawing here keeps every other view from taking touches meanwhile.
    setExclusiveTouch(true);
}

rt::Ref<NSArray> KWDrawView::brushData() const
{
    return m_records->copy();
}

rt::Ref<NSArray> KWDrawView::layerArray() const
{
    return m_layers->copy();
}

void KWDrawView::tell(const rt::Ref<rt::Block>& callback)
{
    // Held for the call: the callback may replace itself.
    if (rt::Ref<rt::Block> held = callback)
        held->call<void>();
}

void KWDrawView::placeLayer(const rt::Ref<CALayer>& layer)
{
    long level = CALayerKWBrush::kw_level(*layer);
    auto own = this->layer();
    // Most tracks go on top: that takes a look at the top alone, so that replaying many tracks
    // does not list every layer placed before each.
    if (auto top = own->lastSublayer(); top && CALayerKWBrush::kw_level(*top) >= level) {
        own->addSublayer(layer);
        return;
    }
    std::vector<rt::Ref<CALayer>> present = own->sublayers();
    for (auto it = present.rbegin(); it != present.rend(); ++it) {
        if (CALayerKWBrush::kw_level(**it) >= level) {
            own->insertSublayerAbove(layer, *it);
            return;
        }
    }
    own->insertSublayerAtIndex(layer, 0);
}

void KWDrawView::undo()
{
    if (m_layers->count() == 0)
        return;
    auto layer = rt::dynamicCast<CALayer>(m_layers->objectAtIndex(m_layers->count() - 1));
    if (layer)
        layer->removeFromSuperlayer();
    m_layers->removeLastObject();
    m_records->removeLastObject();
}

rt::Ref<NSDictionary> KWDrawView::data() const
{
    if (m_records->count() == 0)
        return nullptr;
    auto data = NSMutableDictionary::dictionary();
    data->setObject(m_records->copy(), kKWDrawViewDataKey);
    return data->copy();
}

void KWDrawView::setData(const rt::Ref<NSDictionary>& data)
{
    auto records = data ? rt::dynamicCast<NSArray>(data->objectForKey(kKWDrawViewDataKey)) : nullptr;
    if (!records)
        return;
    for (const auto& item : records->items()) {
        auto record = rt::dynamicCast<NSDictionary>(item);
        rt::Ref<CALayer> layer = record ? KWBrush::drawLayerWithTrackDict(record) : nullptr;
        // A track that draws nothing would be an undo step that removes nothing.
        if (!layer)
            continue;
        placeLayer(layer);
        m_layers->addObject(layer);
        m_records->addObject(record);
    }
}

void KWDrawView::touchesBegan(const UITouchList& touches, UIEvent* event)
{
    if (event && event->touches().size() == 1 && m_brush && !touches.empty()) {
        // A stroke left open by a lost end (the view removed mid-stroke) ends first as if its
        // finger had lifted: a moved one keeps its track and tells drawEnded, pairing the
        // drawBegan it already told; one that never moved leaves nothing, as a tap does.
        if (m_isWork || m_isBegan || m_strokeLayer)
            endStroke();
        m_strokeBrush = m_brush;
        m_isWork = false;
        m_isBegan = true;
        CGPoint point = touches.front()->locationInView(this);
        if (auto layer = m_brush->createDrawLayerWithPoint(point)) {
            placeLayer(layer);
            m_strokeLayer = layer;
        } else {
            m_isBegan = false;
            m_strokeBrush = nullptr;
        }
    }
    UIView::touchesBegan(touches, event);
}

void KWDrawView::touchesMoved(const UITouchList& touches, UIEvent* event)
{
    if ((m_isBegan || m_isWork) && m_strokeBrush && !touches.empty()) {
        CGPoint point = touches.front()->locationInView(this);
        CGPoint current = m_strokeBrush->currentPoint();
        if (point.x != current.x || point.y != current.y) {
            if (m_isBegan)
                tell(m_drawBegan);
            m_isBegan = false;
            m_isWork = true;
            m_strokeBrush->addPoint(point);
        }
    }
    UIView::touchesMoved(touches, event);
}

void KWDrawView::endStroke()
{
    rt::Ref<CALayer> layer = std::exchange(m_strokeLayer, nullptr);
    rt::Ref<KWBrush> brush = std::exchange(m_strokeBrush, nullptr);
    if (m_isWork) {
        rt::Ref<NSMutableDictionary> track = brush ? brush->allTracks() : nullptr;
        if (track && layer) {
            m_layers->addObject(layer);
            m_records->addObject(track);
        } else if (layer) {
            // Without a track the stroke could not come back from the edit data, nor be undone on
            // its own: it leaves no mark, as a tap does.
            layer->removeFromSuperlayer();
        }
        m_isWork = false;
        m_isBegan = false;
        tell(m_drawEnded);
        return;
    }
    if (m_isBegan && layer)
        layer->removeFromSuperlayer();
    m_isWork = false;
    m_isBegan = false;
}

void KWDrawView::touchesEnded(const UITouchList& touches, UIEvent* event)
{
    endStroke();
    UIView::touchesEnded(touches, event);
}

void KWDrawView::touchesCancelled(const UITouchList& touches, UIEvent* event)
{
    endStroke();
    UIView::touchesCancelled(touches, event);
}

RT_IMPLEMENT(KWDrawView)
{
    cls.property<&KWDrawView::brush, &KWDrawView::setBrush>("brush", rt::Ownership::Strong);
    cls.property<&KWDrawView::drawBegan, &KWDrawView::setDrawBegan>("drawBegan", rt::Ownership::Copy);
    cls.property<&KWDrawView::drawEnded, &KWDrawView::setDrawEnded>("drawEnded", rt::Ownership::Copy);
    cls.method<&KWDrawView::brushData>("brushData");
    cls.method<&KWDrawView::layerArray>("layerArray");
    cls.method<&KWDrawView::isDrawing>("isDrawing");
    cls.method<&KWDrawView::count>("count");
    cls.method<&KWDrawView::canUndo>("canUndo");
    cls.method<&KWDrawView::undo>("undo");
    cls.property<&KWDrawView::data, &KWDrawView::setData>("data", rt::Ownership::Strong);
}
