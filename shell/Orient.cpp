#include "shell/Orient.h"

#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "shell/ViewController.h"

bool Orient::shouldAutorotate(UINavigationController*)
{
    auto core = QNDCore::Instance();
    return !(core && core->lockScreen());
}

unsigned long Orient::supportedInterfaceOrientations(UINavigationController* navigation)
{
    auto top = navigation ? navigation->topViewController() : nullptr;
    if (rt::dynamicCast<ViewController>(top))
        return rt::send<unsigned long>(top, rt::sel("supportedInterfaceOrientations"));
    return UIInterfaceOrientationMask::Portrait;
}

namespace {
const bool g_installed = [] {
    rt::replaceFunction<&Orient::shouldAutorotate>(UINavigationController::staticClass(), "shouldAutorotate");
    rt::replaceFunction<&Orient::supportedInterfaceOrientations>(
        UINavigationController::staticClass(), "supportedInterfaceOrientations");
    return true;
}();
} // namespace
