#include "platform/kivbase/QNDUIDriverSounds.h"

#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

namespace uikitdriver {

void systemSoundsAction(const UIKitDriverCall& call)
{
    auto list = NSMutableArray::array();
    for (const auto& play : av::systemSoundPlays()) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSNumber::numberWithUnsignedLongLong(play.soundID), "id");
        entry->setObject(nsstr(play.vibration ? std::string("vibrate") : play.file), "file");
        entry->setObject(NSNumber::numberWithDouble(
                             std::chrono::duration<double>(play.wallTime.time_since_epoch()).count()),
            "time");
        list->addObject(entry);
    }
    call.reply(rt::Id(list));
}

} // namespace uikitdriver
