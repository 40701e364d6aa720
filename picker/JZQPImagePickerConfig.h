// The picker settings that outlive one picker: the latest picker's media kinds and selection looks,
// which the pages and the asset manager read, and the most GIF frames decoding keeps. One instance
// for the process; GIF decoding reads it off the main thread, so every member is guarded.
#pragma once

#include "platform/base/NSBundle.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string>

class JZQPImagePickerConfig final : public rt::Object {
    RT_CLASS(JZQPImagePickerConfig, rt::Object)
public:
    JZQPImagePickerConfig() = default;

    // Made once, whichever thread asks first.
    static rt::Ref<JZQPImagePickerConfig> sharedInstance();

    // Both kinds pass until a picker says otherwise, so listing before any picker refuses nothing.
    bool allowPickingImage() const;
    void setAllowPickingImage(bool allow);
    bool allowPickingVideo() const;
    void setAllowPickingVideo(bool allow);
    bool showSelectedIndex() const;
    void setShowSelectedIndex(bool show);
    bool showPhotoCannotSelectLayer() const;
    void setShowPhotoCannotSelectLayer(bool show);
    // Stored only: empty unless a picker sets it.
    std::string preferredLanguage() const;
    void setPreferredLanguage(std::string language);
    rt::Ref<NSBundle> languageBundle() const;
    void setLanguageBundle(rt::Ref<NSBundle> bundle);
    // The most frames GIF decoding keeps (200); values below 1 count as 1.
    long gifPreviewMaxImagesCount() const;
    void setGifPreviewMaxImagesCount(long count);

private:
    mutable std::mutex m_lock;
    bool m_allowPickingImage { true };
    bool m_allowPickingVideo { true };
    bool m_showSelectedIndex { false };
    bool m_showPhotoCannotSelectLayer { false };
    std::string m_preferredLanguage;
    rt::Ref<NSBundle> m_languageBundle;
    long m_gifPreviewMaxImagesCount { 200 };
};
