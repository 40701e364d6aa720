// The editor's device category UIDevice (KWME): making the device take an interface orientation.
#pragma once

class UIDeviceKWME final {
public:
    // Turns the current device to show interface orientation `orientation` (the platform's
    // numbers, 1 to 4) upright; any other number does nothing. Main thread.
    static void KWME_setOrientation(long orientation);
};
