#include "editor/unopened/stickers/JRDataImageView.h"

#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/coregraphics/CGImageSource.h"

void JRDataImageView::jr_dataForImage(const rt::Ref<NSData>& data)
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
    if (count == 0)
        return;
    m_isGif = count != 1;
    CGSize size = frame().size;
    long mode = long(contentMode());
    rt::Weak<JRDataImageView> weak(this);
    JRConfigTool::shareInstance()->concurrentQueue().async([weak, data, size, mode, generation] {
        if (!weak.lock())
            return;
        auto image = dataDecodedImageWithSize(data.get(), size, mode);
        dsp::Queue::main().async([weak, image, generation] {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->setImage(image);
        });
    });
}

RT_IMPLEMENT(JRDataImageView)
{
    cls.method<&JRDataImageView::jr_dataForImage>("jr_dataForImage:");
    cls.method<&JRDataImageView::isGif>("isGif");
}
