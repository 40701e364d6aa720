// A drawing view: a native view over a page that keeps what the page drew in it, element by
// element, each under its draw id, and paints them in drawing order with cairo and pango when the
// window renders. Elements: rectangles (a CSS colour or fill styles), text (plain, or rich: the
// rich-text reader's subset turned into attributed text), images (a file or an image, with a
// sprite clip) and input controls (PGNVInputControl). Drawing again under a draw id replaces that
// element in its place; without a draw id an element is added on top.
//
// Positions are script rectangles in the view's points (getValueFromJSRect against the view's
// size at paint time, so "%" and "auto" follow the view): a position that is not a dictionary
// covers the whole view, a malformed one draws nothing. The style keys are listed in docs/pages.md
// ("NativeObj").
//
// Events: listeners registered by name ("click", "touchstart", "touchmove", "touchend") are
// answered through the view's `context` (the plug-in, which answers
// toSucessCallback:inWebview:withJSON:keepCallback:) with keep-callback, from synthetic touches.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/PGNVInputControl.h"
#include "platform/kivbase/QNDNView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSAttributedString;

class PGNativeView : public QNDNView {
    RT_CLASS(PGNativeView, QNDNView)
public:
    PGNativeView();

    // The object events and drawing callbacks go back through (the plug-in).
    rt::Id context() const { return m_context.lock(); }
    void setContext(const rt::Id& context) { m_context = context; }
    void addFeatureMask(long mask) { m_featureMask |= mask; }
    long featureMask() const { return m_featureMask; }
    // Where input controls are looked up (the view itself).
    rt::Ref<PGNativeView> contentView() { return rt::Ref<PGNativeView>(this); }

    // drawRect:fillColor:DrawID: — `fill` is a CSS colour text or a dictionary of fill styles.
    void drawRectFillColor(rt::Object* position, rt::Object* fill, NSString* drawID);
    // drawText:isRichText:inRect:textStyles:DrawID:
    void drawText(NSString* text, bool richText, NSDictionary* rect, NSDictionary* styles, NSString* drawID);
    // drawImage:clipRect:inRect:DrawID: — `source` is a file path text or a UIImage.
    void drawImage(rt::Object* source, rt::Object* clip, rt::Object* rect, NSString* drawID);
    // newInputControl:style:controlID:
    void newInputControl(rt::Object* position, NSDictionary* style, NSString* controlID);
    // clearRect:DrawID: — with a draw id its element goes; without one the rectangle is erased
    // (an eraser element: what was drawn before it there no longer shows).
    void clearRect(rt::Object* position, NSString* drawID);
    // Forgets every element (its input controls leave); restore puts back what the last reset took.
    void resetDraw();
    void restore();
    // An input control by its draw id; for other elements a record {"tag", "id"}; else nothing.
    rt::Id getDrawByID(NSString* drawID) const;
    size_t drawCount() const { return m_items.size(); }
    // The draw ids in painting order (the empty text for elements without one).
    std::vector<std::string> drawIDs() const;

    // Listeners (the view's own semantics: add keeps earlier ones, set replaces them).
    void addEvent(NSString* name, NSString* callbackId, NSString* pageID);
    void setEvent(NSString* name, NSString* callbackId, NSString* pageID);
    // Whether the view takes touches itself (true) or lets them through to what is below.
    void interceptTouchEvent(bool intercept) { m_intercept = intercept; }
    // Only touches inside this script rectangle count; a value that is no rectangle clears it.
    void setTouchEventRect(rt::Object* rect);
    // Follows an element of the page: {"left", "top", "width", "height"} numbers become its frame.
    void updateFromHtml(rt::Object* value);
    // The view's own animation: options {"type": a window animation type, "duration": ms (300)};
    // `complete` runs when it ends (at once for an unknown type).
    void animationWithOptins(NSDictionary* options, std::function<void()> complete);

    bool pointInside(CGPoint point, const rt::Id& event) const override;
    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;

    // Paints every element into `context` in the view's bounds coordinates (y down).
    void paintElements(CGContext& context, CGRect bounds) const;

protected:
    void drawContent(CGRect bounds) override;
    void layoutSubviews() override;

private:
    enum class Kind { Rect, Text, Image, Input, Eraser };
    enum class VerticalAlign { Top, Middle, Bottom };
    struct Item {
        Kind kind { Kind::Rect };
        std::string drawID;
        rt::Id position;
        // Rect: colour text or fill styles. Text: the styles. Input: its styles.
        rt::Id styles;
        rt::Ref<NSString> text;
        rt::Ref<NSAttributedString> rich;
        // Images: the part the sprite names, cut when drawn.
        rt::Ref<UIImage> image;
        rt::Id clip;
        rt::Ref<PGNVInputControl> control;
        // Read from the styles once, when drawn: pages repaint far more often than they draw.
        rt::Ref<UIColor> fill;
        rt::Ref<UIColor> borderColor;
        double radius { 0 };
        double borderWidth { 0 };
        cg::TextStyle textStyle;
        VerticalAlign verticalAlign { VerticalAlign::Top };
        // The rectangle for the last size the view had, and the text laid out for its width.
        mutable std::optional<CGSize> resolvedFor;
        mutable std::optional<CGRect> resolved;
        mutable std::unique_ptr<cg::TextLayout> layout;
        mutable double layoutWidth { -1 };
    };
    void prepare(Item& item) const;
    static Item makeItem(Kind kind, const NSString* drawID, rt::Object* position);
    void put(Item item);
    std::optional<CGRect> resolve(const rt::Id& position, CGRect bounds) const;
    std::optional<CGRect> resolve(const Item& item, CGRect bounds) const;
    void paintRect(CGContext&, const Item&, CGRect) const;
    void paintText(CGContext&, const Item&, CGRect) const;
    void paintImage(CGContext&, const Item&, CGRect) const;
    void fire(const char* name, CGPoint point);
    void detach(std::vector<Item>& items);

    std::vector<Item> m_items;
    std::vector<Item> m_saved;
    struct Listener {
        std::string name;
        rt::Ref<NSString> callbackId;
        rt::Ref<NSString> pageID;
    };
    std::vector<Listener> m_listeners;
    rt::Weak<rt::Object> m_context;
    long m_featureMask { 0 };
    bool m_intercept { true };
    rt::Id m_touchRect;
    CGPoint m_touchStart {};
};
