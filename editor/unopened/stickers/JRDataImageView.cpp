#include "editor/unopened/stickers/JRDataImageView.h"

#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/Group.h"

namespace {

// Every decode under way, whichever view began it.
dsp::Group& jrDataImageDecodes()
{
    static dsp::Group decodes;
    return decodes;
}

} // namespace

void JRDataImageView::jr_dataForImage(const rt::Ref<NSData>& data, std::function<void()> failed)
{
    m_isGif = false;
    if (!data) {
        ++m_generation;
        setImage(nullptr);
        return;
    }
    auto source = CGImageSourceCreateWithData(data, nullptr);
    size_t count = CGImageSourceGetCount(source.get());
    // Counted before the frame check: a reused cell handed corrupt bytes must not then show the
    // previous sticker's decode when it lands.
    const uint64_t generation = ++m_generation;
    if (count == 0) {
        if (failed)
            failed();
        return;
    }
    m_isGif = count != 1;
    CGSize size = frame().size;
    long mode = long(contentMode());
    rt::Weak<JRDataImageView> weak(this);
    jrDataImageDecodes().async(JRConfigTool::shareInstance()->concurrentQueue(),
        [weak, data, size, mode, generation, failed = std::move(failed)] {
            if (!weak.lock())
                return;
            auto image = dataDecodedImageWithSize(data.get(), size, mode);
            dsp::Queue::main().async([weak, image, generation, failed] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->m_generation == generation)
                    self->setImage(image);
                if (!image && failed)
                    failed();
            });
        });
}

void JRDataImageView::waitForDecodes()
{
    jrDataImageDecodes().wait();
}

RT_IMPLEMENT(JRDataImageView)
{
    cls.method<static_cast<void (JRDataImageView::*)(const rt::Ref<NSData>&)>(
        &JRDataImageView::jr_dataForImage)>("jr_dataForImage:");
    cls.method<&JRDataImageView::isGif>("isGif");
}
