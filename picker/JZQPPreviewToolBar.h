// The bottom bar of the picker's full-screen pages (the video page and the GIF page): grey 34/255 at
// alpha 0.7, holding a custom Done button of 16 points that sends doneButtonClick to the page on
// touch-up, titled and coloured (normal state) by the picker when there is one. Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Object.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

class JZQPImagePickerController;

struct JZQPPreviewToolBar final {
    // The bar with zero frames, Done inside it.
    static JZQPPreviewToolBar make(const rt::Id& page, const JZQPImagePickerController* picker);
    // 78 points on a phone with a notch (JZQPCommonTools::qp_isIPhoneX), else 44.
    static double height();
    // The bar along the bottom of `bounds`, Done 44 × 44 at its right end, 12 points in.
    void layOut(CGRect bounds) const;

    rt::Ref<UIView> bar;
    rt::Ref<UIButton> doneButton;
};
