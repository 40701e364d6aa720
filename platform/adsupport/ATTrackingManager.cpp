#include "platform/adsupport/ATTrackingManager.h"

#include "platform/dispatch/Queue.h"

#include <mutex>

namespace {
struct TrackingState {
    std::mutex lock;
    ATTrackingManagerAuthorizationStatus status { ATTrackingManagerAuthorizationStatus::NotDetermined };
    ATTrackingManagerAuthorizationStatus answer { ATTrackingManagerAuthorizationStatus::Denied };
    size_t prompts { 0 };
};

TrackingState& state()
{
    static TrackingState shared;
    return shared;
}
} // namespace

ATTrackingManagerAuthorizationStatus ATTrackingManager::trackingAuthorizationStatus()
{
    std::lock_guard guard(state().lock);
    return state().status;
}

void ATTrackingManager::requestTrackingAuthorization(
    std::function<void(ATTrackingManagerAuthorizationStatus)> completion)
{
    ATTrackingManagerAuthorizationStatus status;
    {
        auto& shared = state();
        std::lock_guard guard(shared.lock);
        if (shared.status == ATTrackingManagerAuthorizationStatus::NotDetermined) {
            ++shared.prompts;
            shared.status = shared.answer;
        }
        status = shared.status;
    }
    if (completion)
        dsp::Queue::global().async([completion = std::move(completion), status] { completion(status); });
}

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(rt::Ref<rt::Block> completion)
{
    requestTrackingAuthorization([completion](ATTrackingManagerAuthorizationStatus status) {
        if (completion)
            completion->call(static_cast<unsigned long>(status));
    });
}

void ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus status)
{
    std::lock_guard guard(state().lock);
    state().status = status;
}

void ATTrackingManager::setPromptAnswer(ATTrackingManagerAuthorizationStatus answer)
{
    std::lock_guard guard(state().lock);
    state().answer = answer;
}

size_t ATTrackingManager::promptCount()
{
    std::lock_guard guard(state().lock);
    return state().prompts;
}

void ATTrackingManager::resetForTests()
{
    std::lock_guard guard(state().lock);
    state().status = ATTrackingManagerAuthorizationStatus::NotDetermined;
    state().answer = ATTrackingManagerAuthorizationStatus::Denied;
    state().prompts = 0;
}

RT_IMPLEMENT(ATTrackingManager)
{
    cls.classMethod<&ATTrackingManager::trackingAuthorizationStatus>("trackingAuthorizationStatus");
    cls.classMethod<&ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler>(
        "requestTrackingAuthorizationWithCompletionHandler:");
}
