// A row of the audio track bar: a default-style cell on the bar's dark background, white text, no
// highlight when tapped, and nothing behind it in multiple selection.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UITableViewCell.h"

#include <optional>
#include <string>

class KWAudioTrackCell final : public UITableViewCell {
    RT_CLASS(KWAudioTrackCell, UITableViewCell)
public:
    KWAudioTrackCell() = default;
    // initWithStyle:reuseIdentifier:, then the bar's look.
    rt::Ref<KWAudioTrackCell> initWithStyle(long style, std::optional<std::string> reuseIdentifier);
};
