// A still picture shown through one of the seventeen colour matrices, chosen by cmType (0: none).
// The matrix image is computed on the calling thread whenever the type or the picture changes.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

#include <string_view>

// The edit-data key of the colour-matrix type.
inline constexpr std::string_view kKWFilterViewDataKey = "KWFilterViewData";

class KWFilterView final : public UIView {
    RT_CLASS(KWFilterView, UIView)
public:
    KWFilterView();
    // Clear and aspect-fit, with an image view of the same kind filling it.
    explicit KWFilterView(CGRect frame);

    unsigned long cmType() const { return m_cmType; }
    // Stores the type and shows the unfiltered picture through its matrix.
    void setCmType(unsigned long cmType);
    rt::Ref<UIImageView> imageView() const { return m_imageView.lock(); }
    // The unfiltered picture.
    const rt::Ref<UIImage>& image() const { return m_defaultImage; }
    // Keeps the picture as the unfiltered one and shows it through the present matrix.
    void setImage(const rt::Ref<UIImage>& image);
    // What the image view shows.
    rt::Ref<UIImage> filterImage() const;
    // {"KWFilterViewData": cmType}, or nothing for type 0.
    rt::Ref<NSDictionary> data() const;
    // The number under "KWFilterViewData" through setCmType (0 when missing or no number).
    void setData(const rt::Ref<NSDictionary>& data);

protected:
    void layoutSubviews() override;

private:
    void commonInit();

    unsigned long m_cmType { 0 };
    rt::Weak<UIImageView> m_imageView;
    rt::Ref<UIImage> m_defaultImage;
};
