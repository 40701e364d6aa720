#include "plugins/capture/options/PGBaseOption.h"

RT_IMPLEMENT(PGBaseOption)
{
    cls.property<&PGBaseOption::savePath, &PGBaseOption::setSavePath>("savePath", rt::Ownership::Strong);
    cls.property<&PGBaseOption::rect, &PGBaseOption::setRect>("rect");
    cls.property<&PGBaseOption::rectValid, &PGBaseOption::setRectValid>("rectValid");
    cls.property<&PGBaseOption::callbackId, &PGBaseOption::setCallbackId>("callbackId", rt::Ownership::Copy);
    cls.property<&PGBaseOption::animation, &PGBaseOption::setAnimation>("animation");
    cls.property<&PGBaseOption::cropWidth, &PGBaseOption::setCropWidth>("cropWidth");
    cls.property<&PGBaseOption::cropHeight, &PGBaseOption::setCropHeight>("cropHeight");
    cls.property<&PGBaseOption::quality, &PGBaseOption::setQuality>("quality");
    cls.property<&PGBaseOption::resize, &PGBaseOption::setResize>("resize");
    cls.property<&PGBaseOption::saveToAlbum, &PGBaseOption::setSaveToAlbum>("saveToAlbum");
    cls.property<&PGBaseOption::crop, &PGBaseOption::setCrop>("crop", rt::Ownership::Strong);
    cls.property<&PGBaseOption::videoCompress, &PGBaseOption::setVideoCompress>("videoCompress");
    cls.property<&PGBaseOption::compressMode, &PGBaseOption::setCompressMode>("compressMode");
}
