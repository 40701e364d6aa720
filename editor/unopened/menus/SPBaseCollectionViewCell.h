// The drop-down menu's list cell: a plain collection cell whose content view the menu fills with
// the row's own view. Registered and dequeued under its class name.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UICollectionView.h"

#include <string>

class SPBaseCollectionViewCell final : public UICollectionViewCell {
    RT_CLASS(SPBaseCollectionViewCell, UICollectionViewCell)
public:
    SPBaseCollectionViewCell() = default;
    // The reuse identifier: the class's name.
    static std::string identifier() { return std::string(kRuntimeName); }
};
