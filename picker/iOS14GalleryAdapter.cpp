#include "picker/iOS14GalleryAdapter.h"

#include "platform/uikit/UIDevice.h"

iOS14GalleryAdapter::~iOS14GalleryAdapter()
{
    // The library holds observers weakly and lets go of the dead ones when asked to drop one: this
    // adapter is one of them by now.
    if (m_observing)
        PHPhotoLibrary::sharedPhotoLibrary()->unregisterChangeObserver(nullptr);
}

int64_t iOS14GalleryAdapter::status() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

void iOS14GalleryAdapter::setStatus(int64_t status)
{
    std::lock_guard guard(m_lock);
    m_status = status;
}

rt::Ref<rt::Block> iOS14GalleryAdapter::changeBlock() const
{
    std::lock_guard guard(m_lock);
    return m_changeBlock;
}

void iOS14GalleryAdapter::setChangeBlock(rt::Ref<rt::Block> block)
{
    rt::Ref<rt::Block> old;
    {
        std::lock_guard guard(m_lock);
        old = std::exchange(m_changeBlock, std::move(block));
    }
}

void iOS14GalleryAdapter::adapatar()
{
    if (!UIDevice::currentDevice()->isSystemVersionAtLeast(14))
        return;
    PHPhotoLibrary::sharedPhotoLibrary()->registerChangeObserver(rt::Id(this));
    auto status = PHPhotoLibrary::authorizationStatusForAccessLevel(PHAccessLevelReadWrite);
    std::lock_guard guard(m_lock);
    m_observing = true;
    m_status = status;
}

void iOS14GalleryAdapter::photoLibraryDidChange(rt::Ref<PHChange> change)
{
    if (auto block = changeBlock())
        block->call(change);
}

RT_IMPLEMENT(iOS14GalleryAdapter)
{
    cls.property<&iOS14GalleryAdapter::status, &iOS14GalleryAdapter::setStatus>("status");
    cls.property<&iOS14GalleryAdapter::changeBlock, &iOS14GalleryAdapter::setChangeBlock>(
        "changeBlock", rt::Ownership::Copy);
    cls.method<&iOS14GalleryAdapter::adapatar>("adapatar");
    cls.method<&iOS14GalleryAdapter::photoLibraryDidChange>("photoLibraryDidChange:");
}
