// The editing protocol: the one set of operations through which the editor's controller drives the
// canvas and its layers. Every view answers them (they are added to UIView's runtime class under
// their selectors): a view that names a protocol executor passes each call on to it unchanged; a
// view without one is the leaf and acts on the layers it registered (display, draw, splash and
// sticker views). The per-view state lives in values attached to the view, so UIView gains no
// fields. An operation on a layer the leaf lacks does nothing and answers NO, 0 or nothing.
//
// C++ callers use the static functions below with the view first; runtime callers send the
// selectors, which reach the same functions.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <string_view>

class KWDrawView;
class KWStickerView;

// Protocol names: KWEditingProtocol (the operations; photoEditData and setPhotoEditData: are
// answered by each adopting view itself), KWPhotoEditDelegate (adopting the draw, sticker and
// splash delegates, all optional) and KWFilterDataProtocol (the display view's filter type).
inline constexpr std::string_view kKWEditingProtocol = "KWEditingProtocol";
inline constexpr std::string_view kKWPhotoEditDelegate = "KWPhotoEditDelegate";
inline constexpr std::string_view kKWPhotoEditDrawDelegate = "KWPhotoEditDrawDelegate";
inline constexpr std::string_view kKWPhotoEditStickerDelegate = "KWPhotoEditStickerDelegate";
inline constexpr std::string_view kKWPhotoEditSplashDelegate = "KWPhotoEditSplashDelegate";
inline constexpr std::string_view kKWFilterDataProtocol = "KWFilterDataProtocol";

// Splash kinds of splashStateType.
enum KWSplashStateType : unsigned long {
    KWSplashStateTypeMosaic = 0,
    KWSplashStateTypeBlurry = 1,
    KWSplashStateTypeSmear = 2,
};

class UIViewKWEditingProtocol final : public rt::Object {
    RT_CLASS(UIViewKWEditingProtocol, rt::Object)
public:
    // Attached state; never forwarded. Views and the delegate are held weakly, the rest owned.
    static rt::Ref<UIView> kw_protocolxecutor(const UIView* view);
    // A view cannot be its own executor: naming itself clears the executor.
    static void setKw_protocolxecutor(UIView* view, rt::Ref<UIView> executor);
    static rt::Ref<KWDrawView> kw_drawView(const UIView* view);
    static void setKw_drawView(UIView* view, rt::Ref<KWDrawView> drawView);
    static rt::Ref<KWStickerView> kw_stickerView(const UIView* view);
    static void setKw_stickerView(UIView* view, rt::Ref<KWStickerView> stickerView);
    static rt::Ref<KWDrawView> kw_splashView(const UIView* view);
    static void setKw_splashView(UIView* view, rt::Ref<KWDrawView> splashView);
    // An object adopting KWFilterDataProtocol.
    static rt::Id kw_displayView(const UIView* view);
    static void setKw_displayView(UIView* view, rt::Id displayView);
    // YES when never set.
    static bool kw_editEnable(const UIView* view);
    static void setKw_editEnable(UIView* view, bool enable);
    // The layers' touch states saved by photoEditEnable: NO; NO when never set.
    static bool kw_drawViewEnable(const UIView* view);
    static void setKw_drawViewEnable(UIView* view, bool enable);
    static bool kw_stickerViewEnable(const UIView* view);
    static void setKw_stickerViewEnable(UIView* view, bool enable);
    static bool kw_splashViewEnable(const UIView* view);
    static void setKw_splashViewEnable(UIView* view, bool enable);
    // The widths and colour last set, carried over to later brushes; 0 and nothing when never set.
    static double kw_drawLineWidth(const UIView* view);
    static void setKw_drawLineWidth(UIView* view, double width);
    static rt::Ref<UIColor> kw_drawLineColor(const UIView* view);
    static void setKw_drawLineColor(UIView* view, rt::Ref<UIColor> color);
    static double kw_splashLineWidth(const UIView* view);
    static void setKw_splashLineWidth(UIView* view, double width);
    // Lets go of every value attached to the view, the protocol's and any other.
    static void clearProtocolxecutor(UIView* view);

    // The operations (forwarded to the executor when there is one).
    static void setEditDelegate(UIView* view, rt::Id delegate);
    static rt::Id editDelegate(UIView* view);
    static void photoEditEnable(UIView* view, bool enable);
    static void changeFilterType(UIView* view, long type);
    static long getFilterType(UIView* view);
    // What the display view shows, rendered: an animated image from a GIF view, a still one from a
    // context image view, nothing from any other display view.
    static rt::Ref<UIImage> getFilterImage(UIView* view);
    static void setDrawEnable(UIView* view, bool enable);
    static bool drawEnable(UIView* view);
    static bool isDrawing(UIView* view);
    static bool drawCanUndo(UIView* view);
    static void drawUndo(UIView* view);
    // Makes a KWBrush the drawing layer's brush and gives it the width and colour chosen so far
    // (those never chosen leave the brush's own); anything else changes nothing.
    static void setDrawBrush(UIView* view, rt::Id brush);
    // Kept for later brushes and applied by the brush's kind: a highlight's outer line (its inner
    // line black on white, else white), a pen's line; the mosaic, blur, eraser, stamp and smear
    // brushes keep theirs. No colour is kept but reaches no brush.
    static void setDrawColor(UIView* view, rt::Ref<UIColor> color);
    // Kept for later brushes and applied by the brush's kind: smear ×20, chalk ×2.5, fluorescent
    // ×4.5, blur and mosaic ×5, eraser +4, any other as it is (a highlight's outer line ÷1.6).
    // A width that is not a number, infinite or negative is refused.
    static void setDrawLineWidth(UIView* view, double width);
    static bool stickerEnable(UIView* view);
    static void stickerDeactivated(UIView* view);
    static void activeSelectStickerView(UIView* view);
    static void removeSelectStickerView(UIView* view);
    static void setScreenScale(UIView* view, double scale);
    static double screenScale(UIView* view);
    static void setStickerMinScale(UIView* view, double scale);
    static double stickerMinScale(UIView* view);
    static void setStickerMaxScale(UIView* view, double scale);
    static double stickerMaxScale(UIView* view);
    static void createSticker(UIView* view, rt::Id item);
    static rt::Id getSelectSticker(UIView* view);
    static void changeSelectSticker(UIView* view, rt::Id item);
    static void setSplashEnable(UIView* view, bool enable);
    static bool splashEnable(UIView* view);
    static bool isSplashing(UIView* view);
    static bool splashCanUndo(UIView* view);
    static void splashUndo(UIView* view);
    // The kind of the splash layer's brush (KWSplashStateType); any other brush counts as mosaic.
    static unsigned long splashStateType(UIView* view);
    // A new brush of that kind, from the editor's bundle, with the splash width chosen so far;
    // other kinds change nothing.
    static void setSplashStateType(UIView* view, unsigned long type);
    // Kept for later splash brushes and applied: smear ×4, blur and mosaic as it is. Widths that
    // are not a number, infinite or negative are refused.
    static void setSplashLineWidth(UIView* view, double width);
};
