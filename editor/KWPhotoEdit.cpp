#include "editor/KWPhotoEdit.h"

#include "editor/KWMEImageOutput.h"
#include "editor/UIImageKWME.h"

#include <algorithm>

rt::Ref<KWPhotoEdit> KWPhotoEdit::initWithEditImage(
    rt::Ref<UIImage> editImage, rt::Ref<UIImage> previewImage, rt::Ref<NSDictionary> data)
{
    return initWithEditImageDurations(
        std::move(editImage), std::move(previewImage), nullptr, std::move(data));
}

rt::Ref<KWPhotoEdit> KWPhotoEdit::initWithEditImageDurations(rt::Ref<UIImage> editImage,
    rt::Ref<UIImage> previewImage, rt::Ref<NSArray> durations, rt::Ref<NSDictionary> data)
{
    setEditingImage(std::move(previewImage), std::move(durations));
    m_editImage = std::move(editImage);
    m_editData = std::move(data);
    return rt::Ref<KWPhotoEdit>(this);
}

void KWPhotoEdit::setEditingImage(rt::Ref<UIImage> image, rt::Ref<NSArray> durations)
{
    m_editPreviewImage = std::move(image);
    m_durations = std::move(durations);
    const auto& result = m_editPreviewImage;
    if (!result)
        return;
    CGSize size = result->size();
    double shorter = std::min({ size.width, size.height, kPosterShorterSide });
    // Covering (shorter × shorter) makes the shorter side exactly `shorter`, the longer one rounded up.
    CGSize poster = UIImageKWME::KWME_scaleImageSizeBySize(size, CGSize { shorter, shorter }, true);
    const auto& frames = result->images();
    if (!frames.empty()) {
        m_editPosterImage = UIImageKWME::KWME_scaleToFitSize(frames.front(), poster);
        m_editPreviewData = m_durations && m_durations->count() == frames.size()
            ? KWMEGIFRepresentationWithDurations(result, m_durations, 0, nullptr)
            : KWMEGIFRepresentation(result);
    } else {
        m_editPosterImage = UIImageKWME::KWME_scaleToFitSize(result, poster);
        m_editPreviewData = KWMEJPEGRepresentation(result);
    }
}

RT_IMPLEMENT(KWPhotoEdit)
{
    cls.method<&KWPhotoEdit::initWithEditImage>("initWithEditImage:previewImage:data:");
    cls.method<&KWPhotoEdit::initWithEditImageDurations>("initWithEditImage:previewImage:durations:data:");
    cls.method<&KWPhotoEdit::editPosterImage>("editPosterImage");
    cls.method<&KWPhotoEdit::editPreviewImage>("editPreviewImage");
    cls.method<&KWPhotoEdit::editPreviewData>("editPreviewData");
    cls.method<&KWPhotoEdit::durations>("durations");
    cls.method<&KWPhotoEdit::editImage>("editImage");
    cls.method<&KWPhotoEdit::editData>("editData");
}
