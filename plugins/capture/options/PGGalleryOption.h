// The gallery plug-in's options; the declared type of the picker manager's current options.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "plugins/capture/options/PGBaseOption.h"

#include <cstdint>

class PGGalleryOption : public PGBaseOption {
    RT_CLASS(PGGalleryOption, PGBaseOption)
public:
    // A gallery crop is scaled to its size and encoded at 80 unless the page says otherwise, and
    // the user chooses between original and compressed pictures.
    PGGalleryOption()
    {
        m_quality = 80;
        m_resize = true;
        m_compressMode = 2;
    }

    // A new option with the defaults, then parse(options, staffRect).
    static rt::Ref<PGGalleryOption> optionWithJSON(const rt::Object* options, CGRect staffRect);
    // Options that are no dictionary leave every default (savePath stays nothing, maximum 0);
    // otherwise the base parse, then the pick's own keys. A multiple pick into a path that names a
    // file goes into that file's folder; "maximum" is 9 unless the page gives a number.
    void parse(const rt::Object* options, CGRect staffRect) override;

    // Kinds offered: 0 images and videos, 1 images, 2 videos.
    int64_t filters() const { return m_filters; }
    void setFilters(int64_t filters) { m_filters = filters; }
    bool multiple() const { return m_multiple; }
    void setMultiple(bool multiple) { m_multiple = multiple; }
    // The most items a multiple pick takes.
    int64_t maximum() const { return m_maximum; }
    void setMaximum(int64_t maximum) { m_maximum = maximum; }
    // The over-maximum event's callback id; the plug-in sets it from its call.
    const rt::Ref<NSString>& onmaxedCBId() const { return m_onmaxedCBId; }
    void setOnmaxedCBId(rt::Ref<NSString> callbackId) { m_onmaxedCBId = std::move(callbackId); }
    // Paths (texts) of items to preselect.
    const rt::Ref<NSArray>& selected() const { return m_selected; }
    void setSelected(rt::Ref<NSArray> selected) { m_selected = std::move(selected); }
    // Show the alert about limited photo-library access.
    bool permissionAlert() const { return m_permissionAlert; }
    void setPermissionAlert(bool alert) { m_permissionAlert = alert; }
    // The picker's done-button title.
    const rt::Ref<NSString>& confirmText() const { return m_confirmText; }
    void setConfirmText(rt::Ref<NSString> text) { m_confirmText = std::move(text); }
    // The preview offers the photo editor.
    bool editable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

private:
    int64_t m_filters { 1 };
    bool m_multiple { false };
    int64_t m_maximum { 0 };
    rt::Ref<NSString> m_onmaxedCBId;
    rt::Ref<NSArray> m_selected;
    bool m_permissionAlert { false };
    rt::Ref<NSString> m_confirmText;
    bool m_editable { true };
};
