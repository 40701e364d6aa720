#include "editor/KWScrollView.h"

KWScrollView::KWScrollView()
{
    kw_customInit();
}

KWScrollView::KWScrollView(CGRect frame)
    : UIScrollView(frame)
{
    kw_customInit();
}

void KWScrollView::kw_customInit()
{
    setScrollsToTop(false);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // The indicators' insets never follow the safe area here, so only the content's need saying.
    setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
}

RT_IMPLEMENT(KWScrollView)
{
    cls.method<&KWScrollView::kw_customInit>("kw_customInit");
}
