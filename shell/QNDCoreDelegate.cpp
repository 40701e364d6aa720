#include "shell/QNDCoreDelegate.h"

rt::Protocol* QNDCoreDelegateProtocol()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("QNDCoreDelegate");
        static constexpr std::pair<const char*, const char*> kMembers[] = {
            { "getStatusBarBackground", "@@:" },
            { "setStatusBarBackground:", "v@:@" },
            { "setStatusBarStyle:", "v@:q" },
            { "setStatusBarHidden:", "v@:B" },
            { "getStatusBarStyle", "q@:" },
            { "wantsFullScreen:", "v@:B" },
            { "getStatusBarHidden", "B@:" },
            { "closeCore", "B@:" },
            { "canCloseSplash", "B@:" },
            { "refreshTopWebviewStart", "v@:" },
            { "refreshTopWebviewEnd", "v@:" },
            { "getWebviewFavoriteOptions:", "v@:@" },
            { "getCurrentLocationWithOptions:withResult:", "@@:@@?" },
            { "canaleGetCurrentLocationWithId:", "v@:@" },
            { "settingLoadEnd", "v@:" },
            { "setHomeIndicatorAutoHidden:", "v@:B" },
        };
        for (auto& [selector, types] : kMembers)
            made->addMethod({ rt::sel(selector), types, false, true });
        return made;
    }();
    return protocol;
}
