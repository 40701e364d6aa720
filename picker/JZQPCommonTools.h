// Small answers every picker page asks: the notch, the status bar's height and the application's
// info dictionary.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Declare.h"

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
    // The outside icon font at `size`, or the system font when the font file cannot be loaded.
    static rt::Ref<UIFont> qp_iconFontOfSize(double size);
};
