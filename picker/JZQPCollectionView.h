// The album grid's collection view: a drag that starts on a cell's selection button scrolls the
// grid instead of staying with the button.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"

class JZQPCollectionView final : public UICollectionView {
    RT_CLASS(JZQPCollectionView, UICollectionView)
public:
    JZQPCollectionView() = default;
    JZQPCollectionView(CGRect frame, rt::Ref<UICollectionViewLayout> layout)
        : UICollectionView(frame, std::move(layout))
    {
    }

    // Yes for any control; otherwise what the collection view answers.
    bool touchesShouldCancelInContentView(UIView* view) override;
};
