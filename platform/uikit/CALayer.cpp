#include "platform/uikit/CALayer.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform t)
{
    CATransform3D m;
    m.m11 = t.a;
    m.m12 = t.b;
    m.m21 = t.c;
    m.m22 = t.d;
    m.m41 = t.tx;
    m.m42 = t.ty;
    return m;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& m)
{
    return CGAffineTransformMake(m.m11, m.m12, m.m21, m.m22, m.m41, m.m42);
}

CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z)
{
    // Only a turn about z shows in a flat picture; about another axis the picture keeps its place.
    double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0) || std::abs(z / length) < 1e-12)
        return CATransform3DIdentity;
    return CATransform3DMakeAffineTransform(CGAffineTransformMakeRotation(z > 0 ? angle : -angle));
}

CATransform3D CATransform3DMakeScale(double sx, double sy, double sz)
{
    CATransform3D m = CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(sx, sy));
    m.m33 = sz;
    return m;
}

CATransform3D CATransform3DMakeTranslation(double tx, double ty, double tz)
{
    CATransform3D m = CATransform3DMakeAffineTransform(CGAffineTransformMakeTranslation(tx, ty));
    m.m43 = tz;
    return m;
}

CALayer::CALayer(UIView* view)
{
    attachToView(view);
}

CALayer::~CALayer()
{
    for (auto& [key, animation] : m_animations)
        animation->stop(false);
}

rt::Ref<UIView> CALayer::view() const
{
    return m_view.lock();
}

rt::Id CALayer::delegate() const
{
    return m_delegate.lock();
}

void CALayer::setDelegate(const rt::Id& delegate)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setDelegate:]");
    m_delegate = delegate;
}

void CALayer::attachToView(UIView* view)
{
    m_view = rt::Ref<UIView>(view);
    m_delegate = rt::Id(view);
    m_isViewLayer = true;
}

CGRect CALayer::bounds() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        return view ? view->bounds() : CGRect {};
    }
    return m_bounds;
}

void CALayer::setBounds(CGRect bounds)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setBounds:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setBounds(bounds);
        return;
    }
    m_bounds = bounds;
}

CGPoint CALayer::position() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        return view ? view->center() : CGPoint {};
    }
    return m_position;
}

void CALayer::setPosition(CGPoint position)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setPosition:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setCenter(position);
        return;
    }
    m_position = position;
}

void CALayer::setAnchorPoint(CGPoint anchorPoint)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setAnchorPoint:]");
    if (std::isfinite(anchorPoint.x) && std::isfinite(anchorPoint.y))
        m_anchorPoint = anchorPoint;
}

CGRect CALayer::frame() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        return view ? view->frame() : CGRect {};
    }
    return CGRectApplyAffineTransform(m_bounds, transformToSuperlayer());
}

void CALayer::setFrame(CGRect frame)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setFrame:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setFrame(frame);
        return;
    }
    frame = CGRectStandardize(frame);
    // The frame is the bounds as the transform shows them. For a transform that keeps the axes
    // (a scale, a mirror, a move) the bounds are solved back from it, so that frame() answers what
    // was set; other transforms leave no one answer, and the frame is taken as the bounds' size.
    const CGAffineTransform& t = m_transform;
    bool keepsAxes = t.b == 0 && t.c == 0 && std::isfinite(t.a) && std::isfinite(t.d) && t.a != 0 && t.d != 0
        && std::isfinite(t.tx) && std::isfinite(t.ty);
    if (!keepsAxes) {
        m_bounds.size = frame.size;
        m_position = { frame.origin.x + m_anchorPoint.x * frame.size.width,
            frame.origin.y + m_anchorPoint.y * frame.size.height };
        return;
    }
    m_bounds.size = { frame.size.width / std::fabs(t.a), frame.size.height / std::fabs(t.d) };
    double anchorX = t.a > 0 ? m_anchorPoint.x : 1 - m_anchorPoint.x;
    double anchorY = t.d > 0 ? m_anchorPoint.y : 1 - m_anchorPoint.y;
    m_position = { frame.origin.x - t.tx + anchorX * frame.size.width,
        frame.origin.y - t.ty + anchorY * frame.size.height };
}

CGAffineTransform CALayer::affineTransform() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        return view ? view->transform() : CGAffineTransform {};
    }
    return m_transform;
}

void CALayer::setAffineTransform(CGAffineTransform transform)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setAffineTransform:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setTransform(transform);
        return;
    }
    m_transform = transform;
}

CGAffineTransform CALayer::transformToSuperlayer() const
{
    CGRect b = bounds();
    CGPoint anchor = m_isViewLayer ? CGPoint { 0.5, 0.5 } : m_anchorPoint;
    CGPoint at = position();
    CGAffineTransform t = CGAffineTransformMakeTranslation(
        -b.origin.x - anchor.x * b.size.width, -b.origin.y - anchor.y * b.size.height);
    t = CGAffineTransformConcat(t, affineTransform());
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(at.x, at.y));
}

bool CALayer::isHidden() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        return view ? view->isHidden() : true;
    }
    return m_hidden;
}

void CALayer::setHidden(bool hidden)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setHidden:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setHidden(hidden);
        return;
    }
    m_hidden = hidden;
}

void CALayer::setOpacity(float opacity)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setOpacity:]");
    m_opacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
}

std::optional<CGColor> CALayer::backgroundColor() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        auto color = view ? view->backgroundColor() : nullptr;
        if (!color)
            return std::nullopt;
        return color->CGColor();
    }
    return m_backgroundColor;
}

void CALayer::setBackgroundColor(std::optional<CGColor> color)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setBackgroundColor:]");
    if (m_isViewLayer) {
        if (auto view = this->view())
            view->setBackgroundColor(color ? UIColor::colorWithCGColor(*color) : nullptr);
        return;
    }
    m_backgroundColor = color;
}

void CALayer::setCornerRadius(double radius)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setCornerRadius:]");
    m_cornerRadius = std::isfinite(radius) && radius > 0 ? radius : 0;
}

void CALayer::setBorderWidth(double width)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setBorderWidth:]");
    m_borderWidth = std::isfinite(width) && width > 0 ? width : 0;
}

void CALayer::setShadowOpacity(float opacity)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setShadowOpacity:]");
    m_shadowOpacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
}

void CALayer::setShadowRadius(double radius)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setShadowRadius:]");
    m_shadowRadius = std::isfinite(radius) && radius > 0 ? radius : 0;
}

void CALayer::setMask(const rt::Ref<CALayer>& mask)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer setMask:]");
    if (mask.get() == this)
        throw rt::Exception(rt::kInvalidArgumentException, "a layer cannot be its own mask");
    if (mask)
        mask->removeFromSuperlayer();
    m_mask = mask;
}

rt::Ref<CALayer> CALayer::superlayer() const
{
    if (m_isViewLayer) {
        auto view = this->view();
        auto superview = view ? view->superview() : nullptr;
        return superview ? superview->layer() : nullptr;
    }
    return m_superlayer.lock();
}

// A free sublayer of a view's layer sits above the subview whose layer was below it when it was
// inserted (or at the bottom); m_sublayers keeps the free sublayers in order, and each remembers
// that subview's layer.
std::vector<rt::Ref<CALayer>> CALayer::sublayers() const
{
    if (!m_isViewLayer)
        return m_sublayers;
    auto view = this->view();
    std::vector<rt::Ref<CALayer>> viewLayers;
    if (view) {
        viewLayers.reserve(view->subviews().size());
        for (auto& subview : view->subviews())
            viewLayers.push_back(subview->layer());
    }
    if (viewLayers.empty())
        return m_sublayers;
    // Each free layer goes into the group of the subview's layer it sits above; those whose
    // subview left, into the bottom group (0). Grouping by a table keeps a merge linear in the
    // layers, however many of each kind there are.
    std::unordered_map<const CALayer*, size_t> groupOf;
    groupOf.reserve(viewLayers.size());
    for (size_t i = 0; i < viewLayers.size(); ++i)
        groupOf.emplace(viewLayers[i].get(), i + 1);
    std::vector<size_t> groups(m_sublayers.size(), 0);
    std::vector<size_t> groupSizes(viewLayers.size() + 1, 0);
    for (size_t k = 0; k < m_sublayers.size(); ++k) {
        if (auto above = m_sublayers[k]->m_superlayerAnchor.lock()) {
            auto found = groupOf.find(above.get());
            if (found != groupOf.end())
                groups[k] = found->second;
        }
        ++groupSizes[groups[k]];
    }
    // Where each group starts in the merged list: a group follows its subview's layer.
    std::vector<size_t> next(viewLayers.size() + 1, 0);
    size_t at = groupSizes[0];
    for (size_t i = 0; i < viewLayers.size(); ++i) {
        next[i + 1] = at + 1;
        at += 1 + groupSizes[i + 1];
    }
    std::vector<rt::Ref<CALayer>> merged(at);
    for (size_t i = 0; i < viewLayers.size(); ++i)
        merged[next[i + 1] - 1] = viewLayers[i];
    for (size_t k = 0; k < m_sublayers.size(); ++k)
        merged[next[groups[k]]++] = m_sublayers[k];
    return merged;
}

std::vector<rt::Ref<CALayer>> CALayer::sublayersInDrawingOrder() const
{
    auto list = sublayers();
    std::stable_sort(list.begin(), list.end(),
        [](const rt::Ref<CALayer>& a, const rt::Ref<CALayer>& b) { return a->zPosition() < b->zPosition(); });
    return list;
}

void CALayer::checkInsertable(const rt::Ref<CALayer>& layer) const
{
    if (!layer)
        throw rt::Exception(rt::kInvalidArgumentException, "cannot add nothing as a sublayer");
    if (layer->m_isViewLayer)
        throw rt::Exception(rt::kInvalidArgumentException, "a view's layer moves with its view");
    for (auto at = rt::Ref<CALayer>(const_cast<CALayer*>(this)); at; at = at->superlayer()) {
        if (at == layer)
            throw rt::Exception(rt::kInvalidArgumentException,
                "a layer cannot be added under itself or one of its sublayers");
    }
}

void CALayer::insertAt(const rt::Ref<CALayer>& layer, size_t index)
{
    checkInsertable(layer);
    rt::Ref<CALayer> keep(layer);
    layer->removeFromSuperlayer();
    if (m_mask == layer)
        m_mask = nullptr;
    auto view = m_isViewLayer ? this->view() : nullptr;
    if (!view || view->subviews().empty()) {
        // Nothing to merge: the list is the free layers alone.
        layer->m_superlayerAnchor = rt::Weak<CALayer>();
        m_sublayers.insert(m_sublayers.begin() + long(std::min(index, m_sublayers.size())), layer);
    } else if (index >= m_sublayers.size() + view->subviews().size()) {
        // On top: above the last subview, after every free layer.
        layer->m_superlayerAnchor = view->subviews().back()->layer();
        m_sublayers.push_back(layer);
    } else {
        auto merged = sublayers();
        index = std::min(index, merged.size());
        // Which subview's layer lies below the new place, and which free layers come before it.
        rt::Ref<CALayer> above;
        std::unordered_set<const CALayer*> before;
        for (size_t i = 0; i < index; ++i) {
            if (merged[i]->m_isViewLayer)
                above = merged[i];
            else
                before.insert(merged[i].get());
        }
        // Keep free layers anchored to the same subview together: insert after those before `index`.
        size_t position = 0;
        for (size_t seen = 0; position < m_sublayers.size() && seen < before.size(); ++position) {
            if (before.count(m_sublayers[position].get()))
                ++seen;
        }
        layer->m_superlayerAnchor = above;
        m_sublayers.insert(m_sublayers.begin() + long(position), layer);
    }
    layer->m_superlayer = rt::Ref<CALayer>(this);
    layer->runActionForKey(kCAOnOrderIn);
}

void CALayer::addSublayer(const rt::Ref<CALayer>& layer)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer addSublayer:]");
    // Past any end: the top, without listing the sublayers to count them.
    insertAt(layer, SIZE_MAX);
}

void CALayer::insertSublayerAtIndex(const rt::Ref<CALayer>& layer, long index)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer insertSublayer:atIndex:]");
    insertAt(layer, index < 0 ? 0 : size_t(index));
}

std::optional<size_t> CALayer::placeOf(const rt::Ref<CALayer>& sibling, const rt::Ref<CALayer>& layer) const
{
    if (!sibling || sibling == layer)
        return std::nullopt;
    auto view = m_isViewLayer ? this->view() : nullptr;
    std::vector<rt::Ref<CALayer>> merged;
    if (view && !view->subviews().empty())
        merged = sublayers();
    const auto& list = merged.empty() ? m_sublayers : merged;
    // Looked for from the top, where layers are most often put.
    auto found = std::find(list.rbegin(), list.rend(), sibling);
    if (found == list.rend())
        return std::nullopt;
    size_t index = size_t(list.rend() - found) - 1;
    // `layer` below the sibling leaves a place free under it.
    bool layerAbove = std::find(list.rbegin(), found, layer) != found;
    bool layerHere = layer && !layerAbove && layer->superlayer().get() == this;
    return layerHere ? index - 1 : index;
}

rt::Ref<CALayer> CALayer::lastSublayer() const
{
    auto view = m_isViewLayer ? this->view() : nullptr;
    if (!view || view->subviews().empty())
        return m_sublayers.empty() ? nullptr : m_sublayers.back();
    // The last free layer above the last subview, else that subview's layer.
    auto top = view->subviews().back()->layer();
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it) {
        if ((*it)->m_superlayerAnchor.lock() == top)
            return *it;
    }
    return top;
}

void CALayer::insertSublayerAbove(const rt::Ref<CALayer>& layer, const rt::Ref<CALayer>& sibling)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer insertSublayer:above:]");
    auto place = placeOf(sibling, layer);
    insertAt(layer, place ? *place + 1 : SIZE_MAX);
}

void CALayer::insertSublayerBelow(const rt::Ref<CALayer>& layer, const rt::Ref<CALayer>& sibling)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer insertSublayer:below:]");
    insertAt(layer, placeOf(sibling, layer).value_or(0));
}

void CALayer::replaceSublayer(const rt::Ref<CALayer>& old, const rt::Ref<CALayer>& replacement)
{
    auto place = old && !old->m_isViewLayer ? placeOf(old, nullptr) : std::nullopt;
    if (!place)
        throw rt::Exception(
            rt::kInvalidArgumentException, "the layer to replace is no free sublayer of the receiver");
    old->removeFromSuperlayer();
    insertAt(replacement, *place);
}

void CALayer::removeFromSuperlayer()
{
    UIMainThreadCheck mainThreadCheck("-[CALayer removeFromSuperlayer]");
    if (m_isViewLayer)
        return;
    auto parent = m_superlayer.lock();
    if (!parent)
        return;
    rt::Ref<CALayer> keep(this);
    std::erase(parent->m_sublayers, keep);
    m_superlayer = rt::Weak<CALayer>();
    m_superlayerAnchor = rt::Weak<CALayer>();
    runActionForKey(kCAOnOrderOut);
}

rt::Id CALayer::actionForKey(std::string_view key) const
{
    static const rt::SEL actionForLayer = rt::sel("actionForLayer:forKey:");
    if (m_isViewLayer)
        return nullptr;
    rt::Id delegate = m_delegate.lock();
    if (!delegate || !rt::respondsTo(delegate, actionForLayer))
        return nullptr;
    auto action = rt::send<rt::Id>(
        delegate, actionForLayer, rt::Ref<CALayer>(const_cast<CALayer*>(this)), nsstr(key));
    if (dynamic_cast<const NSNull*>(action.get()))
        return nullptr;
    return action;
}

void CALayer::runActionForKey(std::string_view key)
{
    static const rt::SEL run = rt::sel("runActionForKey:object:arguments:");
    auto action = actionForKey(key);
    if (action && rt::respondsTo(action, run))
        rt::send<void>(action, run, nsstr(key), rt::Ref<CALayer>(this), rt::Id());
}

void CALayer::addAnimation(const rt::Ref<CAAnimation>& animation, const rt::Ref<NSString>& key)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer addAnimation:forKey:]");
    if (!animation)
        throw rt::Exception(rt::kInvalidArgumentException, "cannot add nothing as an animation");
    std::string name;
    if (key)
        name = key->utf8();
    else if (rt::isKindOf(animation.get(), CATransition::staticClass()))
        name = "transition";
    else
        name = "animation-" + std::to_string(++m_nextAnimationKey);
    auto copy = animation->copy();
    auto found = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const auto& entry) { return entry.first == name; });
    if (found != m_animations.end()) {
        auto replaced = found->second;
        m_animations.erase(found);
        replaced->stop(false);
    }
    m_animations.emplace_back(name, copy);
    copy->start(*this, name);
}

rt::Ref<CAAnimation> CALayer::animationForKey(const rt::Ref<NSString>& key) const
{
    if (!key)
        return nullptr;
    std::string name = key->utf8();
    for (auto& [entryKey, animation] : m_animations) {
        if (entryKey == name)
            return animation;
    }
    return nullptr;
}

rt::Ref<NSArray> CALayer::animationKeys() const
{
    if (m_animations.empty())
        return nullptr;
    std::vector<rt::Id> keys;
    for (auto& entry : m_animations)
        keys.push_back(nsstr(entry.first));
    return rt::make<NSArray>(std::move(keys));
}

void CALayer::removeAnimationForKey(const rt::Ref<NSString>& key)
{
    UIMainThreadCheck mainThreadCheck("-[CALayer removeAnimationForKey:]");
    if (!key)
        return;
    std::string name = key->utf8();
    auto found = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const auto& entry) { return entry.first == name; });
    if (found == m_animations.end())
        return;
    auto animation = found->second;
    m_animations.erase(found);
    animation->stop(false);
}

void CALayer::animationFinished(const std::string& key, const CAAnimation* animation)
{
    if (!animation->isRemovedOnCompletion())
        return;
    auto found = std::find_if(m_animations.begin(), m_animations.end(),
        [&](const auto& entry) { return entry.first == key && entry.second.get() == animation; });
    if (found != m_animations.end())
        m_animations.erase(found);
}

void CALayer::removeAllAnimations()
{
    UIMainThreadCheck mainThreadCheck("-[CALayer removeAllAnimations]");
    auto animations = std::move(m_animations);
    m_animations.clear();
    for (auto& [key, animation] : animations)
        animation->stop(false);
    if (auto view = this->view())
        UIViewAnimationRecorder::removeAnimations(*view);
}

void CALayer::renderInContext(CGContext& context)
{
    UIViewRenderer::drawLayerTree(*this, context);
}

void CALayer::drawInContext(CGContext& context)
{
    drawThroughDelegate(context, bounds());
}

void CALayer::drawThroughDelegate(CGContext& context, CGRect rect)
{
    static const rt::SEL drawLayer = rt::sel("drawLayer:inContext:");
    rt::Id delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (rt::Ref<UIView> owner = m_isViewLayer ? view() : nullptr; owner && delegate == rt::Id(owner)) {
        owner->drawContent(rect);
        return;
    }
    if (rt::respondsTo(delegate, drawLayer))
        rt::send<void>(delegate, drawLayer, rt::Ref<CALayer>(this), rt::Ref<CGContext>(&context));
}

namespace {

rt::Ref<CALayer> makeLayer(rt::Class*)
{
    return CALayer::layer();
}

} // namespace

namespace {

// A layer transform taken apart as scale, rotation and translation (no skew: layers here are only
// ever scaled and turned). A mirrored transform keeps its flip in the y scale.
struct CALayerTransformParts final {
    double scaleX { 1 };
    double scaleY { 1 };
    double angle { 0 };
    double tx { 0 };
    double ty { 0 };

    static CALayerTransformParts of(const CGAffineTransform& t)
    {
        CALayerTransformParts parts;
        parts.scaleX = std::hypot(t.a, t.b);
        parts.scaleY = std::hypot(t.c, t.d);
        if (t.a * t.d - t.b * t.c < 0)
            parts.scaleY = -parts.scaleY;
        parts.angle = parts.scaleX != 0 ? std::atan2(t.b, t.a) : 0;
        parts.tx = t.tx;
        parts.ty = t.ty;
        return parts;
    }
    CGAffineTransform transform() const
    {
        double c = std::cos(angle), s = std::sin(angle);
        return CGAffineTransform { scaleX * c, scaleX * s, -scaleY * s, scaleY * c, tx, ty };
    }
};

enum class CALayerTransformKey { None, Scale, ScaleX, ScaleY, Rotation };

CALayerTransformKey caLayerTransformKeyOf(std::string_view keyPath)
{
    if (keyPath == "transform.scale")
        return CALayerTransformKey::Scale;
    if (keyPath == "transform.scale.x")
        return CALayerTransformKey::ScaleX;
    if (keyPath == "transform.scale.y")
        return CALayerTransformKey::ScaleY;
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z")
        return CALayerTransformKey::Rotation;
    return CALayerTransformKey::None;
}

} // namespace

rt::Id CALayer::valueForKeyPath(std::string_view keyPath) const
{
    auto key = caLayerTransformKeyOf(keyPath);
    if (key == CALayerTransformKey::None)
        return ::valueForKeyPath(this, keyPath);
    auto parts = CALayerTransformParts::of(affineTransform());
    switch (key) {
    case CALayerTransformKey::Scale:
    case CALayerTransformKey::ScaleX:
        return NSNumber::numberWithDouble(parts.scaleX);
    case CALayerTransformKey::ScaleY:
        return NSNumber::numberWithDouble(parts.scaleY);
    default:
        return NSNumber::numberWithDouble(parts.angle);
    }
}

void CALayer::setValueForKeyPath(rt::Id value, std::string_view keyPath)
{
    auto key = caLayerTransformKeyOf(keyPath);
    if (key == CALayerTransformKey::None) {
        ::setValueForKeyPath(this, std::move(value), keyPath);
        return;
    }
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number || !std::isfinite(number->doubleValue()))
        return;
    double v = number->doubleValue();
    auto parts = CALayerTransformParts::of(affineTransform());
    switch (key) {
    case CALayerTransformKey::Scale:
        parts.scaleX = v;
        parts.scaleY = parts.scaleY < 0 ? -v : v;
        break;
    case CALayerTransformKey::ScaleX:
        parts.scaleX = v;
        break;
    case CALayerTransformKey::ScaleY:
        parts.scaleY = v;
        break;
    default:
        parts.angle = v;
        break;
    }
    setAffineTransform(parts.transform());
}

namespace {
rt::Id layerValueForKeyPath(CALayer* self, NSString* keyPath)
{
    return keyPath ? self->valueForKeyPath(keyPath->utf8()) : nullptr;
}
void layerSetValueForKeyPath(CALayer* self, rt::Object* value, NSString* keyPath)
{
    if (keyPath)
        self->setValueForKeyPath(rt::Id(value), keyPath->utf8());
}
} // namespace

RT_IMPLEMENT(CALayer)
{
    cls.classMethod<&makeLayer>("layer");
    cls.property<&CALayer::cornerRadius, &CALayer::setCornerRadius>("cornerRadius");
    cls.property<&CALayer::borderWidth, &CALayer::setBorderWidth>("borderWidth");
    cls.property<&CALayer::masksToBounds, &CALayer::setMasksToBounds>("masksToBounds");
    cls.property<&CALayer::opacity, &CALayer::setOpacity>("opacity");
    cls.property<&CALayer::contents, &CALayer::setContents>("contents", rt::Ownership::Strong);
    cls.property<&CALayer::delegate, &CALayer::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&CALayer::bounds, &CALayer::setBounds>("bounds");
    cls.property<&CALayer::position, &CALayer::setPosition>("position");
    cls.property<&CALayer::anchorPoint, &CALayer::setAnchorPoint>("anchorPoint");
    cls.property<&CALayer::frame, &CALayer::setFrame>("frame");
    cls.property<&CALayer::zPosition, &CALayer::setZPosition>("zPosition");
    cls.property<&CALayer::isHidden, &CALayer::setHidden>("hidden", rt::Ownership::Assign, "isHidden");
    cls.property<&CALayer::affineTransform, &CALayer::setAffineTransform>("affineTransform");
    cls.property<&CALayer::shadowOpacity, &CALayer::setShadowOpacity>("shadowOpacity");
    cls.property<&CALayer::shadowOffset, &CALayer::setShadowOffset>("shadowOffset");
    cls.property<&CALayer::shadowRadius, &CALayer::setShadowRadius>("shadowRadius");
    cls.property<&CALayer::mask, &CALayer::setMask>("mask", rt::Ownership::Strong);
    cls.property<&CALayer::superlayer>("superlayer", rt::Ownership::Weak);
    cls.method<&CALayer::addSublayer>("addSublayer:");
    cls.method<&CALayer::insertSublayerAtIndex>("insertSublayer:atIndex:");
    cls.method<&CALayer::insertSublayerAbove>("insertSublayer:above:");
    cls.method<&CALayer::insertSublayerBelow>("insertSublayer:below:");
    cls.method<&CALayer::replaceSublayer>("replaceSublayer:with:");
    cls.method<&CALayer::removeFromSuperlayer>("removeFromSuperlayer");
    cls.method<&CALayer::setNeedsDisplay>("setNeedsDisplay");
    cls.method<&CALayer::addAnimation>("addAnimation:forKey:");
    cls.method<&CALayer::animationForKey>("animationForKey:");
    cls.method<&CALayer::animationKeys>("animationKeys");
    cls.method<&CALayer::removeAnimationForKey>("removeAnimationForKey:");
    cls.method<&CALayer::removeAllAnimations>("removeAllAnimations");
    cls.method<&layerValueForKeyPath>("valueForKeyPath:");
    cls.method<&layerSetValueForKeyPath>("setValue:forKeyPath:");
}
