#include "plugins/capture/ScanResultRecords.h"

ScanResultRecords::Split ScanResultRecords::splitCharset(std::string_view text)
{
    return { std::string(text), "UTF-8" };
}
rt::Ref<NSDictionary> ScanResultRecords::decodeResutWithText(std::string_view, int64_t, const NSString*)
{
    return nullptr;
}
rt::Ref<NSDictionary> ScanResultRecords::wxdecodeResutWithText(std::string_view, int64_t, const NSString*)
{
    return nullptr;
}
