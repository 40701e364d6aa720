#include "editor/unopened/video/KWAudioTrackCell.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UILabel.h"

rt::Ref<KWAudioTrackCell> KWAudioTrackCell::initWithStyle(
    long style, std::optional<std::string> reuseIdentifier)
{
    UITableViewCell::initWithStyle(style, std::move(reuseIdentifier));
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setBackgroundColor(UIColor::clearColor());
    textLabel()->setTextColor(UIColor::whiteColor());
    setMultipleSelectionBackgroundView(rt::make<UIView>());
    return rt::Ref<KWAudioTrackCell>(this);
}

RT_IMPLEMENT(KWAudioTrackCell)
{
    cls.method<&KWAudioTrackCell::initWithStyle>("initWithStyle:reuseIdentifier:");
}
