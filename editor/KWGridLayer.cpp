#include "editor/KWGridLayer.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"

#include <utility>

namespace {

constexpr const char* kPathAnimationKey = "kw_gridLayer_contentsRectAnimate";
constexpr double kBracketArm = 15;

// The path animation's delegate. An animation holds its delegate strongly and the layer holds the
// animation until it stops, so the layer as delegate would keep itself alive when it leaves its
// tree mid-animation; this one only forwards the stop to the layer while it lives.
class KWGridLayerPathStop final : public rt::Object {
    RT_CLASS(KWGridLayerPathStop, rt::Object)
public:
    void setLayer(const rt::Ref<KWGridLayer>& layer) { m_layer = layer; }
    void animationDidStop(CAAnimation* animation, bool finished)
    {
        if (auto layer = m_layer.lock())
            layer->animationDidStop(animation, finished);
    }

private:
    rt::Weak<KWGridLayer> m_layer;
};

} // namespace

RT_IMPLEMENT(KWGridLayerPathStop)
{
    cls.method<&KWGridLayerPathStop::animationDidStop>("animationDidStop:finished:");
}

KWGridLayer::KWGridLayer()
{
    setContentsScale(cg::mainScreenScale());
    m_bgColor = UIColor::clearColor();
    m_gridColor = UIColor::blackColor();
    setShadowColor(UIColor::blackColor()->CGColor());
    setShadowRadius(3);
    setShadowOffset({ 0, 0 });
    setShadowOpacity(0.5);
}

void KWGridLayer::setGridRect(CGRect rect, bool animated, Completion completion)
{
    m_gridRect = rect;
    if (completion)
        m_callback = std::move(completion);
    CGPath path = drawGrid();
    if (animated) {
        auto animation = CABasicAnimation::animationWithKeyPath("path");
        animation->setDuration(0.25);
        animation->setFromValue(rt::make<PathValue>(this->path()));
        animation->setToValue(rt::make<PathValue>(path));
        animation->setRemovedOnCompletion(false);
        auto stop = rt::make<KWGridLayerPathStop>();
        stop->setLayer(rt::Ref<KWGridLayer>(this));
        animation->setDelegate(stop);
        setPath(std::move(path));
        addAnimation(animation, NSString::string(kPathAnimationKey));
        return;
    }
    setPath(std::move(path));
    if (auto callback = std::exchange(m_callback, nullptr))
        callback(true);
}

void KWGridLayer::animationDidStop(CAAnimation* animation, bool finished)
{
    auto key = NSString::string(kPathAnimationKey);
    auto current = animationForKey(key);
    if (!animation || current.get() != animation)
        return;
    // Kept alive through the completion, which may drop the last owner of the layer.
    rt::Ref<KWGridLayer> self(this);
    if (auto callback = std::exchange(m_callback, nullptr))
        callback(finished);
    removeAnimationForKey(key);
}

CGPath KWGridLayer::drawGrid()
{
    setFillColor(m_bgColor ? std::optional<CGColor>(m_bgColor->CGColor()) : std::nullopt);
    setStrokeColor(m_gridColor ? std::optional<CGColor>(m_gridColor->CGColor()) : std::nullopt);
    CGRect r = m_gridRect;
    double left = r.origin.x, top = r.origin.y, width = r.size.width, height = r.size.height;
    CGPath path;
    for (int i = 0; i <= 3; ++i) {
        double x = left + i * width / 3;
        path.moveToPoint({ x, top });
        path.addLineToPoint({ x, top + height });
    }
    for (int i = 0; i <= 3; ++i) {
        double y = top + i * height / 3;
        path.moveToPoint({ left, y });
        path.addLineToPoint({ left + width, y });
    }
    // The brackets sit on the rectangle grown by a point, so the thick lines cover the outer grid lines.
    double l = left - 1, t = top - 1, rt = left + width + 1, b = top + height + 1;
    const double a = kBracketArm;
    path.moveToPoint({ l, t + a });
    path.addLineToPoint({ l, t });
    path.addLineToPoint({ l + a, t });
    path.moveToPoint({ rt - a, t });
    path.addLineToPoint({ rt, t });
    path.addLineToPoint({ rt, t + a });
    path.moveToPoint({ rt, b - a });
    path.addLineToPoint({ rt, b });
    path.addLineToPoint({ rt - a, b });
    path.moveToPoint({ l + a, b });
    path.addLineToPoint({ l, b });
    path.addLineToPoint({ l, b - a });
    return path;
}

namespace {
void layerSetGridRect(KWGridLayer* layer, CGRect rect)
{
    layer->setGridRect(rect);
}
void layerSetGridRectAnimated(KWGridLayer* layer, CGRect rect, bool animated)
{
    layer->setGridRect(rect, animated);
}
void layerSetGridRectCompletion(KWGridLayer* layer, CGRect rect, bool animated, rt::Ref<rt::Block> completion)
{
    KWGridLayer::Completion call;
    if (completion)
        call = [completion](bool finished) { completion->call<void>(finished); };
    layer->setGridRect(rect, animated, std::move(call));
}
} // namespace

RT_IMPLEMENT(KWGridLayer::PathValue) { }

RT_IMPLEMENT(KWGridLayer)
{
    cls.property<&KWGridLayer::isCircle, &KWGridLayer::setCircle>(
        "circle", rt::Ownership::Assign, "isCircle");
    cls.property<&KWGridLayer::bgColor, &KWGridLayer::setBgColor>("bgColor", rt::Ownership::Strong);
    cls.property<&KWGridLayer::gridColor, &KWGridLayer::setGridColor>("gridColor", rt::Ownership::Strong);
    cls.property<&KWGridLayer::gridRect, &layerSetGridRect>("gridRect");
    cls.method<&layerSetGridRectAnimated>("setGridRect:animated:");
    cls.method<&layerSetGridRectCompletion>("setGridRect:animated:completion:");
    cls.method<&KWGridLayer::animationDidStop>("animationDidStop:finished:");
}
