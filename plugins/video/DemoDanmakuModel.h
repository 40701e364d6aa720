// One scrolling comment of a player: its text, colour and font, and whether it is the user's own
// (every comment the player's comment layer makes is).
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "plugins/video/ScrollingCommentView.h"

#include <string>

class DemoDanmakuModel : public ScrollingComment {
    RT_CLASS(DemoDanmakuModel, ScrollingComment)
public:
    DemoDanmakuModel() = default;

    bool selfFlag { false };
    std::string text;
    rt::Ref<UIColor> textColor;
    rt::Ref<UIFont> textFont;
};
