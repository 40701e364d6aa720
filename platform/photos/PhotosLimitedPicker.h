// The limited-library picker: the system screen in which a person chooses which photos and videos
// an application with limited access may see. PHPhotoLibrary's
// presentLimitedLibraryPickerFromViewController: presents it modally over the given controller.
//
// It shows a bar with "Cancel", a title and "Done" over a grid of every asset of the library
// (whatever the access), in the library's order: each cell a thumbnail with the file name below it
// and a round mark, filled and ticked when the asset is allowed. A tap on a cell checks or unchecks
// it. Done makes the checked assets the allowed set (the library posts a change only when the set
// differs) and closes the picker; Cancel closes it and changes nothing.
//
// A person (or the test driver) finds the parts as they are shown: a cell's accessibility
// identifier is the asset's local identifier, its label the file name and its value "checked" or
// "unchecked"; the buttons are labelled "Done" and "Cancel". Main thread only.
#pragma once

#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"

#include <string>
#include <vector>

class PHLimitedPickerMark;

// One asset's cell: its thumbnail, its file name and the mark. The thumbnail is asked of the image
// manager the first time the cell comes near the screen, so a long library opens as fast as a short
// one; it shows once the manager has answered.
class PHLimitedPickerCell final : public UIControl {
    RT_CLASS(PHLimitedPickerCell, UIControl)
public:
    PHLimitedPickerCell() = default;
    explicit PHLimitedPickerCell(photos::AssetRecord record);
    ~PHLimitedPickerCell() override;

    const std::string& assetIdentifier() const { return m_record.localIdentifier; }
    // Asks for the thumbnail, filling `pixels` square, unless it was asked already.
    void loadThumbnail(double pixels);
    bool hasLoadedThumbnail() const { return m_thumbnailLoaded; }
    rt::Ref<UIImage> image() const { return m_imageView->image(); }
    // Also the accessibility value, and the mark's look.
    void setSelected(bool selected) override;

protected:
    void layoutSubviews() override;

private:
    photos::AssetRecord m_record;
    bool m_thumbnailLoaded { false };
    // The thumbnail's request while it may still answer.
    PHImageRequestID m_request { PHInvalidImageRequestID };
    rt::Ref<UIImageView> m_imageView;
    rt::Ref<UILabel> m_nameLabel;
    rt::Ref<PHLimitedPickerMark> m_mark;
};

class PHLimitedPickerController final : public UIViewController {
    RT_CLASS(PHLimitedPickerController, UIViewController)
public:
    PHLimitedPickerController();

    void loadView() override;

    // The cells, in the library's order (made with the view).
    const std::vector<rt::Ref<PHLimitedPickerCell>>& cells();
    rt::Ref<PHLimitedPickerCell> cellForIdentifier(const std::string& identifier);
    // The identifiers checked now, in the library's order.
    std::vector<std::string> checkedIdentifiers() const;
    rt::Ref<UIButton> doneButton() const { return m_done; }
    rt::Ref<UIButton> cancelButton() const { return m_cancel; }
    rt::Ref<UIScrollView> grid() const { return m_grid; }

    // The actions of the cells and buttons.
    void toggleCell(UIControl* cell);
    void done(UIControl*);
    void cancel(UIControl*);

    // The picker presented now (the newest while several are), or nothing.
    static rt::Ref<PHLimitedPickerController> presentedPicker();

private:
    void layOut();
    // Decodes the thumbnails of the cells in sight and a screen's height around it.
    void loadThumbnailsInSight();
    void close();

    std::vector<rt::Ref<PHLimitedPickerCell>> m_cells;
    rt::Ref<UIView> m_bar;
    rt::Ref<UIView> m_rule;
    rt::Ref<UILabel> m_title;
    rt::Ref<UIButton> m_done;
    rt::Ref<UIButton> m_cancel;
    rt::Ref<UIScrollView> m_grid;
    bool m_closing { false };
    friend class PHLimitedPickerView;
    friend class PHLimitedPickerGrid;
};
