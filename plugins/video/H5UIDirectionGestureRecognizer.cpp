#include "plugins/video/H5UIDirectionGestureRecognizer.h"

RT_IMPLEMENT(H5UIDirectionGestureRecognizer) { }
