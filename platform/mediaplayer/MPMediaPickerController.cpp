#include "platform/mediaplayer/MPMediaPickerController.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/ScriptedPresentations.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <utility>

namespace {

// What a test scripted for one presentation: the items to pick, or nothing for a cancel.
using MediaPresentations = ScriptedPresentations<MPMediaPickerController, std::vector<rt::Ref<MPMediaItem>>>;

MediaPresentations& mediaPresentations()
{
    static MediaPresentations shared;
    return shared;
}

const rt::SEL& didPickSelector()
{
    static const rt::SEL selector = rt::sel("mediaPicker:didPickMediaItems:");
    return selector;
}

const rt::SEL& didCancelSelector()
{
    static const rt::SEL selector = rt::sel("mediaPickerDidCancel:");
    return selector;
}

constexpr double kPromptHeight = 44;
constexpr double kPromptFontSize = 15;

} // namespace

rt::Protocol* MPMediaPickerControllerDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("MPMediaPickerControllerDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ didPickSelector(), "v@:@@", false, true });
        made->addMethod({ didCancelSelector(), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

MPMediaPickerController::MPMediaPickerController(unsigned long mediaTypes)
    : m_mediaTypes(mediaTypes)
{
}

rt::Ref<MPMediaPickerController> MPMediaPickerController::initWithMediaTypes(unsigned long mediaTypes)
{
    m_mediaTypes = mediaTypes;
    return rt::Ref<MPMediaPickerController>(this);
}

void MPMediaPickerController::setPrompt(std::string prompt)
{
    m_prompt = std::move(prompt);
    if (!isViewLoaded())
        return;
    for (const auto& subview : view()->subviews()) {
        if (auto label = rt::dynamicCast<UILabel>(subview))
            label->setText(m_prompt);
    }
}

void MPMediaPickerController::loadView()
{
    // A plain list screen: the prompt on top of an empty white page (the library is not browsable).
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto page = rt::make<UIView>(bounds);
    page->setBackgroundColor(UIColor::whiteColor());
    auto label
        = rt::make<UILabel>(CGRect { { 16, 0 }, { std::max(0.0, bounds.size.width - 32), kPromptHeight } });
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setFont(UIFont::systemFontOfSize(kPromptFontSize));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(m_prompt);
    page->addSubview(label);
    setView(page);
}

void MPMediaPickerController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    m_shown = true;
    // Coming back from under a screen presented over it is the same presentation: it has answered
    // (or not) and took its script already.
    if (m_inPresentation)
        return;
    m_inPresentation = true;
    m_answered = false;
    m_script = Script::None;
    m_scriptedItems.clear();
    auto script = mediaPresentations().begin(rt::Ref<MPMediaPickerController>(this));
    if (!script)
        return;
    m_script = *script ? Script::Pick : Script::Cancel;
    if (*script)
        m_scriptedItems = std::move(**script);
}

void MPMediaPickerController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // The delegate may dismiss (and release) the picker while it is told.
    rt::Ref<MPMediaPickerController> self(this);
    Script script = std::exchange(m_script, Script::None);
    if (script == Script::Pick)
        pick(std::exchange(m_scriptedItems, {}));
    else if (script == Script::Cancel)
        cancel();
}

void MPMediaPickerController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    m_shown = false;
    // Gone with nothing presented over it: dismissed, so the next appearance is a new presentation.
    if (!presentedViewController())
        m_inPresentation = false;
}

bool MPMediaPickerController::pick(std::vector<rt::Ref<MPMediaItem>> items)
{
    if (!m_shown || m_answered)
        return false;
    m_answered = true;
    rt::Ref<MPMediaPickerController> self(this);
    std::erase(items, nullptr);
    if (!m_allowsPickingMultipleItems && items.size() > 1)
        items.resize(1);
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, didPickSelector()))
        rt::send<void>(delegate, didPickSelector(), self.get(),
            MPMediaItemCollection::collectionWithItems(std::move(items)).get());
    return true;
}

bool MPMediaPickerController::cancel()
{
    if (!m_shown || m_answered)
        return false;
    m_answered = true;
    rt::Ref<MPMediaPickerController> self(this);
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, didCancelSelector()))
        rt::send<void>(delegate, didCancelSelector(), self.get());
    return true;
}

void MPMediaPickerController::pickOnNextPresentation(std::vector<rt::Ref<MPMediaItem>> items)
{
    mediaPresentations().add(std::move(items));
}

void MPMediaPickerController::cancelOnNextPresentation()
{
    mediaPresentations().add(std::nullopt);
}

rt::Ref<MPMediaPickerController> MPMediaPickerController::shownPicker()
{
    return mediaPresentations().newest(
        [](const MPMediaPickerController& picker) { return picker.m_shown && !picker.m_answered; });
}

std::vector<rt::Ref<MPMediaPickerController>> MPMediaPickerController::presentationHistory()
{
    return mediaPresentations().history();
}

void MPMediaPickerController::resetForTests()
{
    mediaPresentations().reset();
}

RT_IMPLEMENT(MPMediaPickerController)
{
    MPMediaPickerControllerDelegate();
    cls.method<&MPMediaPickerController::initWithMediaTypes>("initWithMediaTypes:");
    cls.method<&MPMediaPickerController::mediaTypes>("mediaTypes");
    cls.property<&MPMediaPickerController::prompt, &MPMediaPickerController::setPrompt>(
        "prompt", rt::Ownership::Copy);
    cls.property<&MPMediaPickerController::showsCloudItems, &MPMediaPickerController::setShowsCloudItems>(
        "showsCloudItems");
    cls.property<&MPMediaPickerController::allowsPickingMultipleItems,
        &MPMediaPickerController::setAllowsPickingMultipleItems>("allowsPickingMultipleItems");
    cls.property<&MPMediaPickerController::delegate, &MPMediaPickerController::setDelegate>(
        "delegate", rt::Ownership::Weak);
}
