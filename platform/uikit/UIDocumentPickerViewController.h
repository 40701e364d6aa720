// The system's document picker. Presenting it shows the user the documents of the given types; the
// user's choice (documents as file URLs, or a cancel) reaches the delegate in a later main-loop
// turn through the platform's delegate messages, sent by selector:
//     documentPicker:didPickDocumentsAtURLs:   (preferred when the delegate answers it)
//     documentPicker:didPickDocumentAtURL:     (the first document only)
//     documentPickerWasCancelled:
// A picker without multiple selection hands over the first document only.
//
// Test side: there is no user, so a test says what the next presentation does (pick these files,
// or cancel), or acts later on a picker that is still presented. A presentation nobody scripted
// stays presented, as a picker the user never touches would.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <vector>

// What the picker does with the documents it hands over.
enum class UIDocumentPickerMode : unsigned long {
    Import = 0,
    Open = 1,
    ExportToService = 2,
    MoveToService = 3
};
// Whether a presentation animates (the stand-in shows nothing either way).
enum class UIAnimated : bool { No = false, Yes = true };

class UIDocumentPickerViewController final : public rt::Object {
    RT_CLASS(UIDocumentPickerViewController, rt::Object)
public:
    UIDocumentPickerViewController() = default;

    // initWithDocumentTypes:inMode: — `documentTypes` are type identifiers ("public.content", ...).
    static rt::Ref<UIDocumentPickerViewController> pickerWithDocumentTypes(
        rt::Ref<NSArray> documentTypes, UIDocumentPickerMode mode);

    const rt::Ref<NSArray>& documentTypes() const { return m_documentTypes; }
    UIDocumentPickerMode documentPickerMode() const { return m_mode; }
    // Held weakly, as on the platform.
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }

    // Puts the picker on screen, standing for a view controller presenting it modally; `completion`
    // runs in the next main-loop turn, followed by the scripted choice, if any. Main thread only.
    void presentAnimated(UIAnimated animated, std::function<void()> completion = nullptr);
    bool isPresented() const { return m_presented; }

    // Test side: the next presentation picks the files at `paths` (as file URLs, in this order).
    static void pickOnNextPresentation(std::vector<std::string> paths);
    // Test side: the next presentation is cancelled.
    static void cancelOnNextPresentation();
    // Test side: the pickers on screen, oldest first.
    static std::vector<rt::Ref<UIDocumentPickerViewController>> presentedPickers();
    // Test side: the pickers presented lately (the newest few), oldest first (what was asked of
    // the user).
    static std::vector<rt::Ref<UIDocumentPickerViewController>> presentationHistory();
    // Test side: forgets scripts, presented pickers and the history.
    static void resetForTests();

    // The user's choice on a presented picker: it goes away, then the delegate hears (same turn).
    void pick(const std::vector<rt::Ref<NSURL>>& urls);
    void cancel();

private:
    void dismiss();

    rt::Ref<NSArray> m_documentTypes { rt::make<NSArray>() };
    UIDocumentPickerMode m_mode { UIDocumentPickerMode::Import };
    rt::Weak<rt::Object> m_delegate;
    bool m_allowsMultipleSelection { false };
    bool m_presented { false };
};
