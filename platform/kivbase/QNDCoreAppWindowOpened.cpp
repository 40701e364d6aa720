// The windows a window opened, as its script is told of them.
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppWindow.h"

rt::Ref<NSArray> QNDCoreAppWindow::getOpendFrameAllInfo(std::string_view frameID) const
{
    auto opened = NSMutableArray::array();
    for (auto& frame : allFrames()) {
        auto opener = frame->opener();
        if (!opener || opener->utf8() != frameID)
            continue;
        auto name = frame->viewName();
        auto extras = rt::dynamicCast<NSDictionary>(frame->userData());
        opened->addObject(NSDictionary::dictionary({ { nsstr(g_qnd_string_uuid), frame->frameID() },
            { nsstr(g_qnd_string_id), name ? rt::Id(name) : rt::Id(NSNull::null()) },
            { nsstr(g_qnd_string_extras),
                extras ? rt::Id(extras) : rt::Id(NSDictionary::dictionary({})) } }));
    }
    return opened;
}
