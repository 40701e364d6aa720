// The canvas's image layer: the animated-image view whose filter is chosen by an effect type, kept
// as its edit data. Type 0 is no filter.
#pragma once

#include "editor/KWFilterGifView.h"
#include "platform/base/NSDictionary.h"

class KWDataFilterImageView final : public KWFilterGifView {
    RT_CLASS(KWDataFilterImageView, KWFilterGifView)
public:
    using KWFilterGifView::KWFilterGifView;

    unsigned long type() const { return m_type; }
    // Takes the filter of the effect type (KWFilterForType); a type without one shows the picture
    // unfiltered.
    void setType(unsigned long type);
    // {"KWDataFilterImageViewData": type}, or nothing for type 0.
    rt::Ref<NSDictionary> data() const;
    // The type under "KWDataFilterImageViewData" (0 when absent).
    void setData(const rt::Ref<NSDictionary>& data);

private:
    unsigned long m_type { 0 };
};
