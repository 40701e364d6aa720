// What the alert, driver and picture tests share: a key window whose root controller is on screen,
// on the virtual clock, on a phone with the keyboard down; whatever a test leaves presented or
// editing is ended afterwards.
#pragma once

#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

class KeyWindowTest : public ::testing::Test {
protected:
    KeyWindowTest()
    {
        UIApplication::resetForTests();
        UIKeyboard::shared().resetForTests();
        window = rt::make<UIWindow>();
        root = rt::make<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        dsp::runUntilIdle();
    }
    ~KeyWindowTest() override
    {
        window->endEditing(true);
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        UIKeyboard::shared().resetForTests();
        UIDevice::resetForTests();
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
    rt::Ref<UIViewController> root;
};
