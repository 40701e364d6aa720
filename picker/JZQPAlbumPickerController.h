// The album list, the picker's root page: one row per album of the library, each opening that
// album in a new album grid. It is the page on screen while photo access is missing, and the one
// left under the grid; the picker asks it to load again when access arrives.
//
// Loading lists the albums twice on the global queue: first without their assets (quick, under the
// picker's overlay), then with them, so each row can count the selected items. A listing that
// arrives after a newer one has been shown is dropped. The table and the albums are touched only
// on the main queue.
#pragma once

#include "picker/JZQPAlbumModel.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>
#include <vector>

class JZQPImagePickerController;
class NSIndexPath;

class JZQPAlbumPickerController : public UIViewController {
    RT_CLASS(JZQPAlbumPickerController, UIViewController)
public:
    JZQPAlbumPickerController() = default;

    bool isFirstAppear() const { return m_isFirstAppear; }
    void setIsFirstAppear(bool first) { m_isFirstAppear = first; }
    long columnNumber() const { return m_columnNumber; }
    void setColumnNumber(long columns) { m_columnNumber = columns; }
    const std::vector<rt::Ref<JZQPAlbumModel>>& albumArr() const { return m_albumArr; }
    void setAlbumArr(std::vector<rt::Ref<JZQPAlbumModel>> albums) { m_albumArr = std::move(albums); }
    // Nothing until the first albums arrive.
    const rt::Ref<UITableView>& tableView() const { return m_tableView; }

    // Lists the albums (nothing without photo access) and builds or reloads the table.
    virtual void configTableView();

    // ---- Table data source and delegate.
    long numberOfRows(UITableView* view, long section);
    rt::Ref<UITableViewCell> cellForRow(UITableView* view, NSIndexPath* path);
    void didSelectRow(UITableView* view, NSIndexPath* path);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    rt::Ref<JZQPImagePickerController> picker() const;
    void applyAlbums(std::vector<rt::Ref<JZQPAlbumModel>> albums, bool first, uint64_t load);
    void buildTableView();

    rt::Ref<UITableView> m_tableView;
    bool m_isFirstAppear { false };
    long m_columnNumber { 0 };
    std::vector<rt::Ref<JZQPAlbumModel>> m_albumArr;
    // Numbers the listings as they start; the newest one shown so far.
    uint64_t m_loadsStarted { 0 };
    uint64_t m_loadShown { 0 };
};
