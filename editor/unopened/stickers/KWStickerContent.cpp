#include "editor/unopened/stickers/KWStickerContent.h"

#include "platform/runtime/Message.h"

KWStickerContent::KWStickerContent(rt::Ref<NSString> title, rt::Ref<NSArray> contents)
    : m_title(std::move(title))
    , m_contents(std::move(contents))
{
}

rt::Ref<KWStickerContent> KWStickerContent::stickerContentWithTitle(
    rt::Ref<NSString> title, rt::Ref<NSArray> contents)
{
    return rt::make<KWStickerContent>(std::move(title), std::move(contents));
}

rt::Ref<KWStickerContent> KWStickerContent::initWithTitle(rt::Ref<NSString> title, rt::Ref<NSArray> contents)
{
    m_title = std::move(title);
    m_contents = std::move(contents);
    return rt::Ref<KWStickerContent>(this);
}

namespace {

rt::Id stickerContentOfClass(rt::Class* cls, rt::Ref<NSString> title, rt::Ref<NSArray> contents)
{
    if (!cls)
        return nullptr;
    return rt::send<rt::Id>(cls->alloc(), rt::sel("initWithTitle:contents:"), title, contents);
}

} // namespace

RT_IMPLEMENT(KWStickerContent)
{
    cls.classMethod<&stickerContentOfClass>("stickerContentWithTitle:contents:");
    cls.method<&KWStickerContent::initWithTitle>("initWithTitle:contents:");
    cls.method<&KWStickerContent::title>("title");
    cls.method<&KWStickerContent::contents>("contents");
}
