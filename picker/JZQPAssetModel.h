// One asset of the picker's lists. The photo editor's full mode edits its `editedImage` when it has
// one, and the picker stores the edit's preview there.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

class JZQPAssetModel final : public rt::Object {
    RT_CLASS(JZQPAssetModel, rt::Object)
public:
    JZQPAssetModel() = default;

    const rt::Ref<UIImage>& editedImage() const { return m_editedImage; }
    void setEditedImage(rt::Ref<UIImage> image) { m_editedImage = std::move(image); }

private:
    rt::Ref<UIImage> m_editedImage;
};
