// The engine's image loader as delegates see it (`[QNDCore Instance].imageLoader`): an image by
// URL text (what JZKivImageLoader::load reads), answered on the main queue to a delegate held
// weakly, with the caller's context as `userInfo`. One process-wide loader; the engine hands out
// that one.
//
// The delegate protocol H5CoreImageLoaderDelegate, by message:
//     imageLoaded:type:userInfo:   the decoded image, the lower-case name of the bytes' format
//                                  ("png", "jpeg", ...), the context; preferred when answered
//     imageLoaded:userInfo:        the decoded image and the context, otherwise
//     imageloadError:userInfo:     an error and the context, when nothing could be read or the
//                                  bytes are no image (only when answered)
// A delegate that went away, or whose requests were cancelled, hears nothing.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <mutex>
#include <vector>

class H5CoreImageLoader final : public rt::Object {
    RT_CLASS(H5CoreImageLoader, rt::Object)
public:
    H5CoreImageLoader() = default;

    static rt::Ref<H5CoreImageLoader> sharedLoader();

    // loadImage:withDelegate:withContext: — nothing for a missing URL or delegate.
    void loadImage(const rt::Ref<NSString>& url, const rt::Id& delegate, const rt::Id& context);
    // Drops the answers still due to `delegate` (a view that asks for a newer picture).
    void cancelLoadsForDelegate(const rt::Object* delegate);
    // The requests still waiting for their answer.
    size_t pendingCount() const;

private:
    struct Request {
        uint64_t serial;
        rt::Weak<rt::Object> delegate;
        const rt::Object* delegateAddress;
    };
    void answer(uint64_t serial, rt::Ref<UIImage> image, rt::Ref<NSData> data, rt::Id context);

    mutable std::mutex m_lock;
    std::vector<Request> m_requests;
    uint64_t m_nextSerial { 1 };
};
