#include "picker/JZQPCollectionView.h"

#include "platform/uikit/UIControl.h"

bool JZQPCollectionView::touchesShouldCancelInContentView(UIView* view)
{
    if (dynamic_cast<UIControl*>(view))
        return true;
    return UICollectionView::touchesShouldCancelInContentView(view);
}

RT_IMPLEMENT(JZQPCollectionView) { }
