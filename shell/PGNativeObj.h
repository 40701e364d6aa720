// The drawing-view plug-in (feature "NativeObj"): page scripts create native views over their
// pages and draw into them, keep bitmaps (PGBitmapObj) and animate views (PGNVAnimation); see
// docs/pages.md "NativeObj". The views live in the window manager's registry; this plug-in keeps
// only the bitmaps and the running transitions of its frame.
//
// It is also the provider the window plug-in asks for native views (__getNativeViewById:,
// __getNativeViewByJSId:, __setNativeView:style:).
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/kivbase/PGNativeView.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDNView.h"
#include "shell/PGBitmapObj.h"
#include "shell/PGNVAnimation.h"

#include <vector>

class PGNativeObj final : public PGPlugin {
    RT_CLASS(PGNativeObj, PGPlugin)
public:
    // Error codes of this plug-in (texts through JZLocalizable).
    static constexpr long long kNotDataURL = 9;
    static constexpr long long kUnsupportedImage = 10;
    static constexpr long long kNoImageData = 11;
    static constexpr long long kConversionFailed = 12;
    static constexpr long long kBitmapNotFound = 13;

    PGNativeObj() = default;
    ~PGNativeObj() override;

    // Views.
    void View(PGMethod*);
    void Navigationbar(PGMethod*);
    void crateSubNViews(PGMethod*);
    void updateSubNViews(PGMethod*);
    void show(PGMethod*);
    void hide(PGMethod*);
    void view_close(PGMethod*);
    void setStyle(PGMethod*);
    rt::Ref<NSData> isVisible(PGMethod*);
    rt::Ref<NSData> getViewById(PGMethod*);
    void view_reset(PGMethod*);
    void view_restore(PGMethod*);
    void drawText(PGMethod*);
    void drawRichText(PGMethod*);
    void view_drawRect(PGMethod*);
    void drawInput(PGMethod*);
    void drawBitmap(PGMethod*);
    void view_draw(PGMethod*);
    void view_clearRect(PGMethod*);
    rt::Ref<NSData> getInputFocusById(PGMethod*);
    void setInputFocusById(PGMethod*);
    rt::Ref<NSData> getInputValueById(PGMethod*);
    void setImages(PGMethod*);
    void addImages(PGMethod*);
    rt::Ref<NSData> currentImageIndex(PGMethod*);
    void addEventListener(PGMethod*);
    void setEventListener(PGMethod*);
    void interceptTouchEvent(PGMethod*);
    void setTouchEventRect(PGMethod*);
    void updateFromHtml(PGMethod*);

    // Bitmaps (PGNativeObjBitmaps.cpp).
    void Bitmap(PGMethod*);
    void bitmapRecycle(PGMethod*);
    void clear(PGMethod*);
    void load(PGMethod*);
    void loadBase64Data(PGMethod*);
    void save(PGMethod*);
    rt::Ref<NSData> toBase64Data(PGMethod*);
    void captureWebview(PGMethod*);
    rt::Ref<NSData> getItems(PGMethod*);
    rt::Ref<NSData> getBitmapById(PGMethod*);

    // Animations (PGNativeObjAnimations.cpp).
    void startAnimation(PGMethod*);
    void clearAnimation(PGMethod*);
    void view_animate(PGMethod*);

    // Native-view provider answers.
    rt::Ref<QNDNView> getNativeViewById(NSString* identity);
    rt::Ref<QNDNView> getNativeViewByJSId(NSString* jsID);
    void setNativeViewStyle(QNDNView* view, rt::Object* style);

    // drag_view:doAction: — 2 shows, 3 hides, 4 closes a drawing view.
    void drag_view(UIView* view, long action);
    // toSucessCallback:inWebview:withJSON:keepCallback: — how views answer their listeners.
    void toSucessCallbackInWebview(NSString* callbackId, NSString* pageID, NSDictionary* json, bool keep);

    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    // createNativeViewById:withJSId:withStyles:withViewDrawItem:NViewType:withOptions:
    rt::Ref<QNDNView> createNativeView(NSString* identity, NSString* jsID, rt::Object* styles,
        rt::Object* drawList, rt::Object* type, NSDictionary* options);
    // __draw:inNativeView:withOptions:
    void draw(rt::Object* list, PGNativeView* view, NSDictionary* options);
    // The bitmap lookup: the first whose uuid equals `identity` ignoring case; the first of all
    // when `identity` is nothing.
    rt::Ref<PGBitmapObj> bitmapWithId(const NSString* identity) const;
    const std::vector<rt::Ref<PGBitmapObj>>& bitmaps() const { return m_bitmapObjs; }
    const std::vector<rt::Ref<PGNVAnimation>>& animations() const { return m_NVAnimations; }

private:
    rt::Ref<PGNativeView> drawingView(PGMethod*) const;
    rt::Ref<NSURL> baseURL() const;
    rt::Ref<NSDictionary> pageOptions(const NSString* pageID) const;
    rt::Ref<NSDictionary> openerOptions(QNDCoreAppFrame* frame, const NSString* callerPage) const;
    void drawTextIn(PGNativeView* view, rt::Object* text, bool rich, rt::Object* rect, rt::Object* styles,
        NSString* drawID);
    void drawImageIn(
        PGNativeView* view, rt::Object* source, rt::Object* sprite, rt::Object* rect, NSString* drawID);
    rt::Ref<NSDictionary> inputStyle(rt::Object* styles, const NSDictionary* options) const;
    void drawScriptText(PGMethod*, bool rich);
    void sliderImages(PGMethod*, bool append);
    // The bitmap a file or data call names by arguments[0] with its non-empty text at `textIndex`;
    // answers -1 or 13 itself and gives nothing then.
    rt::Ref<PGBitmapObj> bitmapForCall(PGMethod*, size_t textIndex, const rt::Ref<NSString>& callback);
    void listen(PGMethod*, bool replace);
    rt::Ref<QNDNView> genViewWithJSON(rt::Object* description);
    void clearAnimations();
    std::optional<std::string> sysPath(const rt::Object* pagePath) const;
    // sysPath of a file to read (a picture, a font), refused unless what is read, where its links
    // lead, lies in the application's places too.
    std::optional<std::string> readPath(const rt::Object* pagePath) const;

    std::vector<rt::Ref<PGBitmapObj>> m_bitmapObjs;
    std::vector<rt::Ref<PGNVAnimation>> m_NVAnimations;
};
