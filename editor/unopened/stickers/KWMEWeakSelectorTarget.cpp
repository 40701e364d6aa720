#include "editor/unopened/stickers/KWMEWeakSelectorTarget.h"

RT_IMPLEMENT(KWMEWeakSelectorTarget) { }
