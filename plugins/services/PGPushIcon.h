// The attachment images of local notifications: web icons are downloaded over the engine's HTTP
// connection and written into a folder under a name the server may suggest (Content-Disposition,
// else the URL's last path component), reduced to one safe file-name component so no server can
// place a file outside that folder; nothing usable leaves the fixed fallback name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace PGPushIcon {

bool isWebUrl(std::string_view text);
std::string urlEncode(std::string_view text);
// The file name a response suggests, reduced to one safe component; `fallback` when none is left.
std::string safeSuggestedName(
    std::string_view contentDisposition, std::string_view url, std::string_view fallback);
// Downloads `url` into `folder`; `done` runs on the main queue with the written file's path, or
// the empty text when the download or the write failed.
void download(
    std::string url, std::string folder, std::string fallback, std::function<void(std::string)> done);

// The body of an http(s) URL, or nothing; blocks, so never on the main thread.
std::optional<std::string> fetchBlocking(const std::string& url);

} // namespace PGPushIcon
