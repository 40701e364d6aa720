// The album list, the picker's root page. This first form carries only what the picker sets on it;
// the list itself comes with the album list page.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

class JZQPAlbumPickerController : public UIViewController {
    RT_CLASS(JZQPAlbumPickerController, UIViewController)
public:
    JZQPAlbumPickerController() = default;

    bool isFirstAppear() const { return m_isFirstAppear; }
    void setIsFirstAppear(bool first) { m_isFirstAppear = first; }
    long columnNumber() const { return m_columnNumber; }
    void setColumnNumber(long columns) { m_columnNumber = columns; }
    // Loads the albums again (after access was granted); counts its calls for now.
    virtual void configTableView();
    size_t configTableViewCount() const { return m_configTableViewCount; }

    void viewDidLoad() override;

private:
    bool m_isFirstAppear { false };
    long m_columnNumber { 0 };
    size_t m_configTableViewCount { 0 };
};
