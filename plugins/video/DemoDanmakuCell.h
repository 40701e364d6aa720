// The cell that shows one of a player's scrolling comments; a reused cell shows no border.
#pragma once

#include "plugins/video/ScrollingCommentView.h"

class DemoDanmakuCell : public ScrollingCommentCell {
    RT_CLASS(DemoDanmakuCell, ScrollingCommentCell)
public:
    DemoDanmakuCell() = default;

    void prepareForReuse() override;
};
