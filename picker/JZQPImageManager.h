// The media picker's one asset manager. Beside the photo library it is the crop hand-over channel:
// whoever opens a crop sets the options and the three callbacks first, and the crop editor reads
// them. The callbacks are called from the global queue as well as the main thread, so every member
// is read and written under the manager's lock; a reader gets its own reference.
#pragma once

#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/PGGalleryOption.h"

#include <mutex>

class JZQPImageManager final : public rt::Object {
    RT_CLASS(JZQPImageManager, rt::Object)
public:
    JZQPImageManager() = default;

    // The shared instance, made once whichever thread asks first.
    static rt::Ref<JZQPImageManager> manager();

    // The current capture options (the camera stores its own kind here too); nothing until a
    // capture plug-in sets them, and nothing clears them.
    rt::Ref<PGBaseOption> option() const;
    void setOption(rt::Ref<PGBaseOption> option);

    // Takes the cropped UIImage ("v@?@"); called once, then cleared by the crop editor.
    rt::Ref<rt::Block> cropSuccessCallback() const;
    void setCropSuccessCallback(rt::Ref<rt::Block> callback);
    // Takes the NSError of a crop without a result; called once, then cleared.
    rt::Ref<rt::Block> cropFailCallback() const;
    void setCropFailCallback(rt::Ref<rt::Block> callback);
    // Takes the crop editor's view controller when the user cancels; never cleared.
    rt::Ref<rt::Block> cropCancelCallback() const;
    void setCropCancelCallback(rt::Ref<rt::Block> callback);
    // What the crop editor puts back on Reset: the image of the latest crop that set it.
    rt::Ref<UIImage> originalEditImage() const;
    void setOriginalEditImage(rt::Ref<UIImage> image);

    // Takes the success callback out (it is called once): nothing when none is set.
    rt::Ref<rt::Block> takeCropSuccessCallback();
    rt::Ref<rt::Block> takeCropFailCallback();

private:
    mutable std::mutex m_lock;
    rt::Ref<PGBaseOption> m_option;
    rt::Ref<rt::Block> m_cropSuccessCallback;
    rt::Ref<rt::Block> m_cropFailCallback;
    rt::Ref<rt::Block> m_cropCancelCallback;
    rt::Ref<UIImage> m_originalEditImage;
};

// The error a crop without a result reports: domain "kiv.crop.error", code -1, no user information.
rt::Ref<NSError> JZQPCropError();
