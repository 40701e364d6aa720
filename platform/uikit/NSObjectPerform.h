// Delayed performs, as NSObject offers them: performSelector:withObject:afterDelay: (and
// ...inModes:) sends the selector to the target on the main run loop once the delay has passed on
// dsp::Clock, in a turn of one of the modes (the default mode unless given); the request keeps the
// target and the argument until it runs or is cancelled. cancelPreviousPerformRequestsWithTarget:
// drops every waiting request of a target; ...selector:object: only those of that selector whose
// argument is equal (isEqual:, or both nothing). The selectors are added to NSObject when this
// library loads. Main thread only.
#pragma once

#include "platform/runtime/Object.h"
#include "platform/runtime/Selector.h"

#include <string>
#include <vector>

// A selector with no argument is sent without the object; one with an argument, with it.
void NSObjectPerformSelectorAfterDelay(const rt::Id& target, rt::SEL selector, const rt::Id& argument,
    double delay, std::vector<std::string> modes = {});
void NSObjectCancelPreviousPerformRequests(const rt::Object* target);
void NSObjectCancelPreviousPerformRequests(
    const rt::Object* target, rt::SEL selector, const rt::Id& argument);
// Requests waiting now, for tests.
size_t NSObjectPendingPerformRequests();
