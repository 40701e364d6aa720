// The records a decoded text becomes for scripts: the web page's {message, type, file, charSet}
// and the weex page's {detail: {message, code, file, charSet, type: "success"}}. The charset name
// that the QR byte-segment decoder put behind the charset marker is split off here.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <cstdint>
#include <string>
#include <string_view>

class ScanResultRecords final {
public:
    // The message and charset name of a decoded text: with exactly one marker, the text before it
    // and the name after it; otherwise the whole text and "UTF-8".
    struct Split {
        std::string message;
        std::string charSet;
    };
    static Split splitCharset(std::string_view text);

    // decodeResutWithText:format:file: of the barcode plug-in; `file` nothing gives JSON null.
    static rt::Ref<NSDictionary> decodeResutWithText(
        std::string_view text, int64_t format, const NSString* file);
    // The weex component's decodeResutWithText:format:file:.
    static rt::Ref<NSDictionary> wxdecodeResutWithText(
        std::string_view text, int64_t format, const NSString* file);
};
