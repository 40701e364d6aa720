// The scroll view under the editor's canvas and its crop: no scroll-to-top, no indicators, and no
// inset adjustment for the safe area, whichever initialiser made it.
#pragma once

#include "platform/uikit/UIScrollView.h"

class KWScrollView : public UIScrollView {
    RT_CLASS(KWScrollView, UIScrollView)
public:
    KWScrollView();
    explicit KWScrollView(CGRect frame);

    void kw_customInit();
};
