// The picker's full-screen page for one animated GIF: the animated picture over black and a bottom
// bar with the file's size and a Done button that hands the picture and its asset to the picker's
// delegate and GIF hook. It reads its texts, colours, flags and hooks from the picker that holds it
// (its navigation controller); on its own it shows the asset and Done only closes it.
//
// Done: a tap while a dismissal is under way is dropped by the controllers, so the picture is handed
// over at most once per dismissal; without auto-dismiss every tap hands it over at once.
// The file's size arrives on the library's queue and is shown on the main queue. Main thread only.
#pragma once

#include "picker/JZQPAssetModel.h"
#include "picker/JZQPPhotoPreviewView.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>

class JZQPImagePickerController;

class JZQPGifPhotoPreviewController final : public UIViewController {
    RT_CLASS(JZQPGifPhotoPreviewController, UIViewController)
public:
    JZQPGifPhotoPreviewController() = default;

    // Set by the opener before the page loads.
    const rt::Ref<JZQPAssetModel>& model() const { return m_model; }
    void setModel(rt::Ref<JZQPAssetModel> model) { m_model = std::move(model); }

    const rt::Ref<UIView>& toolBar() const { return m_toolBar; }
    const rt::Ref<UIButton>& doneButton() const { return m_doneButton; }
    // Declared for callers; the page never makes or shows it.
    const rt::Ref<UIProgressView>& progress() const { return m_progress; }
    const rt::Ref<JZQPPhotoPreviewView>& previewView() const { return m_previewView; }
    // The size label inside the bar.
    const rt::Ref<UILabel>& sizeLabel() const { return m_sizeLabel; }
    int64_t originStatusBarStyle() const { return m_originStatusBarStyle; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The preview fills the page; the bar is 78 points high on a phone with a notch, else 44.
    void viewDidLayoutSubviews() override;

    void configPreviewView();
    void configBottomToolBar();
    // Hides or shows the bars (and the status bar with them, as the picker wants).
    void signleTapAction();
    void doneButtonClick();
    void callDelegateMethod();

private:
    rt::Ref<JZQPImagePickerController> picker() const;
    // Whether the system, read as a number, is 7 or later.
    static bool systemIsSevenOrLater();

    rt::Ref<UIView> m_toolBar;
    rt::Ref<UIButton> m_doneButton;
    rt::Ref<UIProgressView> m_progress;
    rt::Ref<JZQPPhotoPreviewView> m_previewView;
    rt::Ref<UILabel> m_sizeLabel;
    int64_t m_originStatusBarStyle { 0 };
    rt::Ref<JZQPAssetModel> m_model;
};
