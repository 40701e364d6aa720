// Core Image recipes driven by arbitrary bytes: a small picture made of the first bytes, then a
// chain of operations (filters by name with numbers, vectors, colours and transforms read as raw
// doubles, so not-numbers, infinities and tiny or huge values all come), each output rendered over
// a fixed rectangle and over its extent, into pixel buffers of every layout, and the last filter
// archived and read back. Everything must render at the size asked or give nothing; nothing may
// crash.
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double number()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

rt::Ref<CIImage> picture(Reader& in)
{
    size_t width = 1 + in.byte() % 24;
    size_t height = 1 + in.byte() % 24;
    std::vector<uint8_t> bytes(width * height * 4);
    for (auto& b : bytes)
        b = in.byte();
    return CIImage::imageWithCGImage(
        CGImage::create(width, height, std::move(bytes), ImageOpacity::Transparent).get());
}

void setInputs(CIFilter& filter, Reader& in, const rt::Ref<CIImage>& other)
{
    for (auto& key : filter.inputKeys()) {
        if (key == kCIInputImageKey)
            continue;
        auto current = filter.valueForKey(key);
        if (!(in.byte() & 1))
            continue;
        if (rt::dynamicCast<NSNumber>(current)) {
            filter.setValueForKey(NSNumber::numberWithDouble(in.number()), key);
        } else if (rt::dynamicCast<CIVector>(current)) {
            std::vector<double> values(in.byte() % 8);
            for (auto& v : values)
                v = in.number();
            filter.setValueForKey(rt::make<CIVector>(values), key);
        } else if (rt::dynamicCast<NSValue>(current)) {
            CGAffineTransform t { in.number(), in.number(), in.number(), in.number(), in.number(),
                in.number() };
            filter.setValueForKey(NSValue::valueWithCGAffineTransform(t), key);
        } else if (rt::dynamicCast<CIColor>(current)) {
            filter.setValueForKey(
                CIColor::colorWithRed(in.number(), in.number(), in.number(), in.number()), key);
        } else {
            filter.setValueForKey(other, key);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    auto source = picture(in);
    if (!source)
        std::abort();
    auto image = source;
    auto names = CIFilter::filterNames();
    auto context = CIContext::context();
    rt::Ref<CIFilter> last;
    bool renders = true;
    for (int step = 0; step < 4 && !in.empty(); ++step) {
        switch (in.byte() % 5) {
        case 0:
            image = image->imageByApplyingTransform(
                { in.number(), in.number(), in.number(), in.number(), in.number(), in.number() });
            break;
        case 1:
            image = image->imageByCroppingToRect(
                CGRectMake(in.number(), in.number(), in.number(), in.number()));
            break;
        case 2:
            image = image->imageByApplyingOrientation(in.byte() % 10);
            break;
        case 3:
            image = source->imageByCompositingOverImage(image.get());
            break;
        default: {
            last = CIFilter::filterWithName(names[in.byte() % names.size()]);
            setInputs(*last, in, source);
            last->setInputImage(image.get());
            auto output = last->outputImage();
            if (!output)
                std::abort();
            image = output;
        }
        }
        if (!image)
            std::abort();
        // Nothing is a fair answer only where a filter would need more pixels than a bitmap
        // holds (the mean of a pixellation block of a hugely enlarged picture).
        auto fixed = context->createCGImage(image.get(), CGRectMake(-3, -3, 20, 20));
        if (fixed && (fixed->width() != 20 || fixed->height() != 20))
            std::abort();
        renders = fixed != nullptr;
        // The whole extent too while it is small (large ones only cost time).
        CGRect extent = image->extent();
        if (extent.size.width * extent.size.height < 4096)
            if (auto whole = context->createCGImage(image.get(), extent); whole && whole->width() == 0)
                std::abort();
    }
    for (OSType format : { kCVPixelFormatType_32BGRA, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
             kCVPixelFormatType_420YpCbCr8BiPlanarFullRange }) {
        auto buffer = CVPixelBuffer::create(1 + in.byte() % 17, 1 + in.byte() % 17, format);
        if (!buffer)
            std::abort();
        // A picture that rendered above renders into any small frame.
        if (!context->render(image.get(), buffer.get()) && renders)
            std::abort();
        if (!CIImage::imageWithCVPixelBuffer(buffer.get()))
            std::abort();
    }
    if (last) {
        auto archived = NSKeyedArchiver::archivedDataWithRootObject(last.get());
        if (!archived)
            std::abort();
        auto back = rt::dynamicCast<CIFilter>(NSKeyedUnarchiver::unarchiveObjectWithData(archived.get()));
        if (!back || back->name() != last->name())
            std::abort();
    }
    return 0;
}
