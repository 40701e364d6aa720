#include "fuzz/PageFuzzEngine.h"

RT_IMPLEMENT(PageFuzzEngine) { }
