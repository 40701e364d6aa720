// The engine's delegate protocol "QNDCoreDelegate", declared by the application: every member is
// optional, and the engine asks by selector whether a delegate answers one before sending it.
#pragma once

#include "platform/runtime/Class.h"

// The protocol with its sixteen optional members, made on first use.
rt::Protocol* QNDCoreDelegateProtocol();
