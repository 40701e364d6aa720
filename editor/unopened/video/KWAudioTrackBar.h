// The video editor's full-screen panel for the sound of the edited video: a top bar with cancel and
// finish, a table of sound items, and a toolbar with select-all, invert and add.
//
// Sections: the original-sound items form the first section and all others a second one, each made
// only when it has items; songs picked later go into the last section when there are two or more,
// else into a new one at the end. Every section after the first has a 44-point header with the
// localised "_KWME_AudioTackTitle_prompt". Tapping a row switches its item on or off (the original
// sound too); a left swipe shows Delete, whose tap removes the item (sections stay).
//
// Toolbar: with fewer than two sections select-all and invert are off and select-all unselected;
// otherwise both are on and select-all is selected exactly when every item of the last section is
// on (also when that section is empty). Select-all and invert act on every item but the original
// sound. Add presents the music picker through the delegate controller; picked songs with an asset
// URL become items, each URL once per pick (songs already listed are not compared).
//
// Reports go to the delegate, a view controller, each only when it answers it (asked at each send):
//   kw_audioTrackBar:didFinishAudioUrls: (the bar, every item of every section in order),
//   kw_audioTrackBarDidCancel: (the bar).
// Items are shared with the caller: switching one changes the caller's item at once, also when the
// bar is then cancelled. Main thread only.
#pragma once

#include "editor/unopened/video/KWAudioItem.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/mediaplayer/MPMediaPickerController.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// KWAudioTrackBarDelegate: the two reports above.
rt::Protocol* KWAudioTrackBarDelegate();

class KWAudioTrackBar final : public UIView {
    RT_CLASS(KWAudioTrackBar, UIView)
public:
    using Section = std::vector<rt::Ref<KWAudioItem>>;

    // Unbuilt until an initialiser gives the bar its size (the runtime's alloc).
    KWAudioTrackBar();
    explicit KWAudioTrackBar(CGRect frame);
    // The callback sees the bar after the heights are set and before anything is built, so it can
    // set titles, colours and heights.
    KWAudioTrackBar(CGRect frame, const std::function<void(KWAudioTrackBar&)>& layout);

    rt::Ref<KWAudioTrackBar> init();
    rt::Ref<KWAudioTrackBar> initWithFrame(CGRect frame);
    // initWithFrame:layout: for the runtime: the block takes the bar (one object argument; a block
    // of another signature, or one that refuses the bar, leaves the bar built as without one).
    rt::Ref<KWAudioTrackBar> initWithFrameLayout(CGRect frame, const rt::Ref<rt::Block>& layout);

    rt::Ref<UIViewController> delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Ref<UIViewController>& delegate) { m_delegate = delegate; }

    const rt::Ref<UIColor>& oKButtonTitleColorNormal() const { return m_oKButtonTitleColorNormal; }
    void setOKButtonTitleColorNormal(rt::Ref<UIColor> color)
    {
        m_oKButtonTitleColorNormal = std::move(color);
    }
    const rt::Ref<UIColor>& cancelButtonTitleColorNormal() const { return m_cancelButtonTitleColorNormal; }
    void setCancelButtonTitleColorNormal(rt::Ref<UIColor> color)
    {
        m_cancelButtonTitleColorNormal = std::move(color);
    }
    const std::string& oKButtonTitle() const { return m_oKButtonTitle; }
    void setOKButtonTitle(std::string title) { m_oKButtonTitle = std::move(title); }
    const std::string& cancelButtonTitle() const { return m_cancelButtonTitle; }
    void setCancelButtonTitle(std::string title) { m_cancelButtonTitle = std::move(title); }
    // Heights in points; one that is negative or not a number counts as 0.
    double customTopbarHeight() const { return m_customTopbarHeight; }
    void setCustomTopbarHeight(double height);
    double naviHeight() const { return m_naviHeight; }
    void setNaviHeight(double height);
    double customToolbarHeight() const { return m_customToolbarHeight; }
    void setCustomToolbarHeight(double height);

    // Regroups the items into sections and updates the toolbar (the table is not reloaded).
    void setAudioUrls(const std::vector<rt::Ref<KWAudioItem>>& items);
    // Every item of every section, in order.
    std::vector<rt::Ref<KWAudioItem>> audioUrls() const;
    const std::vector<Section>& sections() const { return m_audioUrls; }

    rt::Ref<UITableView> tableView() const { return m_tableView.lock(); }
    rt::Ref<UIButton> allSelectButton() const { return m_allSelectButton.lock(); }
    rt::Ref<UIButton> inverseSelectButton() const { return m_inverseSelectButton.lock(); }
    rt::Ref<UIButton> addButton() const { return m_addButton.lock(); }
    rt::Ref<UIButton> cancelButton() const { return m_cancelButton.lock(); }
    rt::Ref<UIButton> finishButton() const { return m_finishButton.lock(); }
    const rt::Ref<UIImage>& selectCacheImage() const { return m_selectCacheImage; }
    const rt::Ref<UIImage>& noSelectCacheImage() const { return m_noSelectCacheImage; }

    // Actions.
    void cancelButtonClick();
    void finishButtonClick();
    void audioTrackAllSelect(const rt::Ref<UIButton>& button);
    void audioTrackInverseSelect();
    void audioTrackAdd();
    // Removes every enabled item but the original sound (no control of the bar triggers it).
    void audioTrackTrash();

    // The table's data source and delegate.
    long numberOfSectionsInTableView(UITableView* table);
    long numberOfRowsInSection(UITableView* table, long section);
    rt::Ref<UITableViewCell> cellForRowAtIndexPath(UITableView* table, NSIndexPath* path);
    double heightForHeaderInSection(UITableView* table, long section);
    rt::Ref<UIView> viewForHeaderInSection(UITableView* table, long section);
    void didSelectRowAtIndexPath(UITableView* table, NSIndexPath* path);
    bool canEditRowAtIndexPath(UITableView* table, NSIndexPath* path);
    long editingStyleForRowAtIndexPath(UITableView* table, NSIndexPath* path);
    void commitEditingStyle(UITableView* table, long style, NSIndexPath* path);

    // The music picker's delegate.
    void mediaPickerDidPickMediaItems(MPMediaPickerController* picker, MPMediaItemCollection* collection);
    void mediaPickerDidCancel(MPMediaPickerController* picker);

private:
    void rebuild(CGRect frame, const std::function<void(KWAudioTrackBar&)>& layout);
    void build(const std::function<void(KWAudioTrackBar&)>& layout);
    void customInit();
    void configCustomNaviBar();
    void configTableView();
    void configToolbar();
    void checkAllSelectState();
    // The item at a path, or nothing for a path outside the sections.
    rt::Ref<KWAudioItem> itemAt(const NSIndexPath* path) const;

    rt::Weak<UIViewController> m_delegate;
    rt::Ref<UIColor> m_oKButtonTitleColorNormal;
    rt::Ref<UIColor> m_cancelButtonTitleColorNormal;
    std::string m_oKButtonTitle;
    std::string m_cancelButtonTitle;
    double m_customTopbarHeight { 64 };
    double m_naviHeight { 44 };
    double m_customToolbarHeight { 44 };
    std::vector<Section> m_audioUrls;
    rt::Weak<UITableView> m_tableView;
    rt::Weak<UIButton> m_allSelectButton;
    rt::Weak<UIButton> m_inverseSelectButton;
    rt::Weak<UIButton> m_addButton;
    rt::Weak<UIButton> m_cancelButton;
    rt::Weak<UIButton> m_finishButton;
    rt::Ref<UIImage> m_selectCacheImage;
    rt::Ref<UIImage> m_noSelectCacheImage;
    bool m_built { false };
};
