// The editor's bottom tool bar: a 44-point main bar with one picture button per tool in a row that
// scrolls sideways (at most six share the width; a drag snaps to whole buttons), and above it the
// sub-menu of the chosen tool sliding in: the draw menu (undo, brush indicator, colour selector or
// stamp choices), the splash menu (undo, mosaic, blur, smear) and the playback-rate menu.
//
// It keeps no editing state beyond the brush type and stamp kind: every choice goes to its delegate
// (KWEditToolbarDelegate), each message only when the delegate answers it, asked at each send.
// Its views belong to the view hierarchy; it keeps weak references only. Main thread only.
//
// Tool bits (also the tags of their buttons): draw 1, sticker 2, text 4, splash 8, crop 16,
// audio 32, clip 64, filter 128, rate 256. The row's order is draw, sticker, text, splash, filter,
// crop, audio, rate, clip — not the bits' order.
#pragma once

#include "editor/JRPickColorView.h"
#include "editor/KWBrush.h"
#include "editor/KWToolCollectionViewCell.h"
#include "platform/base/NSIndexPath.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIView.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class KWEditCollectionView;
class UIScrollView;

// KWEditToolbarDelegate, each taking the bar first: kw_editToolbar:mainDidSelectAtIndex: (tool
// bit), kw_editToolbar:subDidRevokeAtIndex: (1 or 8), kw_editToolbar:subDidSelectAtIndex: (index
// path: row the splash kind, section 8), kw_editToolbar:canRevokeAtIndex: (1 or 8, answers BOOL),
// kw_editToolbar:drawColorDidChange: (UIColor), kw_editToolbar:drawBrushDidChange: (KWBrush) and
// the optional kw_editToolbar:rateDidChange: (float).
rt::Protocol* KWEditToolbarDelegate();

enum KWEditToolbarType : unsigned long {
    KWEditToolbarTypeDraw = 1,
    KWEditToolbarTypeSticker = 2,
    KWEditToolbarTypeText = 4,
    KWEditToolbarTypeSplash = 8,
    KWEditToolbarTypeCrop = 16,
    KWEditToolbarTypeAudio = 32,
    KWEditToolbarTypeClip = 64,
    KWEditToolbarTypeFilter = 128,
    KWEditToolbarTypeRate = 256,
};

class KWEditToolbar final : public UIView {
    RT_CLASS(KWEditToolbar, UIView)
public:
    static constexpr double kMainMenuHeight = 44;
    static constexpr double kSubMenuHeight = 55;
    static constexpr unsigned long kToolsPerWidth = 6;
    // mainSelectAtIndex with no tool chosen.
    static constexpr unsigned long kNoSelection = std::numeric_limits<unsigned long>::max();

    // One tool as the row shows it.
    struct Tool final {
        unsigned long bit;
        int32_t imageIndex;
    };
    // Every tool in the row's order.
    static const std::array<Tool, 9>& tools();
    // The tools of `type` in the row's order.
    static std::vector<Tool> toolsForType(unsigned long type);
    // The brush picture of a brush type (0 to 5); nothing above.
    static std::string brushImageName(unsigned long brushType);
    // The 14 colours of the draw menu's selector.
    static std::vector<rt::Ref<UIColor>> drawColors();
    // A rate as released: rounded to one decimal the way the label shows it.
    static float roundedRate(float rate);

    KWEditToolbar();
    // Builds the bar for the tool bits.
    explicit KWEditToolbar(unsigned long type);
    rt::Ref<KWEditToolbar> initWithType(unsigned long type);
    // Ignores the frame: the main screen's width, 99 points high, at the screen's bottom.
    rt::Ref<KWEditToolbar> initWithFrame(CGRect frame);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    unsigned long items() const { return m_items; }
    unsigned long type() const { return m_type; }
    const std::vector<std::string>& mainImageNormals() const { return m_mainImageNormals; }
    const std::vector<std::string>& mainImageHighlighted() const { return m_mainImageHighlighted; }

    rt::Ref<UIView> edit_menu() const { return m_menu.lock(); }
    // The tool row; nothing without tools.
    rt::Ref<KWEditCollectionView> edit_scrollMenu() const;
    // The menus are made on first use when their bit is in `type`, else nothing.
    rt::Ref<UIView> edit_drawMenu();
    rt::Ref<UIView> edit_splashMenu();
    rt::Ref<UIView> edit_rateMenu();
    rt::Ref<UIButton> edit_drawMenu_revoke() const { return m_drawRevoke.lock(); }
    rt::Ref<UIButton> edit_drawMenu_brush() const { return m_drawBrush.lock(); }
    rt::Ref<JRPickColorView> draw_colorSlider() const { return m_colorSlider.lock(); }
    rt::Ref<UIView> draw_stampView() const { return m_stampView.lock(); }
    rt::Ref<UIButton> edit_splashMenu_revoke() const { return m_splashRevoke.lock(); }
    rt::Ref<UISlider> edit_rateMenu_slider() const { return m_rateSlider.lock(); }
    rt::Ref<UIButton> edit_rateMenu_tipsButton() const { return m_rateTips.lock(); }
    rt::Ref<UIButton> edit_drawMenu_action_button() const { return m_drawActionButton.lock(); }
    rt::Ref<UIButton> edit_splashMenu_action_button() const { return m_splashActionButton.lock(); }
    rt::Ref<UIView> selectMenu() const { return m_selectMenu.lock(); }
    rt::Ref<UIButton> selectButton() const { return m_selectButton.lock(); }

    unsigned long edit_drawMenu_brushType() const { return m_brushType; }
    // Applies a brush type: makes the brush, shows its picture and reports it; out of range → 0.
    void setEdit_drawMenu_brushType(unsigned long type);
    unsigned long edit_drawMenu_stampBrushType() const { return m_stampType; }
    void setEdit_drawMenu_stampBrushType(unsigned long kind) { m_stampType = kind; }

    // The tag of the chosen tool button, or kNoSelection.
    unsigned long mainSelectAtIndex() const;
    // Enables the undo of the draw (1) or splash (8) menu; anything else is ignored.
    void setRevokeAtIndex(unsigned long index);
    // Chooses a tool as a tap on its button would.
    void selectMainMenuIndex(unsigned long bit);
    void setDrawSliderColorAtIndex(unsigned long index);
    // Brush 0 to 5 and stamp kind 0 to 2; a brush of 6 or more changes nothing.
    void setDrawBrushAtIndex(unsigned long brush, unsigned long stampKind);
    void setSplashIndex(unsigned long index);
    void setDrawBrushWait(bool wait);
    // A spinner in place of a splash kind's button while its pattern loads.
    void setSplashWait(bool wait, unsigned long index);
    float rate() const;
    void setRate(float rate);

    // A sub-menu's undo button (tag 1 or 8) and its divider.
    rt::Ref<UIButton> revokeButtonWithType(unsigned long type);
    rt::Ref<UIImageView> separateView();

    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;

    // Delegate answers the bar gives itself.
    void pickColorViewDidSelectColor(const rt::Id& view, const rt::Ref<UIColor>& color);
    void kw_edit_toolBar_buttonClick(const rt::Ref<KWToolCollectionViewCell>& cell);
    void scrollViewDidEndDragging(const rt::Ref<UIScrollView>& scrollView, bool decelerate);
    void scrollViewDidEndDecelerating(const rt::Ref<UIScrollView>& scrollView);

    // Button actions.
    void mainButtonTapped(const rt::Ref<UIButton>& button);
    void revokeTapped(const rt::Id& sender);
    void stampTapped(const rt::Id& sender);
    void splashTapped(const rt::Id& sender);
    void rateChanging(const rt::Id& sender);
    void rateReleased(const rt::Id& sender);
    void rateTipsTapped(const rt::Id& sender);

    // The bar's height: both menus plus the bottom safe-area inset.
    double barHeight() const;

protected:
    void layoutSubviews() override;

private:
    void customInit();
    void buildMainMenu();
    rt::Ref<UIView> makeSubMenu();
    void showMenuView(const rt::Ref<UIView>& menu);
    void hidenMenuView();
    void toggleSelection(const rt::Ref<UIButton>& button);
    void snapRow(const rt::Ref<UIScrollView>& scrollView);
    double menuWidth() const;
    bool tellDelegate(const char* selector) const;

    rt::Weak<rt::Object> m_delegate;
    unsigned long m_items { 0 };
    unsigned long m_type { 0 };
    std::vector<std::string> m_mainImageNormals;
    std::vector<std::string> m_mainImageHighlighted;
    rt::Weak<UIView> m_menu;
    rt::Weak<KWEditCollectionView> m_scrollMenu;
    rt::Weak<UIView> m_drawMenu;
    rt::Weak<UIButton> m_drawRevoke;
    rt::Weak<UIButton> m_drawBrush;
    rt::Weak<JRPickColorView> m_colorSlider;
    rt::Weak<UIView> m_stampView;
    unsigned long m_brushType { 0 };
    unsigned long m_stampType { 0 };
    rt::Weak<UIView> m_splashMenu;
    rt::Weak<UIButton> m_splashRevoke;
    rt::Weak<UIView> m_rateMenu;
    rt::Weak<UISlider> m_rateSlider;
    rt::Weak<UIButton> m_rateTips;
    rt::Weak<UIButton> m_drawActionButton;
    rt::Weak<UIButton> m_splashActionButton;
    rt::Weak<UIView> m_selectMenu;
    rt::Weak<UIButton> m_selectButton;
    std::vector<rt::Ref<KWToolCollectionItem>> m_toolItems;
};
