#include "editor/unopened/stickers/JRStickerContent.h"

#include "editor/unopened/JRIntegerValue.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/JRPHAssetManager.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PHAsset.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <memory>

namespace {

// The integer value of a stored state: numbers and texts have one, anything else reads as 0.
// What a background read needs, taken on the caller's thread: the shared download manager is
// made on first use there, never on the queue.
struct JRStickerBytesSource final {
    JRStickerContentType type { JRStickerContentTypeNone };
    rt::Ref<NSURL> url;
    rt::Ref<KWDownloadManager> manager;

    rt::Ref<NSData> read() const
    {
        if (type == JRStickerContentTypeRemote)
            return manager->dataFromSandboxWithURL(url.get());
        return NSData::dataWithContentsOfFile(url->path());
    }
};

JRStickerBytesSource jrStickerBytesSource(JRStickerContentType type, const rt::Id& content)
{
    JRStickerBytesSource source;
    source.type = type;
    source.url = rt::dynamicCast<NSURL>(content);
    if (type == JRStickerContentTypeRemote)
        source.manager = KWDownloadManager::shareKWDownloadManager();
    return source;
}

} // namespace

rt::Ref<JRStickerContent> JRStickerContent::stickerContentWithContent(rt::Id content)
{
    return rt::make<JRStickerContent>()->initWithContent(std::move(content));
}

rt::Ref<JRStickerContent> JRStickerContent::initWithContent(rt::Id content)
{
    m_content = std::move(content);
    m_state = JRStickerContentStateNone;
    m_progress = 0;
    return rt::Ref<JRStickerContent>(this);
}

rt::Ref<JRStickerContent> JRStickerContent::initWithDictionary(const NSDictionary* dictionary)
{
    m_content = dictionary ? dictionary->objectForKey(JRStickerContentContentKey) : nullptr;
    m_progress = 0;
    m_state = dictionary ? jrIntegerValueOf(dictionary->objectForKey(JRStickerContentStateKey).get()) : 0;
    return rt::Ref<JRStickerContent>(this);
}

rt::Ref<NSDictionary> JRStickerContent::dictionary()
{
    if (m_state == JRStickerContentStateDownloading)
        m_state = JRStickerContentStateNone;
    auto dictionary = NSMutableDictionary::dictionary();
    if (m_content)
        dictionary->setObject(m_content, JRStickerContentContentKey);
    dictionary->setObject(NSNumber::numberWithLongLong(m_state), JRStickerContentStateKey);
    return dictionary;
}

JRStickerContentType JRStickerContent::type() const
{
    if (auto url = rt::dynamicCast<NSURL>(m_content))
        return url->scheme() == "file" ? JRStickerContentTypeFile : JRStickerContentTypeRemote;
    if (rt::dynamicCast<PHAsset>(m_content))
        return JRStickerContentTypeAsset;
    return JRStickerContentTypeNone;
}

void JRStickerContent::jr_getData(JRStickerDataBlock block) const
{
    if (!block)
        return;
    JRStickerContentType kind = type();
    if (m_state != JRStickerContentStateReady || kind == JRStickerContentTypeNone) {
        block(nullptr);
        return;
    }
    if (kind == JRStickerContentTypeAsset) {
        JRPHAssetManager::jr_GetPhotoDataWithAsset(
            m_content.get(), [block](rt::Ref<NSData> data, rt::Ref<NSDictionary>, bool) { block(data); },
            nullptr);
        return;
    }
    auto source = jrStickerBytesSource(kind, m_content);
    JRConfigTool::shareInstance()->concurrentQueue().async([source, block] {
        auto data = source.read();
        dsp::Queue::main().async([block, data] { block(data); });
    });
}

void JRStickerContent::jr_getImage(JRStickerImageBlock block) const
{
    if (!block)
        return;
    JRStickerContentType kind = type();
    if (m_state != JRStickerContentStateReady || kind == JRStickerContentTypeNone) {
        block(nullptr, false);
        return;
    }
    CGRect screen = UIScreen::mainScreen()->bounds();
    if (kind == JRStickerContentTypeAsset) {
        JRPHAssetManager::jr_GetPhotoWithAsset(
            m_content.get(), screen.size.width,
            [block](rt::Ref<UIImage> image, rt::Ref<NSDictionary>, bool degraded) { block(image, degraded); },
            nullptr);
        return;
    }
    double side = std::max(screen.size.width, screen.size.height);
    auto source = jrStickerBytesSource(kind, m_content);
    JRConfigTool::shareInstance()->concurrentQueue().async([source, block, side] {
        auto data = source.read();
        auto image = data ? dataDecodedImageWithSize(data.get(), { side, side }, 1) : nullptr;
        dsp::Queue::main().async([block, image] { block(image, false); });
    });
}

void JRStickerContent::jr_getImageAndData(JRStickerImageAndDataBlock block) const
{
    if (!block)
        return;
    // Both answers arrive on the main queue, one after the other.
    struct Slots final {
        rt::Ref<UIImage> image;
        rt::Ref<NSData> data;
        bool answered { false };
    };
    auto slots = std::make_shared<Slots>();
    auto answerWhenBoth = [slots, block] {
        if (!slots->image || !slots->data || slots->answered)
            return;
        slots->answered = true;
        block(slots->data, slots->image);
    };
    jr_getImage([slots, answerWhenBoth](rt::Ref<UIImage> image, bool degraded) {
        if (degraded)
            return;
        slots->image = std::move(image);
        answerWhenBoth();
    });
    jr_getData([slots, answerWhenBoth](rt::Ref<NSData> data) {
        slots->data = std::move(data);
        answerWhenBoth();
    });
}

namespace {

rt::Ref<JRStickerContent> jrStickerContentWithContent(rt::Class*, rt::Id content)
{
    return JRStickerContent::stickerContentWithContent(std::move(content));
}

rt::Ref<JRStickerContent> jrStickerInitWithDictionary(JRStickerContent* self, rt::Id dictionary)
{
    return self->initWithDictionary(rt::dynamicCast<NSDictionary>(dictionary).get());
}

} // namespace

RT_IMPLEMENT(JRStickerContent)
{
    cls.classMethod<&jrStickerContentWithContent>("stickerContentWithContent:");
    cls.method<&JRStickerContent::initWithContent>("initWithContent:");
    cls.method<&jrStickerInitWithDictionary>("initWithDictionary:");
    cls.method<&JRStickerContent::dictionary>("dictionary");
    cls.method<&JRStickerContent::type>("type");
    cls.property<&JRStickerContent::content, &JRStickerContent::setContent>("content", rt::Ownership::Strong);
    cls.property<&JRStickerContent::state, &JRStickerContent::setState>("state", rt::Ownership::Assign);
    cls.property<&JRStickerContent::progress, &JRStickerContent::setProgress>(
        "progress", rt::Ownership::Assign);
}
