#include "platform/kivbase/JZSANavMenuStore.h"

RT_IMPLEMENT(JZSANavMenuItem) { }

RT_IMPLEMENT(JZSANavMenuStore) { }
