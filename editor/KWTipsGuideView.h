// The overlay of a user guide: everything of the covered view dimmed (black, alpha 0.8) except a
// cut-out with a soft frame, an arrow from the cut-out's nearer corner towards the middle and a
// short white text beside the arrow. Each touch that ends on the overlay shows the next tip; a touch
// after the last one fades the overlay away (completion then). With no tips (or no rectangles) it
// goes at once without showing. Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The tips pictures' bundle: the editor's resource bundle, found once and kept (nothing without).
rt::Ref<NSBundle> KW_tipsGuideViewBundle();
// The "@2x" file of the name (type "png" when it has none) in `directory` of that bundle, then the
// plain file, then the application's image of the name.
rt::Ref<UIImage> KW_tipGuideViewBundleImageNamed(std::string_view name, std::string_view directory = {});
// A new picture of the image's size and scale, `color` wherever the image is opaque; nothing for
// no image or no colour.
rt::Ref<UIImage> KW_tipGuideViewMaskImage(const UIImage* image, const UIColor* color);

class KWTipsGuideView final : public UIView {
    RT_CLASS(KWTipsGuideView, UIView)
public:
    // Where the cut-out lies against the middle of the overlay: it decides the arrow's picture and
    // the sides the arrow and the text take.
    enum class ArrowCase { UpperLeft, UpperRight, LowerLeft, LowerRight };
    static const char* arrowImageName(ArrowCase arrowCase);

    KWTipsGuideView();
    explicit KWTipsGuideView(CGRect frame);
    ~KWTipsGuideView() override;

    // Covers `view` with tips at `rects`: as many tips as the shorter list has.
    void showInView(
        const rt::Ref<UIView>& view, const std::vector<CGRect>& rects, const std::vector<std::string>& tips);
    void showInView(const rt::Ref<UIView>& view, const std::vector<rt::Ref<UIView>>& maskViews,
        const std::vector<std::string>& tips);
    // Shows the tip at `index` (and counts on), or dismisses after the last.
    void next();
    void show();
    void dismiss();

    const std::function<void(long)>& didShowTips() const { return m_didShowTips; }
    void setDidShowTips(std::function<void(long)> block) { m_didShowTips = std::move(block); }
    const std::function<void()>& completion() const { return m_completion; }
    void setCompletion(std::function<void()> block) { m_completion = std::move(block); }

    rt::Ref<UIView> parentView() const { return m_parentView.lock(); }
    CGRect maskRect() const { return m_maskRect; }
    long index() const { return m_index; }
    long count() const { return m_count; }
    const std::string& tipsStr() const { return m_tipsStr; }
    const std::vector<CGRect>& rectsArr() const { return m_rectsArr; }
    const std::vector<std::string>& tipsArr() const { return m_tipsArr; }
    // The case the last layout applied.
    ArrowCase arrowCase() const { return m_arrowCase; }

    // Made on first use.
    rt::Ref<UIImageView> btnMaskView();
    rt::Ref<UIImageView> arrowView();
    rt::Ref<UILabel> tipsLabel();
    rt::Ref<UIView> topMaskView();
    rt::Ref<UIView> bottomMaskView();
    rt::Ref<UIView> leftMaskView();
    rt::Ref<UIView> rightMaskView();

    void touchesEnded(const UITouchList& touches, UIEvent* event) override;

protected:
    void layoutSubviews() override;

private:
    rt::Ref<UIView> dimView(rt::Ref<UIView>& slot);

    std::function<void(long)> m_didShowTips;
    std::function<void()> m_completion;
    rt::Weak<UIView> m_parentView;
    rt::Ref<UIImageView> m_btnMaskView;
    rt::Ref<UIImageView> m_arrowView;
    rt::Ref<UILabel> m_tipsLabel;
    rt::Ref<UIView> m_topMaskView;
    rt::Ref<UIView> m_bottomMaskView;
    rt::Ref<UIView> m_leftMaskView;
    rt::Ref<UIView> m_rightMaskView;
    CGRect m_maskRect {};
    long m_index { 0 };
    long m_count { 0 };
    std::vector<CGRect> m_rectsArr;
    std::vector<std::string> m_tipsArr;
    std::string m_tipsStr;
    ArrowCase m_arrowCase { ArrowCase::LowerRight };
    bool m_dismissing { false };
};
