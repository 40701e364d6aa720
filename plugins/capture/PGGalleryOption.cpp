#include "plugins/capture/PGGalleryOption.h"

RT_IMPLEMENT(PGGalleryOption) { }
