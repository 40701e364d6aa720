#include "platform/uikit/NSObjectPerform.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

namespace {

struct Request final {
    rt::Id target;
    rt::SEL selector {};
    rt::Id argument;
    std::unique_ptr<dsp::RunLoopTimer> timer;
};

std::list<std::shared_ptr<Request>>& requests()
{
    // Never destroyed: what waits at exit is let go with the process.
    static auto* waiting = new std::list<std::shared_ptr<Request>>;
    return *waiting;
}

void run(const std::weak_ptr<Request>& weak)
{
    auto request = weak.lock();
    if (!request)
        return;
    // Out of the list before it runs: the method may schedule or cancel others.
    requests().remove(request);
    if (request->selector->argumentCount == 0)
        rt::send<void>(request->target, request->selector);
    else
        rt::send<void>(request->target, request->selector, request->argument);
}

bool sameArgument(const rt::Id& a, const rt::Id& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || a->isEqual(b.get());
}

} // namespace

void NSObjectPerformSelectorAfterDelay(const rt::Id& target, rt::SEL selector, const rt::Id& argument,
    double delay, std::vector<std::string> modes)
{
    if (!target || !selector)
        return;
    if (modes.empty())
        modes.emplace_back(dsp::kRunLoopDefaultMode);
    auto request = std::make_shared<Request>();
    request->target = target;
    request->selector = selector;
    request->argument = argument;
    std::weak_ptr<Request> weak = request;
    request->timer = std::make_unique<dsp::RunLoopTimer>([weak] { run(weak); });
    for (auto& mode : modes)
        request->timer->addMode(mode);
    double seconds = std::isfinite(delay) && delay > 0 ? delay : 0;
    request->timer->schedule(dsp::Clock::now()
            + std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds)),
        dsp::Clock::duration::zero());
    requests().push_back(std::move(request));
}

void NSObjectCancelPreviousPerformRequests(const rt::Object* target)
{
    requests().remove_if(
        [&](const std::shared_ptr<Request>& request) { return request->target.get() == target; });
}

void NSObjectCancelPreviousPerformRequests(const rt::Object* target, rt::SEL selector, const rt::Id& argument)
{
    requests().remove_if([&](const std::shared_ptr<Request>& request) {
        return request->target.get() == target && request->selector == selector
            && sameArgument(request->argument, argument);
    });
}

size_t NSObjectPendingPerformRequests()
{
    return requests().size();
}

namespace {

void performAfterDelay(rt::Object* self, rt::SEL selector, rt::Object* argument, double delay)
{
    NSObjectPerformSelectorAfterDelay(rt::Id(self), selector, rt::Id(argument), delay);
}

void performAfterDelayInModes(
    rt::Object* self, rt::SEL selector, rt::Object* argument, double delay, NSArray* modes)
{
    std::vector<std::string> names;
    if (modes) {
        for (auto& mode : modes->items()) {
            if (auto name = rt::dynamicCast<NSString>(mode))
                names.push_back(name->utf8());
        }
        if (names.empty())
            return; // in no mode a request never runs
    }
    NSObjectPerformSelectorAfterDelay(rt::Id(self), selector, rt::Id(argument), delay, std::move(names));
}

void cancelTarget(rt::Class*, rt::Object* target)
{
    NSObjectCancelPreviousPerformRequests(target);
}

void cancelTargetSelector(rt::Class*, rt::Object* target, rt::SEL selector, rt::Object* argument)
{
    NSObjectCancelPreviousPerformRequests(target, selector, rt::Id(argument));
}

// Added to NSObject when the library loads, as a category would be.
const bool registered = [] {
    rt::Class* root = rt::Object::staticClass();
    rt::addFunction<&performAfterDelay>(root, "performSelector:withObject:afterDelay:");
    rt::addFunction<&performAfterDelayInModes>(root, "performSelector:withObject:afterDelay:inModes:");
    rt::addFunction<&cancelTarget>(root->metaClass(), "cancelPreviousPerformRequestsWithTarget:");
    rt::addFunction<&cancelTargetSelector>(
        root->metaClass(), "cancelPreviousPerformRequestsWithTarget:selector:object:");
    return true;
}();

} // namespace
