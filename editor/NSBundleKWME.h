// The editor's bundle category NSBundle (KWME): its resource bundle "JZMediaEditingController", the
// images in it and the editor's texts. Main thread, as interface code.
#pragma once

#include "platform/base/NSBundle.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"

#include <optional>
#include <string>
#include <string_view>

class NSBundleKWME final {
public:
    // The folder bundle "JZMediaEditingController.bundle" in the bundle that holds the editor's
    // code. Kept once found; nothing while it is absent, and looked up again at the next call.
    static rt::Ref<NSBundle> KW_mediaEditingBundle();
    // The image `name` ("EditImageRevokeBtn.png"; without an extension ".png" is meant) from
    // `directory` of the editor's bundle (its root when empty): the "@2x" file first, then the
    // plain file, then the application's image of the full name. Nothing when none is found or the
    // name would leave the bundle.
    static rt::Ref<UIImage> KWME_imageNamed(std::string_view name, std::string_view directory);
    static rt::Ref<UIImage> KWME_imageNamed(std::string_view name);
    static rt::Ref<UIImage> KWME_stickersImageNamed(std::string_view name);
    static rt::Ref<UIImage> KWME_audioTrackImageNamed(std::string_view name);
    static rt::Ref<UIImage> KWME_brushImageNamed(std::string_view name);
    // The sticker folder of the editor's bundle, or nothing.
    static std::optional<std::string> KWME_stickersPath();
    // The user text of an editor key ("_KWME_oKButtonTitle") from the shared localisation tables;
    // `value` is accepted for the callers' sake and not used.
    static rt::Ref<NSString> KWME_localizedStringForKey(std::string_view key);
    static rt::Ref<NSString> KWME_localizedStringForKey(std::string_view key, std::string_view value);

    // Test side: forgets the bundle found, so the next call looks it up again.
    static void KW_forgetMediaEditingBundle();
};
