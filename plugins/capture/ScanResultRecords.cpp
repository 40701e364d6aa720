#include "plugins/capture/ScanResultRecords.h"

#include "platform/base/NSNumber.h"
#include "platform/kivbase/Constants.h"
#include "plugins/capture/ScanTypes.h"

namespace {

constexpr std::string_view kDefaultCharset = "UTF-8";

rt::Id fileOrNull(const NSString* file)
{
    if (file)
        return rt::Id(const_cast<NSString*>(file));
    return rt::Id(NSNull::null());
}

} // namespace

ScanResultRecords::Split ScanResultRecords::splitCharset(std::string_view text)
{
    auto first = text.find(kScanCharsetMarker);
    if (first == std::string_view::npos)
        return { std::string(text), std::string(kDefaultCharset) };
    auto rest = text.substr(first + kScanCharsetMarker.size());
    // A second marker makes three or more pieces: the text is then kept whole.
    if (rest.find(kScanCharsetMarker) != std::string_view::npos)
        return { std::string(text), std::string(kDefaultCharset) };
    return { std::string(text.substr(0, first)), std::string(rest) };
}

rt::Ref<NSDictionary> ScanResultRecords::decodeResutWithText(
    std::string_view text, int64_t format, const NSString* file)
{
    auto split = splitCharset(text);
    auto record = NSMutableDictionary::dictionary();
    record->setObject(nsstr(split.message), g_qnd_string_message);
    record->setObject(NSNumber::numberWithLongLong(format), g_qnd_string_type);
    record->setObject(fileOrNull(file), g_qnd_string_file);
    record->setObject(nsstr(split.charSet), "charSet");
    return record;
}

rt::Ref<NSDictionary> ScanResultRecords::wxdecodeResutWithText(
    std::string_view text, int64_t format, const NSString* file)
{
    auto split = splitCharset(text);
    auto detail = NSMutableDictionary::dictionary();
    detail->setObject(nsstr(split.message), "message");
    detail->setObject(NSNumber::numberWithLongLong(format), "code");
    detail->setObject(fileOrNull(file), "file");
    detail->setObject(nsstr(split.charSet), "charSet");
    detail->setObject(nsstr("success"), "type");
    auto record = NSMutableDictionary::dictionary();
    record->setObject(detail, "detail");
    return record;
}
