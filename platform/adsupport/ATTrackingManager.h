// The platform's tracking-transparency manager: whether the user allows this application to track
// them, and the one-time prompt that asks. There is no user here: a test sets the status, or says
// what the user answers the next prompt; until then a prompt is answered "denied".
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <functional>

enum class ATTrackingManagerAuthorizationStatus : unsigned long {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ATTrackingManager final : public rt::Object {
    RT_CLASS(ATTrackingManager, rt::Object)
public:
    static ATTrackingManagerAuthorizationStatus trackingAuthorizationStatus();
    // Shows the prompt when the status is not determined yet (the answer becomes the status);
    // otherwise answers the status as it is. The completion runs on a global queue.
    static void requestTrackingAuthorization(
        std::function<void(ATTrackingManagerAuthorizationStatus)> completion);
    // requestTrackingAuthorizationWithCompletionHandler: with a block taking the status.
    static void requestTrackingAuthorizationWithCompletionHandler(rt::Ref<rt::Block> completion);

    // Test side.
    static void setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus status);
    static void setPromptAnswer(ATTrackingManagerAuthorizationStatus answer);
    // How many prompts were shown.
    static size_t promptCount();
    static void resetForTests();
};
