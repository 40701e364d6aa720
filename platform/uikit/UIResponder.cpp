#include "platform/uikit/UIResponder.h"

RT_IMPLEMENT(UIResponder) { }
