#include "platform/kivbase/PGNativeView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5RichTextReader.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// A style's value.
rt::Id nviewValueIn(const NSDictionary* styles, std::string_view key)
{
    return styles ? styles->objectForKey(key) : nullptr;
}

rt::Ref<NSString> nviewTextIn(const NSDictionary* styles, std::string_view key)
{
    return PGPluginParamHelper::getStringValue(nviewValueIn(styles, key).get());
}

// A length style (a number, "12px", "50%" of `reference`), or the fallback when missing or bad.
double nviewLengthIn(const NSDictionary* styles, std::string_view key, double reference, double fallback)
{
    if (!styles)
        return fallback;
    double measured = PT_Parse_GetMeasurement(nviewValueIn(styles, key).get(), reference);
    return measured >= 0 && measured <= 10000 ? measured : fallback;
}

// A colour value (a CSS text, or what colorWithCSS takes). Draw lists repeat a few colours
// thousands of times: the texts read last are remembered with their colour (colours are
// immutable; a text that is no colour is remembered as nothing).
rt::Ref<UIColor> nviewColor(const rt::Object* value)
{
    auto* text = dynamic_cast<const NSString*>(value);
    if (!text)
        return nullptr; // colours are written as texts
    static std::mutex lock;
    static auto* colors = new std::map<std::u16string, rt::Ref<UIColor>, std::less<>>;
    std::lock_guard guard(lock);
    if (auto found = colors->find(text->utf16()); found != colors->end())
        return found->second;
    // A page that writes endless colours starts the memory over rather than growing it.
    if (colors->size() >= 64)
        colors->clear();
    auto color = colorWithCSS(value);
    colors->emplace(text->utf16(), color);
    return color;
}

rt::Ref<UIColor> nviewColorIn(const NSDictionary* styles, std::string_view key)
{
    return styles ? nviewColor(nviewValueIn(styles, key).get()) : nullptr;
}

bool nviewIsText(const rt::Object* value, std::u16string_view text)
{
    auto* given = dynamic_cast<const NSString*>(value);
    return given && given->utf16() == text;
}

// The font the text styles ask for: "family" (a family the font library holds, the system font
// otherwise), "size", "weight" ("bold" or a number of 600 and more), "style" ("italic").
rt::Ref<UIFont> nviewFontFor(const NSDictionary* styles)
{
    double size = nviewLengthIn(styles, "size", 0, 16);
    if (size <= 0)
        size = 16;
    auto weight = nviewValueIn(styles, "weight");
    bool bold = false;
    if (auto* weightText = dynamic_cast<const NSString*>(weight.get()))
        bold = weightText->utf16() == u"bold" || std::atoi(weightText->utf8().c_str()) >= 600;
    else
        bold = PGPluginParamHelper::getIntValue(weight.get(), 0) >= 600;
    bool italic = nviewIsText(nviewValueIn(styles, "style").get(), u"italic");
    std::string family = cg::kSystemFontFamily;
    if (auto given = nviewTextIn(styles, g_qnd_string_family)) {
        if (cg::FontLibrary::shared().findFace(given->utf8()))
            family = given->utf8();
    }
    // Fonts are few and their metrics costly to read: one object per face and size.
    static std::mutex lock;
    static auto* fonts = new std::map<std::tuple<std::string, bool, bool, double>, rt::Ref<UIFont>>;
    std::lock_guard guard(lock);
    // A page that asks for endless sizes starts the cache over rather than growing it.
    if (fonts->size() > 256)
        fonts->clear();
    auto& font = (*fonts)[{ family, bold, italic, size }];
    if (!font) {
        font = rt::make<UIFont>(cg::FontFace { family, bold ? 700 : 400,
                                    italic ? cg::FontSlant::Italic : cg::FontSlant::Upright },
            size, std::string());
    }
    return font;
}

} // namespace

PGNativeView::PGNativeView()
{
    setBackgroundColor(UIColor::clearColor());
}

PGNativeView::Item PGNativeView::makeItem(Kind kind, const NSString* drawID, rt::Object* position)
{
    Item item;
    item.kind = kind;
    item.drawID = drawID ? drawID->utf8() : std::string();
    item.position = rt::Id(position);
    return item;
}

void PGNativeView::put(Item item)
{
    prepare(item);
    if (!item.drawID.empty()) {
        auto found = std::find_if(
            m_items.begin(), m_items.end(), [&](const Item& it) { return it.drawID == item.drawID; });
        if (found != m_items.end()) {
            if (found->control && found->control != item.control)
                found->control->removeFromSuperview();
            *found = std::move(item);
            setNeedsLayout();
            return;
        }
    }
    m_items.push_back(std::move(item));
    setNeedsLayout();
}

void PGNativeView::drawRectFillColor(rt::Object* position, rt::Object* fill, NSString* drawID)
{
    auto item = makeItem(Kind::Rect, drawID, position);
    item.styles = rt::Id(fill);
    put(std::move(item));
}

void PGNativeView::drawText(
    NSString* text, bool richText, NSDictionary* rect, NSDictionary* styles, NSString* drawID)
{
    auto item = makeItem(Kind::Text, drawID, rect);
    item.styles = rt::Id(styles);
    item.text = text ? rt::Ref<NSString>(text) : nsstr("");
    if (richText) {
        // The reader's defaults are a toast's (white, 15); a drawing view's text is black at 16.
        auto defaults = NSMutableDictionary::dictionary();
        defaults->setObject(nsstr("#000000"), "color");
        defaults->setObject(NSNumber::numberWithDouble(nviewLengthIn(styles, "size", 0, 16)), "fontSize");
        if (auto family = nviewTextIn(styles, g_qnd_string_family))
            defaults->setObject(family, "family");
        if (auto color = nviewTextIn(styles, "color"))
            defaults->setObject(color, "color");
        if (auto align = nviewTextIn(styles, "align"))
            defaults->setObject(align, "align");
        item.rich = H5RichTextReader::attributedString(item.text.get(), defaults.get());
    }
    put(std::move(item));
}

void PGNativeView::drawImage(rt::Object* source, rt::Object* clip, rt::Object* rect, NSString* drawID)
{
    auto item = makeItem(Kind::Image, drawID, rect);
    if (auto* image = dynamic_cast<UIImage*>(source))
        item.image = rt::Ref<UIImage>(image);
    else if (auto* path = dynamic_cast<NSString*>(source))
        item.image = UIImage::imageWithContentsOfFile(path->utf8());
    item.clip = rt::Id(clip);
    put(std::move(item));
}

void PGNativeView::newInputControl(rt::Object* position, NSDictionary* style, NSString* controlID)
{
    auto item = makeItem(Kind::Input, controlID, position);
    item.styles = rt::Id(style);
    item.control = rt::make<PGNVInputControl>()->initWithStyle(style);
    addSubview(item.control);
    put(std::move(item));
}

void PGNativeView::clearRect(rt::Object* position, NSString* drawID)
{
    if (drawID && drawID->length() > 0) {
        auto id = drawID->utf8();
        auto found
            = std::find_if(m_items.begin(), m_items.end(), [&](const Item& it) { return it.drawID == id; });
        if (found != m_items.end()) {
            if (found->control)
                found->control->removeFromSuperview();
            m_items.erase(found);
        }
        return;
    }
    put(makeItem(Kind::Eraser, nullptr, position));
}

void PGNativeView::detach(std::vector<Item>& items)
{
    for (auto& item : items) {
        if (item.control)
            item.control->removeFromSuperview();
    }
}

void PGNativeView::resetDraw()
{
    detach(m_items);
    m_saved = std::move(m_items);
    m_items.clear();
}

void PGNativeView::restore()
{
    if (m_saved.empty())
        return;
    detach(m_items);
    m_items = std::move(m_saved);
    m_saved.clear();
    for (auto& item : m_items) {
        if (item.control)
            addSubview(item.control);
    }
    setNeedsLayout();
}

rt::Id PGNativeView::getDrawByID(NSString* drawID) const
{
    if (!drawID)
        return nullptr;
    auto id = drawID->utf8();
    for (auto& item : m_items) {
        if (item.drawID != id)
            continue;
        if (item.control)
            return item.control;
        static constexpr const char* kTags[] = { "rect", "font", "img", "input", "clear" };
        const char* tag
            = item.kind == Kind::Text && item.rich ? "richtext" : kTags[static_cast<int>(item.kind)];
        return NSDictionary::dictionary({ { nsstr("tag"), nsstr(tag) }, { nsstr("id"), nsstr(id) } });
    }
    return nullptr;
}

std::vector<std::string> PGNativeView::drawIDs() const
{
    std::vector<std::string> ids;
    for (auto& item : m_items)
        ids.push_back(item.drawID);
    return ids;
}

void PGNativeView::addEvent(NSString* name, NSString* callbackId, NSString* pageID)
{
    if (!name || !callbackId)
        return;
    m_listeners.push_back({ name->utf8(), rt::Ref<NSString>(callbackId), rt::Ref<NSString>(pageID) });
}

void PGNativeView::setEvent(NSString* name, NSString* callbackId, NSString* pageID)
{
    if (!name)
        return;
    auto event = name->utf8();
    std::erase_if(m_listeners, [&](const Listener& listener) { return listener.name == event; });
    addEvent(name, callbackId, pageID);
}

void PGNativeView::setTouchEventRect(rt::Object* rect)
{
    m_touchRect = dynamic_cast<NSDictionary*>(rect) ? rt::Id(rect) : nullptr;
}

void PGNativeView::updateFromHtml(rt::Object* value)
{
    auto* dict = dynamic_cast<NSDictionary*>(value);
    if (!dict)
        return;
    double parts[4];
    const char* keys[] = { "left", "top", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        auto* number = dynamic_cast<NSNumber*>(dict->objectForKey(keys[i]).get());
        if (!number || !std::isfinite(number->doubleValue()))
            return;
        parts[i] = std::clamp(number->doubleValue(), -1e6, 1e6);
    }
    setFrame(CGRect { { parts[0], parts[1] }, { std::max(0.0, parts[2]), std::max(0.0, parts[3]) } });
}

void PGNativeView::animationWithOptins(NSDictionary* options, std::function<void()> complete)
{
    auto type = options ? PGPluginParamHelper::getStringValueInDict(options, g_qnd_string_type) : nullptr;
    double duration
        = options ? PGPluginParamHelper::getFloatValueInDict(options, g_qnd_string_duration, 300) : 300;
    duration = std::isfinite(duration) ? std::clamp(duration, 0.0, 60000.0) / 1000 : 0.3;
    auto kind = type ? type->utf8() : std::string();
    CGRect end = frame();
    CGRect start = end;
    double fromAlpha = alpha(), toAlpha = alpha();
    double width = end.size.width, height = end.size.height;
    bool known = true;
    if (kind == "fade-in")
        fromAlpha = 0, toAlpha = 1;
    else if (kind == "fade-out")
        toAlpha = 0;
    else if (kind == "slide-in-right" || kind == "pop-in")
        start.origin.x += width;
    else if (kind == "slide-in-left")
        start.origin.x -= width;
    else if (kind == "slide-in-top")
        start.origin.y -= height;
    else if (kind == "slide-in-bottom")
        start.origin.y += height;
    else if (kind == "slide-out-right" || kind == "pop-out")
        end.origin.x += width;
    else if (kind == "slide-out-left")
        end.origin.x -= width;
    else if (kind == "slide-out-top")
        end.origin.y -= height;
    else if (kind == "slide-out-bottom")
        end.origin.y += height;
    else
        known = false;
    if (!known) {
        if (complete)
            complete();
        return;
    }
    CGRect home = frame();
    bool leaves = kind.find("-out") != std::string::npos;
    setFrame(start);
    setAlpha(fromAlpha);
    rt::Ref<PGNativeView> self(this);
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionCurveEaseOut,
        [&] {
            setFrame(end);
            setAlpha(toAlpha);
        },
        [self, home, leaves, complete = std::move(complete)](bool) {
            // A view that went out ends hidden at home, so showing it again puts it back.
            if (leaves) {
                self->setHidden(true);
                self->setFrame(home);
                self->setAlpha(1);
            }
            if (complete)
                complete();
        });
}

bool PGNativeView::pointInside(CGPoint point, const rt::Id& event) const
{
    if (!m_intercept)
        return false;
    if (m_touchRect) {
        auto area = PGPluginParamHelper::getValueFromJSRect(m_touchRect.get(), bounds().size);
        if (!area || !CGRectContainsPoint(*area, point))
            return false;
    }
    return QNDNView::pointInside(point, event);
}

void PGNativeView::fire(const char* name, CGPoint point)
{
    auto target = context();
    if (!target)
        return;
    auto inWindow = convertPointToView(point, nullptr);
    auto number = [](double value) { return rt::Id(NSNumber::numberWithDouble(value)); };
    auto json = NSDictionary::dictionary({ { nsstr("type"), nsstr(name) },
        { nsstr("clientX"), number(point.x) }, { nsstr("clientY"), number(point.y) },
        { nsstr("pageX"), number(inWindow.x) }, { nsstr("pageY"), number(inWindow.y) },
        { nsstr("screenX"), number(inWindow.x) }, { nsstr("screenY"), number(inWindow.y) } });
    // Listeners may change while being answered.
    auto listeners = m_listeners;
    for (auto& listener : listeners) {
        if (listener.name != name)
            continue;
        rt::send<void>(target, rt::sel("toSucessCallback:inWebview:withJSON:keepCallback:"),
            listener.callbackId, listener.pageID, json, true);
    }
}

void PGNativeView::touchesBegan(const UITouchList& touches, UIEvent*)
{
    if (touches.empty())
        return;
    m_touchStart = touches.front()->locationInView(this);
    fire("touchstart", m_touchStart);
}

void PGNativeView::touchesMoved(const UITouchList& touches, UIEvent*)
{
    if (!touches.empty())
        fire("touchmove", touches.front()->locationInView(this));
}

void PGNativeView::touchesEnded(const UITouchList& touches, UIEvent*)
{
    if (touches.empty())
        return;
    auto point = touches.front()->locationInView(this);
    fire("touchend", point);
    // A tap: the finger lifted near where it came down, inside the view.
    if (std::hypot(point.x - m_touchStart.x, point.y - m_touchStart.y) <= 10
        && CGRectContainsPoint(bounds(), point))
        fire("click", point);
}

std::optional<CGRect> PGNativeView::resolve(const rt::Id& position, CGRect bounds) const
{
    if (!dynamic_cast<NSDictionary*>(position.get()))
        return bounds;
    return PGPluginParamHelper::getValueFromJSRect(position.get(), bounds.size);
}

void PGNativeView::layoutSubviews()
{
    QNDNView::layoutSubviews();
    auto area = bounds();
    for (auto& item : m_items) {
        if (!item.control)
            continue;
        auto rect = resolve(item.position, area);
        item.control->setHidden(!rect);
        if (rect)
            item.control->setFrame(*rect);
    }
}

void PGNativeView::drawContent(CGRect bounds)
{
    if (auto* context = UIGraphicsGetCurrentContext())
        paintElements(*context, bounds);
}

void PGNativeView::prepare(Item& item) const
{
    const rt::Object* styles = item.styles.get();
    auto* dict = dynamic_cast<const NSDictionary*>(styles);
    switch (item.kind) {
    case Kind::Rect:
        // A colour text fills; fill styles: "color", "radius", "borderColor", "borderWidth".
        item.fill = dict ? nviewColorIn(dict, "color") : nviewColor(styles);
        item.radius = nviewLengthIn(dict, "radius", 0, 0);
        item.borderWidth = nviewLengthIn(dict, "borderWidth", 0, 0);
        item.borderColor = nviewColorIn(dict, "borderColor");
        break;
    case Kind::Text: {
        // Text styles: font keys (see fontFor), "color" (black), "align" ("left", "center",
        // "right"), "verticalAlign" ("top", "middle", "bottom"), "whiteSpace" ("normal" wraps;
        // "nowrap" keeps one line), "overflow" ("ellipsis" cuts a long line with an ellipsis).
        auto align = nviewTextIn(dict, "align");
        item.textStyle.alignment = align && align->utf16() == u"center" ? NSTextAlignmentCenter
            : align && align->utf16() == u"right"                       ? NSTextAlignmentRight
                                                                        : NSTextAlignmentLeft;
        if (!item.rich) {
            item.textStyle.font = nviewFontFor(dict);
            auto color = nviewColorIn(dict, "color");
            item.textStyle.color = color ? color->CGColor() : UIColor::blackColor()->CGColor();
            bool nowrap = nviewIsText(nviewValueIn(dict, "whiteSpace").get(), u"nowrap");
            bool ellipsis = nviewIsText(nviewValueIn(dict, "overflow").get(), u"ellipsis");
            if (nowrap)
                item.textStyle.lineBreakMode = ellipsis ? NSLineBreakByTruncatingTail : NSLineBreakByClipping;
            else if (ellipsis)
                item.textStyle.lineBreakMode = NSLineBreakByTruncatingTail;
        }
        auto vertical = nviewTextIn(dict, "verticalAlign");
        item.verticalAlign = vertical && vertical->utf16() == u"middle" ? VerticalAlign::Middle
            : vertical && vertical->utf16() == u"bottom"                ? VerticalAlign::Bottom
                                                                        : VerticalAlign::Top;
        break;
    }
    case Kind::Image:
        // The sprite is a script rectangle of the image in its points; a sprite that is no
        // rectangle or parses badly draws the whole image, one that leaves no pixel draws nothing.
        if (item.image && dynamic_cast<NSDictionary*>(item.clip.get())) {
            if (auto sprite = PGPluginParamHelper::getValueFromJSRect(item.clip.get(), item.image->size())) {
                double scale = item.image->scale();
                auto upright = item.image->uprightImage();
                item.image = upright ? upright->imageCroppedToBitmapRect(
                                 CGRect { { sprite->origin.x * scale, sprite->origin.y * scale },
                                     { sprite->size.width * scale, sprite->size.height * scale } })
                                     : nullptr;
            }
        }
        break;
    case Kind::Input:
    case Kind::Eraser:
        break;
    }
}

std::optional<CGRect> PGNativeView::resolve(const Item& item, CGRect bounds) const
{
    if (item.resolvedFor != bounds.size) {
        item.resolved = resolve(item.position, CGRect { {}, bounds.size });
        item.resolvedFor = bounds.size;
    }
    if (!item.resolved)
        return std::nullopt;
    return CGRect { { item.resolved->origin.x + bounds.origin.x, item.resolved->origin.y + bounds.origin.y },
        item.resolved->size };
}

void PGNativeView::paintElements(CGContext& context, CGRect bounds) const
{
    bool erases
        = std::any_of(m_items.begin(), m_items.end(), [](const Item& it) { return it.kind == Kind::Eraser; });
    // Erasers clear only what this view drew, never the page under it: the elements go to a layer
    // of their own first.
    // Colours and line widths are set by each element before use and clips are taken in states of
    // their own, so one state around the whole list restores the context.
    context.saveGState();
    if (erases)
        context.beginTransparencyLayer();
    for (auto& item : m_items) {
        if (item.kind == Kind::Input)
            continue;
        auto rect = resolve(item, bounds);
        if (!rect)
            continue;
        switch (item.kind) {
        case Kind::Rect:
            paintRect(context, item, *rect);
            break;
        case Kind::Text:
            paintText(context, item, *rect);
            break;
        case Kind::Image:
            paintImage(context, item, *rect);
            break;
        case Kind::Eraser:
            context.clearRect(*rect);
            break;
        case Kind::Input:
            break;
        }
    }
    if (erases)
        context.endTransparencyLayer();
    context.restoreGState();
}

void PGNativeView::paintRect(CGContext& context, const Item& item, CGRect rect) const
{
    double radius = std::min({ item.radius, rect.size.width / 2, rect.size.height / 2 });
    bool border = item.borderWidth > 0 && item.borderColor;
    if (radius <= 0 && !border) {
        if (item.fill) {
            context.setFillColor(item.fill->CGColor());
            context.fillRect(rect);
        }
        return;
    }
    auto shape = CGPathCreateMutable();
    CGPathAddRoundedRect(shape, nullptr, rect, radius, radius);
    if (item.fill) {
        context.setFillColor(item.fill->CGColor());
        context.beginPath();
        context.addPath(shape);
        context.fillPath();
    }
    if (border) {
        context.setStrokeColor(item.borderColor->CGColor());
        context.setLineWidth(item.borderWidth);
        context.beginPath();
        context.addPath(shape);
        context.strokePath();
    }
}

void PGNativeView::paintText(CGContext& context, const Item& item, CGRect rect) const
{
    if (!item.layout || item.layoutWidth != rect.size.width) {
        item.layout = item.rich ? cg::layOut(*item.rich, rect.size.width, item.textStyle)
                                : std::make_unique<cg::TextLayout>(item.text->utf16(), item.textStyle,
                                    std::vector<cg::TextRun> {}, rect.size.width);
        item.layoutWidth = rect.size.width;
    }
    auto& layout = *item.layout;
    double y = rect.origin.y;
    double spare = rect.size.height - layout.size().height;
    if (item.verticalAlign == VerticalAlign::Middle)
        y += spare / 2;
    else if (item.verticalAlign == VerticalAlign::Bottom)
        y += spare;
    // Cut to the element and to the lines shown, in one clip.
    auto shown = CGRectIntersection(
        rect, CGRect { { rect.origin.x, y }, { rect.size.width, layout.size().height } });
    if (!CGRectIsNull(shown) && !CGRectIsEmpty(shown))
        layout.drawAtPoint(context, CGPoint { rect.origin.x, y }, shown);
}

void PGNativeView::paintImage(CGContext& context, const Item& item, CGRect rect) const
{
    if (!item.image)
        return;
    context.saveGState();
    context.clipToRect(rect);
    item.image->drawInContext(context, rect);
    context.restoreGState();
}

namespace {
rt::Ref<PGNativeView> nviewContentViewOf(PGNativeView* self)
{
    return self->contentView();
}
void nviewInterceptOf(PGNativeView* self, bool intercept)
{
    self->interceptTouchEvent(intercept);
}
} // namespace

RT_IMPLEMENT(PGNativeView)
{
    cls.method<&PGNativeView::context>("context");
    cls.method<&PGNativeView::setContext>("setContext:");
    cls.method<&PGNativeView::addFeatureMask>("addFeatureMask:");
    cls.method<&nviewContentViewOf>("contentView");
    cls.method<&PGNativeView::drawRectFillColor>("drawRect:fillColor:DrawID:");
    cls.method<&PGNativeView::drawText>("drawText:isRichText:inRect:textStyles:DrawID:");
    cls.method<&PGNativeView::drawImage>("drawImage:clipRect:inRect:DrawID:");
    cls.method<&PGNativeView::newInputControl>("newInputControl:style:controlID:");
    cls.method<&PGNativeView::clearRect>("clearRect:DrawID:");
    cls.method<&PGNativeView::resetDraw>("resetDraw");
    cls.method<&PGNativeView::restore>("restore");
    cls.method<&PGNativeView::getDrawByID>("getDrawByID:");
    cls.method<&PGNativeView::addEvent>("addEvent:listener:inWebview:");
    cls.method<&PGNativeView::setEvent>("setEvent:listener:inWebview:");
    cls.method<&nviewInterceptOf>("interceptTouchEvent:");
    cls.method<&PGNativeView::setTouchEventRect>("setTouchEventRect:");
    cls.method<&PGNativeView::updateFromHtml>("updateFromHtml:");
}
