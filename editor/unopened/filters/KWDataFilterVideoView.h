// The video surface of the editor's clipping view: a filtering video view whose filter is chosen
// by an effect type, kept as its edit data. Type 0, and any type without an effect, shows the video
// unfiltered.
#pragma once

#include "editor/unopened/filters/KWFilterVideoView.h"
#include "platform/base/NSDictionary.h"

#include <string_view>

// The edit-data key of the effect type.
inline constexpr std::string_view kKWDataFilterVideoViewDataKey = "KWDataFilterVideoViewData";

class KWDataFilterVideoView final : public KWFilterVideoView {
    RT_CLASS(KWDataFilterVideoView, KWFilterVideoView)
public:
    using KWFilterVideoView::KWFilterVideoView;

    unsigned long type() const { return m_type; }
    // Stores the type and takes its filter (KWFilterForType); none outside 1 to 12.
    void setType(unsigned long type);
    // {"KWDataFilterVideoViewData": type}, or nothing for type 0.
    rt::Ref<NSDictionary> data() const;
    // The number under "KWDataFilterVideoViewData" as the type; 0 when it is missing or no number.
    void setData(const rt::Ref<NSDictionary>& data);

private:
    unsigned long m_type { 0 };
};
