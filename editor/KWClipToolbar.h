// The bar at the bottom of the screen while the photo is being cropped: Cancel at the left, Done at
// the right and, spread evenly between them, Reset, Rotate (when offered) and Aspect ratio (when
// offered). It keeps no cropping state: each tap is reported to its delegate, each message only
// when the delegate answers it, asked at each send; its data source says whether Rotate and Aspect
// ratio are offered (a question it doesn't answer counts as YES).
//
// The buttons are made when the bar first moves into a view, so the delegate, the data source and
// the option are set before that; they are placed once, for the bar's width at that moment.
//
// Crop-only mode comes from the bar's own `option`, which the controller that owns the bar sets
// (with a fixed crop size Reset stays enabled whatever `enableReset` is set to). The picker's asset
// manager also holds an option, but it keeps the options of the latest crop of the process, so a
// full editor opened after any crop would wrongly find itself in crop-only mode there.
//
// The Reset, Rotate and Aspect ratio icons are drawn in code; Cancel and Done come from the
// editor's bundle. Each button is labelled with its name ("Cancel", "Reset", "Rotate", "Aspect
// ratio", "Done") for the accessibility tools and the test driver. Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "plugins/capture/options/PGBaseOption.h"

// KWClipToolbarDelegate: kw_clipToolbarDidCancel:, kw_clipToolbarDidFinish:,
// kw_clipToolbarDidReset:, kw_clipToolbarDidRotate:, kw_clipToolbarDidAspectRatio:, each taking
// the bar.
rt::Protocol* KWClipToolbarDelegate();
// KWEditToolbarDataSource (both optional, each taking the bar and answering a BOOL):
// kw_clipToolbarCanRotate:, kw_clipToolbarCanAspectRatio:.
rt::Protocol* KWEditToolbarDataSource();

class KWClipToolbar : public UIView {
    RT_CLASS(KWClipToolbar, UIView)
public:
    KWClipToolbar();
    explicit KWClipToolbar(CGRect frame);
    // The platform's initialiser: sets the frame; the buttons still wait for the first superview.
    rt::Ref<KWClipToolbar> initWithFrame(CGRect frame);

    bool needInit() const { return m_needInit; }
    bool enableReset() const { return m_enableReset; }
    // Enables or disables Reset; in crop-only mode it stays enabled and the value reads YES.
    void setEnableReset(bool enable);
    bool selectAspectRatio() const { return m_selectAspectRatio; }
    // Stored, and shown as the Aspect ratio button's selection (now, or when it is made).
    void setSelectAspectRatio(bool select);
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    rt::Id dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const rt::Id& dataSource) { m_dataSource = dataSource; }
    // The capture options of the editor that owns the bar; nothing for the full editor.
    const rt::Ref<PGBaseOption>& option() const { return m_option; }
    void setOption(rt::Ref<PGBaseOption> option) { m_option = std::move(option); }

    rt::Ref<UIImage> resetImage() const { return m_resetImage; }
    void setResetImage(rt::Ref<UIImage> image) { m_resetImage = std::move(image); }
    rt::Ref<UIImage> resetImage_HL() const { return m_resetImageHL; }
    void setResetImage_HL(rt::Ref<UIImage> image) { m_resetImageHL = std::move(image); }
    rt::Ref<UIImage> rotateCCWImage() const { return m_rotateCCWImage; }
    void setRotateCCWImage(rt::Ref<UIImage> image) { m_rotateCCWImage = std::move(image); }
    rt::Ref<UIImage> rotateCCWImage_HL() const { return m_rotateCCWImageHL; }
    void setRotateCCWImage_HL(rt::Ref<UIImage> image) { m_rotateCCWImageHL = std::move(image); }
    rt::Ref<UIImage> clampCCWImage() const { return m_clampCCWImage; }
    void setClampCCWImage(rt::Ref<UIImage> image) { m_clampCCWImage = std::move(image); }
    rt::Ref<UIImage> clampCCWImage_HL() const { return m_clampCCWImageHL; }
    void setClampCCWImage_HL(rt::Ref<UIImage> image) { m_clampCCWImageHL = std::move(image); }
    // The ink of the highlighted icons (26, 178, 10 once built).
    rt::Ref<UIColor> oKButtonTitleColorNormal() const { return m_oKButtonTitleColorNormal; }
    void setOKButtonTitleColorNormal(rt::Ref<UIColor> color)
    {
        m_oKButtonTitleColorNormal = std::move(color);
    }
    // Nothing while not built, or (Aspect ratio) not offered.
    rt::Ref<UIButton> resetButton() const { return m_resetButton.lock(); }
    void setResetButton(const rt::Ref<UIButton>& button) { m_resetButton = button; }
    rt::Ref<UIButton> clampButton() const { return m_clampButton.lock(); }
    void setClampButton(const rt::Ref<UIButton>& button) { m_clampButton = button; }
    // The frame of the button tapped last, in the bar's coordinates.
    CGRect clickViewRect() const { return m_clickViewRect; }

    // The button actions: each notes the sender's frame, then tells the delegate.
    void clippingCancel(const rt::Id& sender);
    void clippingOk(const rt::Id& sender);
    void clippingReset(const rt::Id& sender);
    void clippingRotate(const rt::Id& sender);
    void clippingClamp(const rt::Id& sender);

    // The icons, white or (highlighted) in `oKButtonTitleColorNormal`, at the screen's scale.
    // The rotate drawing as drawn, 18 × 21 points.
    rt::Ref<UIImage> createRotateCCWImageWithHighlighted(bool highlighted);
    // The rotate drawing turned half a turn and shown mirrored: the Rotate button's icon.
    rt::Ref<UIImage> createRotateCWImageWithHighlighted(bool highlighted);
    // The ring arrow, 22 × 18 points, shown mirrored.
    rt::Ref<UIImage> createResetImageWithHighlighted(bool highlighted);
    // A square with two tinted bands, 22 × 16 points.
    rt::Ref<UIImage> createClampImageWithHighlighted(bool highlighted);

protected:
    void willMoveToSuperview(UIView* superview) override;

private:
    void customInit();
    bool cropOnly() const { return m_option && m_option->hasFixedCropSize(); }
    // A question of the data source; YES when it doesn't answer.
    bool askDataSource(const char* selector);
    void tapped(const rt::Id& sender, const char* selector);
    rt::Ref<UIButton> addButton(double x, const rt::Ref<UIImage>& normal, const rt::Ref<UIImage>& highlighted,
        const char* action, const char* label);
    rt::Ref<UIColor> highlightInk() const;

    bool m_needInit { true };
    bool m_enableReset { false };
    bool m_selectAspectRatio { false };
    rt::Weak<rt::Object> m_delegate;
    rt::Weak<rt::Object> m_dataSource;
    rt::Ref<PGBaseOption> m_option;
    rt::Ref<UIImage> m_resetImage;
    rt::Ref<UIImage> m_resetImageHL;
    rt::Ref<UIImage> m_rotateCCWImage;
    rt::Ref<UIImage> m_rotateCCWImageHL;
    rt::Ref<UIImage> m_clampCCWImage;
    rt::Ref<UIImage> m_clampCCWImageHL;
    rt::Ref<UIColor> m_oKButtonTitleColorNormal;
    rt::Weak<UIButton> m_resetButton;
    rt::Weak<UIButton> m_clampButton;
    CGRect m_clickViewRect {};
};
