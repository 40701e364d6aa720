// Arbitrary bytes as an archived editor filter (filterWithData:error:): the answer is a filter and
// no error, or nothing with one of the two errors (code 200), never a crash. A filter that comes
// back must run over a small picture in bounded time (archives may share one sub-filter between
// hundreds of nested chains), copy, and archive again into bytes that read back as a filter.
#include "QuietLog.h"
#include "editor/KWFilter.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void filterArchiveFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    auto bytes = NSData::dataWithBytes(std::span<const uint8_t>(data, size));
    rt::Ref<NSError> error;
    auto filter = KWFilter::filterWithData(bytes.get(), &error);
    if (!filter) {
        filterArchiveFuzzCheck(error != nullptr);
        filterArchiveFuzzCheck(error->code() == kKWFilterErrorCode);
        auto domain = error->domain()->utf8();
        filterArchiveFuzzCheck(domain == kKWFilterErrorDomain || domain == kKWFilterUnarchiverErrorDomain);
        return 0;
    }
    filterArchiveFuzzCheck(error == nullptr);
    (void)filter->isEmpty();
    auto picture = CIImage::imageWithCGImage(CGImage::filled(3, 2, { 200, 100, 50, 255 }).get());
    if (auto out = filter->imageByProcessingImage(picture, 1))
        (void)out->extent();
    auto copy = filter->copy();
    filterArchiveFuzzCheck(copy && copy->isEmpty() == filter->isEmpty());
    if (auto again = NSKeyedArchiver::archivedDataWithRootObject(filter.get()))
        filterArchiveFuzzCheck(KWFilter::filterWithData(again.get()) != nullptr);
    return 0;
}
