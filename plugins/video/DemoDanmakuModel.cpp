#include "plugins/video/DemoDanmakuModel.h"

RT_IMPLEMENT(DemoDanmakuModel) { }
