#include "platform/uikit/UIDocumentPickerViewController.h"

#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/ScriptedPresentations.h"

#include <algorithm>
#include <mutex>

namespace {

// What a test scripted for one presentation: the files to pick, or nothing for a cancel.
using DocumentPresentations = ScriptedPresentations<UIDocumentPickerViewController, std::vector<std::string>>;

struct PickerState {
    std::mutex lock;
    std::vector<rt::Ref<UIDocumentPickerViewController>> presented;
    DocumentPresentations scripted;
};

PickerState& pickerState()
{
    static PickerState shared;
    return shared;
}

} // namespace

rt::Ref<UIDocumentPickerViewController> UIDocumentPickerViewController::pickerWithDocumentTypes(
    rt::Ref<NSArray> documentTypes, UIDocumentPickerMode mode)
{
    auto picker = rt::make<UIDocumentPickerViewController>();
    if (documentTypes)
        picker->m_documentTypes = documentTypes->copy();
    picker->m_mode = mode;
    return picker;
}

void UIDocumentPickerViewController::presentAnimated(UIAnimated, std::function<void()> completion)
{
    rt::Ref<UIDocumentPickerViewController> self(this);
    auto& shared = pickerState();
    {
        std::lock_guard guard(shared.lock);
        // Presenting what is already on screen changes nothing, as on the platform.
        if (m_presented)
            return;
        m_presented = true;
        shared.presented.push_back(self);
    }
    auto script = shared.scripted.begin(self);
    dsp::Queue::main().async([self, completion = std::move(completion), script = std::move(script)] {
        if (completion)
            completion();
        if (!script || !self->m_presented)
            return;
        if (!*script) {
            self->cancel();
            return;
        }
        std::vector<rt::Ref<NSURL>> urls;
        for (auto& path : **script)
            urls.push_back(NSURL::fileURLWithPath(path));
        self->pick(urls);
    });
}

void UIDocumentPickerViewController::dismiss()
{
    m_presented = false;
    auto& shared = pickerState();
    std::lock_guard guard(shared.lock);
    std::erase_if(shared.presented, [this](const auto& picker) { return picker.get() == this; });
}

void UIDocumentPickerViewController::pick(const std::vector<rt::Ref<NSURL>>& urls)
{
    if (!m_presented)
        return;
    // The delegate may release the last other reference while it is being told.
    rt::Ref<UIDocumentPickerViewController> self(this);
    dismiss();
    std::vector<rt::Id> chosen;
    for (auto& url : urls) {
        if (url)
            chosen.push_back(url);
    }
    if (!m_allowsMultipleSelection && chosen.size() > 1)
        chosen.resize(1);
    rt::Id delegate = m_delegate.lock();
    if (!delegate || chosen.empty())
        return;
    static const rt::SEL several = rt::sel("documentPicker:didPickDocumentsAtURLs:");
    static const rt::SEL one = rt::sel("documentPicker:didPickDocumentAtURL:");
    if (rt::respondsTo(delegate, several))
        rt::send<void>(delegate, several, self.get(), rt::make<NSArray>(std::move(chosen)).get());
    else if (rt::respondsTo(delegate, one))
        rt::send<void>(delegate, one, self.get(), chosen.front().get());
}

void UIDocumentPickerViewController::cancel()
{
    if (!m_presented)
        return;
    rt::Ref<UIDocumentPickerViewController> self(this);
    dismiss();
    static const rt::SEL cancelled = rt::sel("documentPickerWasCancelled:");
    rt::Id delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, cancelled))
        rt::send<void>(delegate, cancelled, self.get());
}

void UIDocumentPickerViewController::pickOnNextPresentation(std::vector<std::string> paths)
{
    pickerState().scripted.add(std::move(paths));
}

void UIDocumentPickerViewController::cancelOnNextPresentation()
{
    pickerState().scripted.add(std::nullopt);
}

std::vector<rt::Ref<UIDocumentPickerViewController>> UIDocumentPickerViewController::presentedPickers()
{
    auto& shared = pickerState();
    std::lock_guard guard(shared.lock);
    return shared.presented;
}

std::vector<rt::Ref<UIDocumentPickerViewController>> UIDocumentPickerViewController::presentationHistory()
{
    return pickerState().scripted.history();
}

void UIDocumentPickerViewController::resetForTests()
{
    std::vector<rt::Ref<UIDocumentPickerViewController>> dropped;
    auto& shared = pickerState();
    {
        std::lock_guard guard(shared.lock);
        dropped.swap(shared.presented);
    }
    shared.scripted.reset();
    for (auto& picker : dropped)
        picker->m_presented = false;
}

RT_IMPLEMENT(UIDocumentPickerViewController)
{
    cls.method<&UIDocumentPickerViewController::documentTypes>("documentTypes");
    cls.method<&UIDocumentPickerViewController::delegate>("delegate");
    cls.method<&UIDocumentPickerViewController::setDelegate>("setDelegate:");
    cls.method<&UIDocumentPickerViewController::allowsMultipleSelection>("allowsMultipleSelection");
    cls.method<&UIDocumentPickerViewController::setAllowsMultipleSelection>("setAllowsMultipleSelection:");
    cls.method<&UIDocumentPickerViewController::isPresented>("isPresented");
    cls.method<&UIDocumentPickerViewController::cancel>("cancel");
}
