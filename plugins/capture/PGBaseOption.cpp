#include "plugins/capture/PGBaseOption.h"

RT_IMPLEMENT(PGBaseOption)
{
    cls.property<&PGBaseOption::crop, &PGBaseOption::setCrop>("crop", rt::Ownership::Strong);
    cls.property<&PGBaseOption::cropWidth, &PGBaseOption::setCropWidth>("cropWidth");
    cls.property<&PGBaseOption::cropHeight, &PGBaseOption::setCropHeight>("cropHeight");
    cls.property<&PGBaseOption::resize, &PGBaseOption::setResize>("resize");
}
