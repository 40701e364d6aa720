// The gallery plug-in's options; the declared type of the picker manager's current options.
#pragma once

#include "plugins/capture/PGBaseOption.h"

class PGGalleryOption : public PGBaseOption {
    RT_CLASS(PGGalleryOption, PGBaseOption)
public:
    // The gallery scales a crop to its size unless the page says otherwise.
    PGGalleryOption() { m_resize = true; }
};
