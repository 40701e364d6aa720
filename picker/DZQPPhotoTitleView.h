// The album grid's navigation title: a dark rounded button-like view with the album's name and an
// arrow that points down while the album drop-down is closed and up while it is open. A tap hands
// the current style to the tap callback.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <string>

class DZQPPhotoTitleView final : public UIView {
    RT_CLASS(DZQPPhotoTitleView, UIView)
public:
    DZQPPhotoTitleView()
        : DZQPPhotoTitleView(CGRectZero)
    {
    }
    explicit DZQPPhotoTitleView(CGRect frame);

    // Kept as given; the view shows the text handed to updateTitleView instead.
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // 0 closed (arrow down), 1 open (arrow up).
    int64_t style() const { return m_style; }
    void setStyle(int64_t style) { m_style = style; }
    rt::Ref<UILabel> titleLabel();
    rt::Ref<UIImageView> imageView();
    // Called with the style on a tap.
    const rt::Ref<rt::Block>& tapCallback() const { return m_tapCallback; }
    void setTapCallback(rt::Ref<rt::Block> callback) { m_tapCallback = std::move(callback); }

    // Shows `title`, sizes the view to it (label, 10 points, arrow, 10 points) and sets the arrow
    // for `style`; a style other than 0 or 1 leaves the arrow's picture.
    void updateTitleView(const std::string& title, int64_t style);
    void tapTitleView();
    void addTitleViewSubViews();

private:
    std::string m_title;
    int64_t m_style { 0 };
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIImageView> m_imageView;
    rt::Ref<rt::Block> m_tapCallback;
};
