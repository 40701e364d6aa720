#include "picker/JZQPImagePickerConfig.h"

#include "platform/base/NSString.h"

#include <algorithm>

rt::Ref<JZQPImagePickerConfig> JZQPImagePickerConfig::sharedInstance()
{
    static const rt::Ref<JZQPImagePickerConfig> shared = rt::make<JZQPImagePickerConfig>();
    return shared;
}

bool JZQPImagePickerConfig::allowPickingImage() const
{
    std::lock_guard guard(m_lock);
    return m_allowPickingImage;
}

void JZQPImagePickerConfig::setAllowPickingImage(bool allow)
{
    std::lock_guard guard(m_lock);
    m_allowPickingImage = allow;
}

bool JZQPImagePickerConfig::allowPickingVideo() const
{
    std::lock_guard guard(m_lock);
    return m_allowPickingVideo;
}

void JZQPImagePickerConfig::setAllowPickingVideo(bool allow)
{
    std::lock_guard guard(m_lock);
    m_allowPickingVideo = allow;
}

bool JZQPImagePickerConfig::showSelectedIndex() const
{
    std::lock_guard guard(m_lock);
    return m_showSelectedIndex;
}

void JZQPImagePickerConfig::setShowSelectedIndex(bool show)
{
    std::lock_guard guard(m_lock);
    m_showSelectedIndex = show;
}

bool JZQPImagePickerConfig::showPhotoCannotSelectLayer() const
{
    std::lock_guard guard(m_lock);
    return m_showPhotoCannotSelectLayer;
}

void JZQPImagePickerConfig::setShowPhotoCannotSelectLayer(bool show)
{
    std::lock_guard guard(m_lock);
    m_showPhotoCannotSelectLayer = show;
}

std::string JZQPImagePickerConfig::preferredLanguage() const
{
    std::lock_guard guard(m_lock);
    return m_preferredLanguage;
}

void JZQPImagePickerConfig::setPreferredLanguage(std::string language)
{
    std::lock_guard guard(m_lock);
    m_preferredLanguage = std::move(language);
}

rt::Ref<NSBundle> JZQPImagePickerConfig::languageBundle() const
{
    std::lock_guard guard(m_lock);
    return m_languageBundle;
}

void JZQPImagePickerConfig::setLanguageBundle(rt::Ref<NSBundle> bundle)
{
    std::lock_guard guard(m_lock);
    m_languageBundle = std::move(bundle);
}

long JZQPImagePickerConfig::gifPreviewMaxImagesCount() const
{
    std::lock_guard guard(m_lock);
    return m_gifPreviewMaxImagesCount;
}

void JZQPImagePickerConfig::setGifPreviewMaxImagesCount(long count)
{
    std::lock_guard guard(m_lock);
    m_gifPreviewMaxImagesCount = std::max(1L, count);
}

namespace {

rt::Ref<NSString> jzqpConfigPreferredLanguage(JZQPImagePickerConfig* self)
{
    return NSString::string(self->preferredLanguage());
}

void jzqpConfigSetPreferredLanguage(JZQPImagePickerConfig* self, NSString* language)
{
    self->setPreferredLanguage(language ? language->utf8() : std::string());
}

} // namespace

RT_IMPLEMENT(JZQPImagePickerConfig)
{
    cls.classMethod<&JZQPImagePickerConfig::sharedInstance>("sharedInstance");
    cls.property<&JZQPImagePickerConfig::allowPickingImage, &JZQPImagePickerConfig::setAllowPickingImage>(
        "allowPickingImage");
    cls.property<&JZQPImagePickerConfig::allowPickingVideo, &JZQPImagePickerConfig::setAllowPickingVideo>(
        "allowPickingVideo");
    cls.property<&JZQPImagePickerConfig::showSelectedIndex, &JZQPImagePickerConfig::setShowSelectedIndex>(
        "showSelectedIndex");
    cls.property<&JZQPImagePickerConfig::showPhotoCannotSelectLayer,
        &JZQPImagePickerConfig::setShowPhotoCannotSelectLayer>("showPhotoCannotSelectLayer");
    cls.property<&jzqpConfigPreferredLanguage, &jzqpConfigSetPreferredLanguage>(
        "preferredLanguage", rt::Ownership::Copy);
    cls.property<&JZQPImagePickerConfig::languageBundle, &JZQPImagePickerConfig::setLanguageBundle>(
        "languageBundle", rt::Ownership::Strong);
    cls.property<&JZQPImagePickerConfig::gifPreviewMaxImagesCount,
        &JZQPImagePickerConfig::setGifPreviewMaxImagesCount>("gifPreviewMaxImagesCount");
}
