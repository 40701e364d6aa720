// The engine's image loader: an image by URL text, from a file (a "file:" URL or an absolute path)
// or over http(s) through the engine's HTTP connection. Reading and decoding happen off the main
// thread; the answer always comes on the main queue, once.
#pragma once

#include "platform/base/NSData.h"
#include "platform/coregraphics/UIImage.h"

#include <functional>
#include <string_view>

namespace JZKivImageLoader {

// `done` gets the image (nothing when the bytes are no image) and the bytes read (nothing when none
// could be: a missing file, a failed request, an HTTP error status, a URL of any other kind).
void load(std::string_view url, std::function<void(rt::Ref<UIImage> image, rt::Ref<NSData> data)> done);

} // namespace JZKivImageLoader
