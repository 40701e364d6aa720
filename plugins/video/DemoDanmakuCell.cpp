#include "plugins/video/DemoDanmakuCell.h"

void DemoDanmakuCell::prepareForReuse()
{
    ScrollingCommentCell::prepareForReuse();
    layer()->setBorderWidth(0);
}

RT_IMPLEMENT(DemoDanmakuCell) { }
