// Media types of files by their extension.
#include "platform/kivbase/PTPathUtil.h"

#include "platform/base/ASCII.h"

std::optional<std::string> PTPathUtil::getMimeTypeFromPath(std::string_view path)
{
    struct Entry {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Entry kTypes[] = {
        { "3gp", "video/3gpp" },
        { "7z", "application/x-7z-compressed" },
        { "aac", "audio/aac" },
        { "amr", "audio/amr" },
        { "avi", "video/x-msvideo" },
        { "bmp", "image/bmp" },
        { "caf", "audio/x-caf" },
        { "css", "text/css" },
        { "csv", "text/csv" },
        { "doc", "application/msword" },
        { "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
        { "flac", "audio/flac" },
        { "gif", "image/gif" },
        { "gz", "application/gzip" },
        { "heic", "image/heic" },
        { "heif", "image/heif" },
        { "htm", "text/html" },
        { "html", "text/html" },
        { "ico", "image/x-icon" },
        { "jpeg", "image/jpeg" },
        { "jpg", "image/jpeg" },
        { "js", "application/javascript" },
        { "json", "application/json" },
        { "key", "application/vnd.apple.keynote" },
        { "m4a", "audio/mp4" },
        { "m4v", "video/x-m4v" },
        { "md", "text/markdown" },
        { "mid", "audio/midi" },
        { "midi", "audio/midi" },
        { "mjs", "application/javascript" },
        { "mkv", "video/x-matroska" },
        { "mov", "video/quicktime" },
        { "mp3", "audio/mpeg" },
        { "mp4", "video/mp4" },
        { "mpeg", "video/mpeg" },
        { "mpg", "video/mpeg" },
        { "numbers", "application/vnd.apple.numbers" },
        { "oga", "audio/ogg" },
        { "ogg", "audio/ogg" },
        { "ogv", "video/ogg" },
        { "otf", "font/otf" },
        { "pages", "application/vnd.apple.pages" },
        { "pdf", "application/pdf" },
        { "png", "image/png" },
        { "ppt", "application/vnd.ms-powerpoint" },
        { "pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
        { "rar", "application/vnd.rar" },
        { "rtf", "application/rtf" },
        { "svg", "image/svg+xml" },
        { "tar", "application/x-tar" },
        { "tif", "image/tiff" },
        { "tiff", "image/tiff" },
        { "ttf", "font/ttf" },
        { "txt", "text/plain" },
        { "wasm", "application/wasm" },
        { "wav", "audio/wav" },
        { "webm", "video/webm" },
        { "webp", "image/webp" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
        { "xls", "application/vnd.ms-excel" },
        { "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
        { "xml", "application/xml" },
        { "zip", "application/zip" },
    };
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string_view extension = name.substr(dot + 1);
    for (auto& entry : kTypes) {
        if (ascii::equalsIgnoringCase(extension, entry.extension))
            return std::string(entry.type);
    }
    return std::nullopt;
}
