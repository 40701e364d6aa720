// What the item tests share: an item holding a white text at 35 points, as the text bar makes
// one, with no background and no size of its own.
#pragma once

#include "editor/KWStickerItem.h"
#include "editor/KWText.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"

#include <string_view>

namespace editor_test {

inline rt::Ref<KWStickerItem> whiteTextStickerItem(std::string_view text)
{
    auto attributes = NSDictionary::dictionary({
        { NSString::string(NSFontAttributeName), UIFont::systemFontOfSize(35) },
        { NSString::string(NSForegroundColorAttributeName), UIColor::whiteColor() },
    });
    auto item = rt::make<KWStickerItem>();
    item->setText(
        rt::make<KWText>(NSAttributedString::attributedString(text, attributes), nullptr, CGRectNull));
    return item;
}

} // namespace editor_test
