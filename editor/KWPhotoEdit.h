// What a finished photo edit hands back: the unedited image, the rendered result, a poster whose
// shorter side is at most 160 points, the result encoded (GIF when animated, JPEG otherwise), the
// frame durations and the canvas's edit data, which lets the editor reopen the edit. Everything is
// computed once, during construction, on the caller's thread (the editor builds it off the main
// thread); afterwards the object only answers. The runtime class answers the initialisers and the
// getters by their selectors.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

class KWPhotoEdit final : public rt::Object {
    RT_CLASS(KWPhotoEdit, rt::Object)
public:
    KWPhotoEdit() = default;

    // initWithEditImage:previewImage:data: — the next one without durations.
    rt::Ref<KWPhotoEdit> initWithEditImage(
        rt::Ref<UIImage> editImage, rt::Ref<UIImage> previewImage, rt::Ref<NSDictionary> data);
    // initWithEditImage:previewImage:durations:data: — stores the result and its durations (numbers
    // of seconds, per frame, or nothing), computes poster and data, then keeps the source image and
    // the edit data. Answers the receiver.
    rt::Ref<KWPhotoEdit> initWithEditImageDurations(rt::Ref<UIImage> editImage, rt::Ref<UIImage> previewImage,
        rt::Ref<NSArray> durations, rt::Ref<NSDictionary> data);

    // The result scaled so that its shorter side is at most 160 points (the first frame of an
    // animated result).
    const rt::Ref<UIImage>& editPosterImage() const { return m_editPosterImage; }
    const rt::Ref<UIImage>& editPreviewImage() const { return m_editPreviewImage; }
    // GIF for an animated result, JPEG otherwise; nothing when encoding failed.
    const rt::Ref<NSData>& editPreviewData() const { return m_editPreviewData; }
    const rt::Ref<NSArray>& durations() const { return m_durations; }
    const rt::Ref<UIImage>& editImage() const { return m_editImage; }
    const rt::Ref<NSDictionary>& editData() const { return m_editData; }

    // The poster's shorter side at most.
    static constexpr double kPosterShorterSide = 160;

private:
    void setEditingImage(rt::Ref<UIImage> image, rt::Ref<NSArray> durations);

    rt::Ref<UIImage> m_editPosterImage;
    rt::Ref<UIImage> m_editPreviewImage;
    rt::Ref<NSData> m_editPreviewData;
    rt::Ref<NSArray> m_durations;
    rt::Ref<UIImage> m_editImage;
    rt::Ref<NSDictionary> m_editData;
};
