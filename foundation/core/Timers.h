// The script's global timer functions over dispatch timer sources. Every closure runs on the main
// queue, in firing order; timers may be made and cleared from any thread.
#pragma once

#include "foundation/core/Any.h"

#include <functional>

class NSNumber;

namespace zyl {

// Runs `task` once on the main queue `delay` milliseconds from now; answers the timer's id (ids
// count from 1 and are never reused within a process).
rt::Ref<NSNumber> setTimeout(std::function<void()> task, Int delay);
// Runs `task` on the main queue every `period` milliseconds until its id is cleared.
rt::Ref<NSNumber> setInterval(std::function<void()> task, Int period);
// Stops the timer with that id, including a firing whose closure has not run on main yet; an id
// that names no timer (or one already spent or cleared) does nothing. The two are one operation.
void clearTimeout(const rt::Ref<NSNumber>& id);
void clearInterval(const rt::Ref<NSNumber>& id);

} // namespace zyl
