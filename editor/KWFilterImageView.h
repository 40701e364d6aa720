// The display view that runs the shown picture through a filter. No filter (the editor offers no
// filter tool) shows the picture as it is.
#pragma once

#include "editor/KWContextImageView.h"
#include "editor/KWFilter.h"

class KWFilterImageView : public KWContextImageView {
    RT_CLASS(KWFilterImageView, KWContextImageView)
public:
    using KWContextImageView::KWContextImageView;

    const rt::Ref<KWFilter>& filter() const { return m_filter; }
    void setFilter(rt::Ref<KWFilter> filter);

    // The inherited picture through the filter, at CIImageTime.
    rt::Ref<::CIImage> renderedCIImageInRect(CGRect rect) override;

private:
    rt::Ref<KWFilter> m_filter;
};
