// One request over the engine's HTTP connection whose whole answer is wanted at once: the status
// and body of the final response, or the connection's error, handed over on the main queue. The
// request keeps itself alive until it has answered.
#pragma once

#include "platform/base/NSError.h"
#include "platform/kivbase/PTNetConnection.h"

#include <functional>
#include <string>

#include <cstddef>

// The most a body may hold: URLs come from pages, and a server may answer without end.
inline constexpr size_t kPTNetFetchMaxBytes = size_t(64) << 20;

// `connection` is set up (method, URL, body, fields) but not started; its delegate is taken over.
// `done` gets the status and body, or an error (and status 0) when the request failed or its body
// grew past `maxBytes` (NSURLErrorDomain -1103, the data length exceeds the maximum).
void PTNetFetch(rt::Ref<PTNetConnection> connection,
    std::function<void(long status, std::string body, NSError* error)> done,
    size_t maxBytes = kPTNetFetchMaxBytes);
