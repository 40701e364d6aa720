// The display view that runs the shown picture through a filter. No filter (the editor offers no
// filter tool) shows the picture as it is.
#pragma once

#include "editor/KWContextImageView.h"

class KWFilterImageView : public KWContextImageView {
    RT_CLASS(KWFilterImageView, KWContextImageView)
public:
    using KWContextImageView::KWContextImageView;

    const rt::Id& filter() const { return m_filter; }
    void setFilter(rt::Id filter);

private:
    rt::Id m_filter;
};
