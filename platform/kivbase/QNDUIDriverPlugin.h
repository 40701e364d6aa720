// The engine stand-in's own test driver (feature "UIDriver" in test applications), beside the echo
// plug-in and, like it, no part of the system's plug-ins. A packaged test application acts on the
// screen and looks at it through one method:
//     perform:  [cb, action, arguments]   runs the named action of the toolkit's driver
//                                         (platform/uikit/UIKitDriver.h) with the arguments object
// and hears the action's answer, or a failure {code, message}: 1 no such action, 2 bad arguments,
// 3 the target did not come on screen within the limit, 4 the action failed. Actions that name a
// target wait for it, with a limit, on the main loop. Paths are page paths ("_doc/shot.png") the
// page may write.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/uikit/UIKitDriver.h"

#include <functional>
#include <string_view>

class QNDUIDriverPlugin final : public PGPlugin {
    RT_CLASS(QNDUIDriverPlugin, PGPlugin)
public:
    QNDUIDriverPlugin() = default;
    void perform(PGMethod*);

    // The action a name stands for, or nothing.
    static UIKitDriverAction actionNamed(std::string_view name);
};

namespace uikitdriver {

// For actions that wait for something other than a view (a prompt, a system screen): looks now and
// every 10 ms of the clock until `deadline`, without blocking, since what brings it about may be a
// page script still to run; `then` hears on main whether `ready` came true in time.
void whenReady(dsp::Clock::time_point deadline, std::function<bool()> ready, std::function<void(bool)> then);

} // namespace uikitdriver
