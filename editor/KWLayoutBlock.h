// The layout block of the editor's bars (initWithFrame:layout:): a block the bar calls with itself
// before it builds, the place to set titles, colours and heights.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Exception.h"

#include <functional>

// The call of `layout` with the view, or nothing when the block cannot take it: only a block of one
// object argument can ("@" or "@\"<the view's class>\""); one that refuses the view at the call (typed for
// another class) leaves the view built as without a block.
template <class View> std::function<void(View&)> KWLayoutBlockCall(const rt::Ref<rt::Block>& layout)
{
    if (!layout || layout->argumentTypes().size() != 1 || !layout->argumentTypes().front().starts_with('@')
        || layout->argumentTypes().front() == "@?")
        return nullptr;
    return [layout](View& view) {
        try {
            layout->call<void>(rt::Ref<View>(&view));
        } catch (const rt::Exception&) {
        }
    };
}
