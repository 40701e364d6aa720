// Runs a test body as the base package, the only one in which API failures are recorded, and
// leaves the calling thread's record empty on both sides.
#pragma once

#include "foundation/stdlib/Globals.h"
#include "platform/kivbase/JZKivBridge.h"

#include <gtest/gtest.h>

class BasePackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        JZKivBridge::setFlag(JZKivFlag::BaseIpa, true);
        zyl::clearDebugErrorInfo();
    }
    void TearDown() override
    {
        zyl::clearDebugErrorInfo();
        JZKivBridge::setFlag(JZKivFlag::BaseIpa, false);
    }
};
