// Arbitrary bytes as an image file through the barcode still scan: load (bounded), orientation,
// odd sides, scaling, hints, the reader and the system detector. The input's length picks the
// filter list and the charset flag, so that the seed corpus holds plain image files. Nothing may
// crash or allocate without bound; the outcome must be one of the four, a decoded one with a
// script format code 0 to 16 and text that the result record takes.
#include "QuietLog.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/ImageCodec.h"
#include "plugins/capture/ScanCapture.h"
#include "plugins/capture/ScanResultRecords.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace {

// Pixels one input may decode, so that a run stays short in the instrumented tree; the scan's own
// bound (4096 pixels a side) is far above what a run can afford.
constexpr size_t kStillScanFuzzPixels = 4'000'000;

void stillScanRequire(bool condition)
{
    if (!condition)
        std::abort();
}

rt::Id stillScanFilters(size_t choice)
{
    auto number = [](double value) { return rt::Id(NSNumber::numberWithDouble(value)); };
    switch (choice % 8) {
    case 0:
        return nullptr;
    case 1:
        return NSArray::array({ number(0) });
    case 2:
        return NSArray::array({ number(1), number(2) });
    case 3:
        return NSArray::array({ number(99) });
    case 4:
        return nsstr("0");
    case 5:
        return NSArray::array({});
    case 6:
        return NSArray::array({ number(-1), number(15.5), nsstr("x") });
    default: {
        std::vector<rt::Id> all;
        for (int code = 0; code < 16; ++code)
            all.push_back(number(code));
        return rt::make<NSArray>(std::move(all));
    }
    }
}

const std::string& stillScanPath()
{
    static const std::string path = [] {
        std::string pattern = "/tmp/still-scan-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd >= 0)
            ::close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        quietVipsWarnings();
        std::atexit([] { ::unlink(stillScanPath().c_str()); });
        return true;
    }();
    (void)quiet;
    std::span<const uint8_t> bytes(data, size);
    if (auto header = cg::readImageHeader(bytes); header.ok()) {
        // A picture over the run's budget is scanned only as far as the file type allows cheaply.
        if (header->width * header->height > kStillScanFuzzPixels)
            return 0;
    }
    {
        std::ofstream out(stillScanPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const bool autoDecodeCharset = (size / 8) % 2 == 1;
    auto outcome = ScanCapture::scanImageFile(stillScanPath(), stillScanFilters(size), autoDecodeCharset);
    using Kind = ScanStillOutcome::Kind;
    stillScanRequire(outcome.kind == Kind::Decoded || outcome.kind == Kind::NotLoadable
        || outcome.kind == Kind::FiltersUnsupported || outcome.kind == Kind::NoBarcode);
    if (outcome.kind == Kind::Decoded) {
        stillScanRequire(outcome.format >= 0 && outcome.format <= 16);
        auto record = ScanResultRecords::decodeResutWithText(outcome.text, outcome.format, nullptr);
        stillScanRequire(record && record->count() == 4);
    } else {
        stillScanRequire(outcome.text.empty());
    }
    return 0;
}
