// Watches the photo library for the album grid while access may be limited: it records the
// read-write status when it starts and hands each change to its block. It observes from adapatar
// until it is released; the block runs on the library's queue, where the change is reported, and
// whoever sets it moves to main itself.
#pragma once

#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <mutex>

class iOS14GalleryAdapter final : public rt::Object {
    RT_CLASS(iOS14GalleryAdapter, rt::Object)
public:
    iOS14GalleryAdapter() = default;
    ~iOS14GalleryAdapter() override;

    // The read-write status read by adapatar (4: limited); 0 before, and on systems before 14.
    int64_t status() const;
    void setStatus(int64_t status);
    // Takes the library's PHChange ("v@?@").
    rt::Ref<rt::Block> changeBlock() const;
    void setChangeBlock(rt::Ref<rt::Block> block);

    // Starts observing (iOS 14 or later only) and reads the status.
    void adapatar();
    // The observer callback.
    void photoLibraryDidChange(rt::Ref<PHChange> change);

private:
    mutable std::mutex m_lock;
    int64_t m_status { 0 };
    rt::Ref<rt::Block> m_changeBlock;
    bool m_observing { false };
};
