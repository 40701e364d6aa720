// One request over the engine's HTTP connection whose whole answer is wanted at once: the status
// and body of the final response, or the connection's error, handed over on the main queue. The
// request keeps itself alive until it has answered.
#pragma once

#include "platform/base/NSError.h"
#include "platform/kivbase/PTNetConnection.h"

#include <functional>
#include <string>

// `connection` is set up (method, URL, body, fields) but not started; its delegate is taken over.
// `done` gets the status and body, or an error (and status 0) when the request failed.
void PTNetFetch(rt::Ref<PTNetConnection> connection,
    std::function<void(long status, std::string body, NSError* error)> done);
