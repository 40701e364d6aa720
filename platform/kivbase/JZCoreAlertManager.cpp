#include "platform/kivbase/JZCoreAlertManager.h"

#include "platform/kivbase/JZUIKitAdditions.h"

rt::Ref<JZCoreAlertManager> JZCoreAlertManager::sharedManager()
{
    static auto* shared = new rt::Ref<JZCoreAlertManager>(rt::make<JZCoreAlertManager>());
    return *shared;
}

rt::Ref<UIAlertController> JZCoreAlertManager::showAlert(const rt::Ref<NSString>& title,
    const rt::Ref<NSString>& content, const rt::Ref<NSArray>& buttons,
    std::function<void(unsigned long)> click)
{
    auto presenter = JZUIKitAdditions::jz_findCurrentShowingViewController();
    if (!presenter)
        return nullptr;
    auto alert = UIAlertController::alert(
        title ? title->utf8() : std::string(), content ? content->utf8() : std::string());
    auto shared = std::make_shared<std::function<void(unsigned long)>>(std::move(click));
    unsigned long position = 0;
    if (buttons) {
        for (const auto& element : *buttons) {
            auto text = rt::dynamicCast<NSString>(element);
            if (!text)
                continue;
            alert->addAction(UIAlertAction::action(
                text->utf8(), UIAlertActionStyleDefault, [shared, position](UIAlertAction*) {
                    if (*shared)
                        (*shared)(position);
                }));
            ++position;
        }
    }
    presenter->presentViewController(alert, true);
    return alert;
}

void JZCoreAlertManager::showAlertWithBlock(const rt::Ref<NSString>& title, const rt::Ref<NSString>& content,
    const rt::Ref<NSArray>& buttons, const rt::Ref<rt::Block>& click)
{
    std::function<void(unsigned long)> call;
    if (click)
        call = [click](unsigned long index) { click->call<void>(index); };
    showAlert(title, content, buttons, std::move(call));
}

RT_IMPLEMENT(JZCoreAlertManager)
{
    cls.classMethod<&JZCoreAlertManager::sharedManager>("sharedManager");
    cls.method<&JZCoreAlertManager::showAlertWithBlock>("showAlertWithTitle:content:buttons:clickBlock:");
}
