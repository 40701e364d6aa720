#include "platform/kivbase/JZKivBridge.h"

#include <atomic>

namespace {
std::atomic<bool> g_isBaseIpa { false };
}

bool JZKivBridge::isBaseIpa() { return g_isBaseIpa.load(std::memory_order_relaxed); }
void JZKivBridge::setIsBaseIpa(bool value) { g_isBaseIpa.store(value, std::memory_order_relaxed); }
