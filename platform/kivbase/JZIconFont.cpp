#include "platform/kivbase/JZIconFont.h"

#include "platform/base/NSBundle.h"

std::string JZIconFont::iconFontPath()
{
    auto path = NSBundle::mainBundle()->pathForResource("JZIconFont", "ttf");
    return path ? *path : std::string();
}

RT_IMPLEMENT(JZIconFont)
{
    cls.classMethod<&JZIconFont::iconFontPath>("iconFontPath");
}
