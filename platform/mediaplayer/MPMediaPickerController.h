// The system music picker: a screen, shown with presentViewController, on which the user picks
// songs of the kinds of its media-type mask (several when allowsPickingMultipleItems, else one)
// or cancels. The choice reaches the delegate by selector, once per presentation (coming back from
// under another screen is not a new one):
//     mediaPicker:didPickMediaItems:   (the picker, an MPMediaItemCollection in the order picked)
//     mediaPickerDidCancel:            (the picker)
// each only when the delegate answers it. The picker does not go away by itself: its delegate
// dismisses it, as on the platform. A picker that allows one item hands over the first only.
//
// Test side: there is no user and no music library, so a test says what the next picker to appear
// does (pick these items, or cancel); it answers once its appearance has finished, in a later
// main-loop turn than the presentation. A picker nobody scripted stays on screen until the test
// acts on it (shownPicker, pick, cancel). What the pickers presented lately were asked for (mask,
// prompt, cloud items, several items) stays in presentationHistory. Main thread only.
#pragma once

#include "platform/mediaplayer/MPMediaItem.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

#include <string>
#include <string_view>
#include <vector>

// MPMediaPickerControllerDelegate: the two messages above, both optional.
rt::Protocol* MPMediaPickerControllerDelegate();

class MPMediaPickerController final : public UIViewController {
    RT_CLASS(MPMediaPickerController, UIViewController)
public:
    // Any media, as init does.
    MPMediaPickerController() = default;
    explicit MPMediaPickerController(unsigned long mediaTypes);
    rt::Ref<MPMediaPickerController> initWithMediaTypes(unsigned long mediaTypes);

    unsigned long mediaTypes() const { return m_mediaTypes; }
    // The line shown above the list ("" for none).
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(std::string prompt);
    // Songs kept in the cloud are offered (on by default).
    bool showsCloudItems() const { return m_showsCloudItems; }
    void setShowsCloudItems(bool shows) { m_showsCloudItems = shows; }
    bool allowsPickingMultipleItems() const { return m_allowsPickingMultipleItems; }
    void setAllowsPickingMultipleItems(bool allows) { m_allowsPickingMultipleItems = allows; }
    // Held weakly.
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    // The user's choice on the picker on screen; false (and nothing is told) when the picker is
    // not on screen or has already answered in this presentation. Items that are nothing stay out.
    bool pick(std::vector<rt::Ref<MPMediaItem>> items);
    bool cancel();

    // Test side: the next picker presented picks these items (they may repeat, and an item's URL
    // may be nothing).
    static void pickOnNextPresentation(std::vector<rt::Ref<MPMediaItem>> items);
    // Test side: the next picker presented is cancelled.
    static void cancelOnNextPresentation();
    // Test side: the picker on screen that has not answered yet (the newest), or nothing.
    static rt::Ref<MPMediaPickerController> shownPicker();
    // Test side: the pickers presented lately (the newest few), oldest first.
    static std::vector<rt::Ref<MPMediaPickerController>> presentationHistory();
    // Test side: forgets scripts and the history.
    static void resetForTests();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    enum class Script { None, Pick, Cancel };

    unsigned long m_mediaTypes { MPMediaTypeAny };
    std::string m_prompt;
    bool m_showsCloudItems { true };
    bool m_allowsPickingMultipleItems { false };
    rt::Weak<rt::Object> m_delegate;
    bool m_shown { false };
    // Between the first appearance of a presentation and its dismissal.
    bool m_inPresentation { false };
    bool m_answered { false };
    Script m_script { Script::None };
    std::vector<rt::Ref<MPMediaItem>> m_scriptedItems;
};
