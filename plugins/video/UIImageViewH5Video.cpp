#include "plugins/video/UIImageViewH5Video.h"

#include "platform/base/NSData.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/H5CoreImageLoader.h"
#include "platform/kivbase/QNDCore.h"

namespace H5VideoImage {

namespace {
// The engine's loader is the process-wide one, there before (and without) an engine instance.
rt::Ref<H5CoreImageLoader> posterLoader()
{
    auto core = QNDCore::Instance();
    return core ? core->imageLoader() : H5CoreImageLoader::sharedLoader();
}
} // namespace

void h5Video_setImageUrl(UIImageView* view, const rt::Ref<NSString>& url)
{
    if (!view || !url)
        return;
    auto loader = posterLoader();
    loader->cancelLoadsForDelegate(view);
    loader->loadImage(url, rt::Id(view), rt::Id {});
}

void h5Video_cancelImageLoad(UIImageView* view)
{
    if (view)
        posterLoader()->cancelLoadsForDelegate(view);
}

void imageLoaded(UIImageView* view, const rt::Id& object, const rt::Id&)
{
    if (!view || !object)
        return;
    if (auto* image = dynamic_cast<UIImage*>(object.get())) {
        view->setImage(rt::Ref<UIImage>(image));
    } else if (auto* data = dynamic_cast<NSData*>(object.get())) {
        if (auto decoded = UIImage::imageWithData(rt::Ref<NSData>(data)))
            view->setImage(decoded);
    }
}

void imageLoadedWithType(UIImageView* view, const rt::Id& object, const rt::Id&, const rt::Id& userInfo)
{
    imageLoaded(view, object, userInfo);
}

namespace {
void selSetImageUrl(UIImageView* self, rt::Ref<NSString> url)
{
    h5Video_setImageUrl(self, url);
}
void selImageLoaded(UIImageView* self, rt::Id object, rt::Id userInfo)
{
    imageLoaded(self, object, userInfo);
}
void selImageLoadedType(UIImageView* self, rt::Id object, rt::Id type, rt::Id userInfo)
{
    imageLoadedWithType(self, object, type, userInfo);
}

// Registered when the plug-in loads, as a category is.
const bool g_posterMessagesRegistered = [] {
    rt::Class* cls = UIImageView::staticClass();
    rt::addFunction<&selSetImageUrl>(cls, "h5Video_setImageUrl:");
    rt::addFunction<&selSetImageUrl>(cls, "wxh5Video_setImageUrl:");
    rt::addFunction<&selImageLoaded>(cls, "imageLoaded:userInfo:");
    rt::addFunction<&selImageLoadedType>(cls, "imageLoaded:type:userInfo:");
    return true;
}();
} // namespace

} // namespace H5VideoImage
