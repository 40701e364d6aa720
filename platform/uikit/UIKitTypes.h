// The platform's numbers for orientations, status bars, idioms and presentation styles, shared by
// the application, its windows and its controllers. The values are the platform's own: engines and
// settings store them as plain numbers.
#pragma once

enum class UIInterfaceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// The device's physical orientation; its numbers equal the interface orientation that shows it
// upright (the landscape names are swapped, the numbers are not).
enum class UIDeviceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// Bits of UIInterfaceOrientationMask: 1 << orientation.
namespace UIInterfaceOrientationMask {
constexpr unsigned long Portrait = 1ul << 1;
constexpr unsigned long PortraitUpsideDown = 1ul << 2;
constexpr unsigned long LandscapeRight = 1ul << 3;
constexpr unsigned long LandscapeLeft = 1ul << 4;
constexpr unsigned long Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned long All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned long AllButUpsideDown = Portrait | Landscape;
} // namespace UIInterfaceOrientationMask

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}
inline unsigned long UIInterfaceOrientationMaskFor(UIInterfaceOrientation o)
{
    long n = static_cast<long>(o);
    return n >= 1 && n <= 4 ? 1ul << n : 0;
}

enum class UIStatusBarStyle : long { Default = 0, LightContent = 1, DarkContent = 3 };
enum class UIStatusBarAnimation : long { None = 0, Fade = 1, Slide = 2 };
enum class UIUserInterfaceIdiom : long { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UIApplicationState : long { Active = 0, Inactive = 1, Background = 2 };
enum class UIBackgroundFetchResult : unsigned long { NewData = 0, NoData = 1, Failed = 2 };

enum class UIModalPresentationStyle : long {
    Automatic = -2,
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};
