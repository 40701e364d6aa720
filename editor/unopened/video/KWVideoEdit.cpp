#include "editor/unopened/video/KWVideoEdit.h"

#include "editor/UIImageKWME.h"
#include "editor/unopened/video/AVAssetKWAssetDegress.h"
#include "platform/avfoundation/AVURLAsset.h"

#include <cmath>

rt::Ref<KWVideoEdit> KWVideoEdit::initWithEditAsset(
    const rt::Ref<AVAsset>& asset, const rt::Ref<NSURL>& finalURL, const rt::Ref<NSDictionary>& data)
{
    auto edit = rt::make<KWVideoEdit>();
    edit->m_asset = asset;
    edit->m_finalURL = finalURL;
    edit->m_data = data;
    edit->createfirstImage();
    return edit;
}

void KWVideoEdit::createfirstImage()
{
    // The exported file is what the caller keeps, so its length and picture are the ones shown.
    rt::Ref<AVAsset> measured
        = m_finalURL ? rt::Ref<AVAsset>(AVURLAsset::URLAssetWithURL(m_finalURL)) : m_asset;
    if (!measured)
        return;
    double seconds = CMTimeGetSeconds(measured->duration());
    m_duration = std::isfinite(seconds) ? seconds : 0;
    m_previewImage = AVAssetKWAssetDegress::kw_firstImage(measured, nullptr);
    if (!m_previewImage)
        return;
    CGSize poster = UIImageKWME::KWME_scaleImageSizeBySize(m_previewImage->size(), { 160, 160 }, true);
    m_posterImage = UIImageKWME::KWME_scaleToFitSize(m_previewImage, poster);
}

RT_IMPLEMENT(KWVideoEdit)
{
    cls.method<&KWVideoEdit::editPosterImage>("editPosterImage")
        .method<&KWVideoEdit::editPreviewImage>("editPreviewImage")
        .method<&KWVideoEdit::editFinalURL>("editFinalURL")
        .method<&KWVideoEdit::editAsset>("editAsset")
        .method<&KWVideoEdit::editData>("editData")
        .method<&KWVideoEdit::duration>("duration");
}
