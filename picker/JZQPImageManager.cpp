#include "picker/JZQPImageManager.h"

rt::Ref<JZQPImageManager> JZQPImageManager::manager()
{
    // A function-local static is made once under the compiler's own guard, whichever thread asks.
    static auto* shared = new rt::Ref<JZQPImageManager>(rt::make<JZQPImageManager>());
    return *shared;
}

#define JZQP_LOCKED_MEMBER(Type, getter, setter, member)                                                     \
    Type JZQPImageManager::getter() const                                                                    \
    {                                                                                                        \
        std::lock_guard guard(m_lock);                                                                       \
        return member;                                                                                       \
    }                                                                                                        \
    void JZQPImageManager::setter(Type value)                                                                \
    {                                                                                                        \
        Type old;                                                                                            \
        {                                                                                                    \
            std::lock_guard guard(m_lock);                                                                   \
            old = std::exchange(member, std::move(value));                                                   \
        }                                                                                                    \
    }

// The old value is let go outside the lock: releasing a block may release what it captured, which
// may ask the manager again.
JZQP_LOCKED_MEMBER(rt::Ref<PGBaseOption>, option, setOption, m_option)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropSuccessCallback, setCropSuccessCallback, m_cropSuccessCallback)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropFailCallback, setCropFailCallback, m_cropFailCallback)
JZQP_LOCKED_MEMBER(rt::Ref<rt::Block>, cropCancelCallback, setCropCancelCallback, m_cropCancelCallback)
JZQP_LOCKED_MEMBER(rt::Ref<UIImage>, originalEditImage, setOriginalEditImage, m_originalEditImage)

#undef JZQP_LOCKED_MEMBER

rt::Ref<rt::Block> JZQPImageManager::takeCropSuccessCallback()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_cropSuccessCallback, nullptr);
}

rt::Ref<rt::Block> JZQPImageManager::takeCropFailCallback()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_cropFailCallback, nullptr);
}

rt::Ref<NSError> JZQPCropError()
{
    return NSError::error("kiv.crop.error", -1);
}

RT_IMPLEMENT(JZQPImageManager)
{
    cls.classMethod<&JZQPImageManager::manager>("manager");
    cls.property<&JZQPImageManager::option, &JZQPImageManager::setOption>("option", rt::Ownership::Strong);
    cls.property<&JZQPImageManager::cropSuccessCallback, &JZQPImageManager::setCropSuccessCallback>(
        "cropSuccessCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::cropFailCallback, &JZQPImageManager::setCropFailCallback>(
        "cropFailCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::cropCancelCallback, &JZQPImageManager::setCropCancelCallback>(
        "cropCancelCallback", rt::Ownership::Copy);
    cls.property<&JZQPImageManager::originalEditImage, &JZQPImageManager::setOriginalEditImage>(
        "originalEditImage", rt::Ownership::Strong);
}
