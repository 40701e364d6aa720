// Any text as a sticker URL: whatever URL it makes, its cache file name is one plain file name
// inside the cache folder: not empty, no "/", no NUL, not "." or "..", at most 255 bytes, and the
// same for the same URL.
#include "QuietLog.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "platform/base/NSURL.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = NSURL::URLWithString(text);
    if (!url)
        return 0;
    std::string name = KWDownloadManager::cacheNameOfURL(url.get());
    bool plain = !name.empty() && name.size() <= KWDownloadManager::kMaxCacheNameBytes
        && name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name != "."
        && name != "..";
    if (!plain)
        std::abort();
    // The same URL read again is filed under the same name.
    if (auto again = NSURL::URLWithString(url->absoluteString()); again
        && again->absoluteString() == url->absoluteString()
        && KWDownloadManager::cacheNameOfURL(again.get()) != name)
        std::abort();
    return 0;
}
