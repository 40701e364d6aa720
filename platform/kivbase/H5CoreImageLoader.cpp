#include "platform/kivbase/H5CoreImageLoader.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/JZKivImageLoader.h"
#include "platform/runtime/Message.h"

#include <algorithm>

rt::Ref<H5CoreImageLoader> H5CoreImageLoader::sharedLoader()
{
    static const rt::Ref<H5CoreImageLoader> loader = [] {
        auto made = rt::make<H5CoreImageLoader>();
        made->makePermanent();
        return made;
    }();
    return loader;
}

void H5CoreImageLoader::loadImage(const rt::Ref<NSString>& url, const rt::Id& delegate, const rt::Id& context)
{
    if (!url || !delegate)
        return;
    uint64_t serial;
    {
        std::lock_guard lock(m_lock);
        serial = m_nextSerial++;
        m_requests.push_back({ serial, rt::Weak<rt::Object>(delegate), delegate.get() });
    }
    rt::Ref<H5CoreImageLoader> self(this);
    JZKivImageLoader::load(
        url->utf8(), [self, serial, context](rt::Ref<UIImage> image, rt::Ref<NSData> data) {
            self->answer(serial, std::move(image), std::move(data), context);
        });
}

void H5CoreImageLoader::cancelLoadsForDelegate(const rt::Object* delegate)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_requests, [&](const Request& each) { return each.delegateAddress == delegate; });
}

size_t H5CoreImageLoader::pendingCount() const
{
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

void H5CoreImageLoader::answer(uint64_t serial, rt::Ref<UIImage> image, rt::Ref<NSData> data, rt::Id context)
{
    rt::Id delegate;
    {
        std::lock_guard lock(m_lock);
        auto found = std::find_if(
            m_requests.begin(), m_requests.end(), [&](const Request& each) { return each.serial == serial; });
        if (found == m_requests.end())
            return; // cancelled
        delegate = found->delegate.lock();
        m_requests.erase(found);
    }
    if (!delegate)
        return;
    if (!image) {
        static const rt::SEL failed = rt::sel("imageloadError:userInfo:");
        if (rt::respondsTo(delegate, failed)) {
            auto error = NSError::error("H5CoreImageLoader", data ? 2 : 1);
            rt::send<void>(delegate, failed, rt::Id(error), context);
        }
        return;
    }
    static const rt::SEL typed = rt::sel("imageLoaded:type:userInfo:");
    static const rt::SEL plain = rt::sel("imageLoaded:userInfo:");
    if (rt::respondsTo(delegate, typed)) {
        auto format = data ? JZDataHelpers::jz_imageFormat(data->bytes()) : JZImageFormat::Unknown;
        rt::send<void>(delegate, typed, rt::Id(image),
            nsstr(JZDataHelpers::jz_imageFormatStr(static_cast<long>(format))), context);
    } else if (rt::respondsTo(delegate, plain)) {
        rt::send<void>(delegate, plain, rt::Id(image), context);
    }
}

RT_IMPLEMENT(H5CoreImageLoader)
{
    cls.classMethod<&H5CoreImageLoader::sharedLoader>("sharedLoader");
    cls.method<&H5CoreImageLoader::loadImage>("loadImage:withDelegate:withContext:");
}
