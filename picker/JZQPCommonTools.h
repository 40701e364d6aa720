// Small answers every picker page asks: the notch, the status bar's height, the application's info
// dictionary, a title's width, and the road into the photo editors.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string_view>

class JZQPAssetModel;
class PGBaseOption;
class UIImage;
class UINavigationController;

class JZQPCommonTools final : public rt::Object {
    RT_CLASS(JZQPCommonTools, rt::Object)
public:
    // Whether the device is one of the phones with a notch (PTDeviceOSInfo's device type).
    static bool qp_isIPhoneX();
    // 44 with a notch, else 20.
    static double qp_statusBarHeight();
    // The main bundle's info dictionary when it has entries, else the "Info.plist" resource's
    // contents, else an empty dictionary (never nothing).
    static rt::Ref<NSDictionary> qp_getInfoDictionary();
    // `sentence` with the application's name (the info dictionary's "CFBundleDisplayName", else
    // its "CFBundleName") in place of its first "%@". The name goes in as text, never as a format.
    static std::string qp_sentenceWithAppName(std::string sentence);
    // The outside icon font at `size`, or the system font when the font file cannot be loaded.
    static rt::Ref<UIFont> qp_iconFontOfSize(double size);
    // The width of a one-line title in the system font of `fontSize`, without limits.
    static double qp_textWidth(std::string_view text, double fontSize);

    // The crop-only editor for `option`, reporting to `delegate`; none when no editor is linked in.
    static rt::Id qp_makeCropEditor(const rt::Ref<PGBaseOption>& option, rt::Id delegate);
    // The picture an editor starts from: the model's last edit, else its asset's original data
    // (network allowed), decoded where it arrives. `done` runs on main, always after this returns,
    // with the picture or none (a failed download, data that is no picture).
    static void qp_loadEditorImage(
        const rt::Ref<JZQPAssetModel>& model, std::function<void(rt::Ref<UIImage>)> done);
    // Hides the status bar and pushes the editor without animation (the editors draw their own
    // bars); false when there is nothing to push or nothing to push onto.
    static bool qp_pushEditor(UINavigationController* navigation, rt::Id editor);
};
