// The result of a video edit: the source video, the file the export wrote, the canvas's edit data
// from which the editor rebuilds itself, and what the record measures once when it is made (the
// length, the first picture and a small poster). Immutable; made on the main queue, and making it
// blocks for the measuring (it reads the file and decodes its first picture).
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

class KWVideoEdit final : public rt::Object {
    RT_CLASS(KWVideoEdit, rt::Object)
public:
    KWVideoEdit() = default;

    // Keeps the three and measures the exported file when there is one, else the source asset.
    static rt::Ref<KWVideoEdit> initWithEditAsset(
        const rt::Ref<AVAsset>& asset, const rt::Ref<NSURL>& finalURL, const rt::Ref<NSDictionary>& data);

    // The preview scaled so that its shorter side is 160 points (each side rounded up).
    const rt::Ref<UIImage>& editPosterImage() const { return m_posterImage; }
    // The measured video's first picture, bounded by the screen's pixels; nothing without one.
    const rt::Ref<UIImage>& editPreviewImage() const { return m_previewImage; }
    const rt::Ref<NSURL>& editFinalURL() const { return m_finalURL; }
    const rt::Ref<AVAsset>& editAsset() const { return m_asset; }
    const rt::Ref<NSDictionary>& editData() const { return m_data; }
    // The measured video's length in seconds; 0 without a video, or when its length is not a
    // number of seconds (a file that does not load).
    double duration() const { return m_duration; }

private:
    void createfirstImage();

    rt::Ref<UIImage> m_posterImage;
    rt::Ref<UIImage> m_previewImage;
    rt::Ref<NSURL> m_finalURL;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<NSDictionary> m_data;
    double m_duration { 0 };
};
