// The bitmap methods of the drawing-view plug-in.
#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/uikit/UIScreen.h"
#include "shell/PGNativeObj.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

rt::Ref<NSString> bitmapText(PGMethod* method, size_t index)
{
    return method ? rt::dynamicCast<NSString>(method->getArgumentAtIndex(index)) : nullptr;
}

rt::Ref<NSString> nonEmptyText(PGMethod* method, size_t index)
{
    auto text = bitmapText(method, index);
    return text && text->length() > 0 ? text : nullptr;
}

bool equalIgnoringCase(const NSString* a, const NSString* b)
{
    return a && b && ascii::equalsIgnoringCase(a->utf8(), b->utf8());
}

// Every pixel white (or transparent over white): the capture shows nothing of the page.
bool isPureWhite(const UIImage* image)
{
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return false;
    auto bytes = bitmap->bytes();
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // Premultiplied B, G, R, A: white is all four equal to alpha, and alpha either 255 or 0.
        uint8_t alpha = bytes[i + 3];
        if (alpha == 0)
            continue;
        if (bytes[i] != 255 || bytes[i + 1] != 255 || bytes[i + 2] != 255 || alpha != 255)
            return false;
    }
    return true;
}

} // namespace

rt::Ref<PGBitmapObj> PGNativeObj::bitmapWithId(const NSString* identity) const
{
    if (!identity)
        return m_bitmapObjs.empty() ? nullptr : m_bitmapObjs.front();
    for (auto& bitmap : m_bitmapObjs) {
        if (equalIgnoringCase(bitmap->uuid().get(), identity))
            return bitmap;
    }
    return nullptr;
}

rt::Ref<PGBitmapObj> PGNativeObj::bitmapForCall(
    PGMethod* method, size_t textIndex, const rt::Ref<NSString>& callback)
{
    auto id = bitmapText(method, 0);
    if (!id || !nonEmptyText(method, textIndex)) {
        toErrorCallback(callback, -1);
        return nullptr;
    }
    // An unknown bitmap is answered, never left waiting.
    auto bitmap = bitmapWithId(id.get());
    if (!bitmap)
        toErrorCallback(callback, kBitmapNotFound);
    return bitmap;
}

std::optional<std::string> PGNativeObj::readPath(const rt::Object* pagePath) const
{
    auto path = sysPath(pagePath);
    if (!path)
        return std::nullopt;
    // A link shipped in the package or made in _doc may lead anywhere. Where no file is, a picture
    // is read from its variant for the screen's scale instead, so that is the file judged.
    std::string read = *path;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        auto screen = UIScreen::mainScreen();
        read = PTPathUtil::getRetainPath(*path, screen ? static_cast<long>(screen->scale()) : 1);
    }
    if (!PTPathUtil::allowsReadPath(read, appContext().get()))
        return std::nullopt;
    return path;
}

void PGNativeObj::Bitmap(PGMethod* method)
{
    auto path = readPath(method ? method->getArgumentAtIndex(2).get() : nullptr);
    auto bitmap = rt::make<PGBitmapObj>()->initWithPath(path);
    bitmap->setUuid(bitmapText(method, 0));
    bitmap->setCreateId(bitmapText(method, 1));
    m_bitmapObjs.push_back(bitmap);
}

void PGNativeObj::bitmapRecycle(PGMethod* method)
{
    auto id = bitmapText(method, 0);
    if (auto bitmap = id ? bitmapWithId(id.get()) : nullptr)
        bitmap->recycle();
}

void PGNativeObj::clear(PGMethod* method)
{
    auto id = bitmapText(method, 0);
    if (!id)
        return;
    auto found
        = std::find_if(m_bitmapObjs.begin(), m_bitmapObjs.end(), [&](const rt::Ref<PGBitmapObj>& bitmap) {
              return equalIgnoringCase(bitmap->uuid().get(), id.get());
          });
    if (found != m_bitmapObjs.end())
        m_bitmapObjs.erase(found);
}

void PGNativeObj::load(PGMethod* method)
{
    auto callback = bitmapText(method, 2);
    auto bitmap = bitmapForCall(method, 1, callback);
    if (!bitmap)
        return;
    auto path = readPath(nonEmptyText(method, 1).get());
    if (!path) {
        toErrorCallback(callback, -1);
        return;
    }
    rt::Ref<PGNativeObj> self(this);
    QNDCore::runInBackgroud([self, bitmap, callback, file = *path] {
        auto read = PGBitmapObj::readFile(file);
        QNDCore::runInMainThread([self, bitmap, callback, read] {
            bitmap->applyRead(read);
            if (read.code == 0)
                self->toSucessCallbackWithInt(callback, 0);
            else
                self->toErrorCallback(callback, read.code);
        });
    });
}

void PGNativeObj::loadBase64Data(PGMethod* method)
{
    auto callback = bitmapText(method, 2);
    auto bitmap = bitmapForCall(method, 1, callback);
    if (!bitmap)
        return;
    long code = bitmap->loadBase64Data(nonEmptyText(method, 1).get());
    if (code == 0)
        toSucessCallbackWithInt(callback, 0);
    else
        toErrorCallback(callback, code);
}

void PGNativeObj::save(PGMethod* method)
{
    auto callback = bitmapText(method, 3);
    auto bitmap = bitmapForCall(method, 1, callback);
    if (!bitmap)
        return;
    auto pagePath = nonEmptyText(method, 1);
    bool overwrite = false;
    auto format = PGBitmapFormat::JPEG;
    double quality = 0.5;
    std::optional<CGRect> clip;
    if (auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(2))) {
        overwrite = PGPluginParamHelper::getBoolValueInDict(options.get(), "overwrite", false);
        auto named = PGPluginParamHelper::getStringValueInDict(options.get(), "format");
        auto text = pagePath->utf8();
        auto dot = text.rfind('.');
        bool pngPath = dot != std::string::npos && ascii::equalsIgnoringCase(text.substr(dot + 1), "png");
        bool png = named ? ascii::equalsIgnoringCase(named->utf8(), "png") : pngPath;
        format = png ? PGBitmapFormat::PNG : PGBitmapFormat::JPEG;
        quality = std::clamp<long long>(
                      PGPluginParamHelper::getIntValueInDict(options.get(), "quality", 50), 20, 100)
            / 100.0;
        if (auto clipValue = options->objectForKey("clip")) {
            auto image = bitmap->imgObj();
            if (image)
                clip = PGPluginParamHelper::getValueFromJSRect(clipValue.get(), image->size());
        }
    }
    auto path = sysPath(pagePath.get());
    if (!path) {
        toErrorCallback(callback, -1);
        return;
    }
    // The package is read-only on the phone: writing into it fails as a write would there.
    if (!PTPathUtil::allowsWritePath(*path, appContext().get())) {
        toErrorCallback(callback, -5);
        return;
    }
    rt::Ref<PGNativeObj> self(this);
    QNDCore::runInBackgroud([self, bitmap, callback, file = *path, overwrite, format, quality, clip] {
        rt::Ref<NSDictionary> meta;
        long code = bitmap->saveToFile(file, overwrite, format, quality, clip, &meta);
        QNDCore::runInMainThread([self, callback, code, meta] {
            if (code == 0)
                self->toSucessCallback(callback, meta ? meta : NSDictionary::dictionary({}));
            else
                self->toErrorCallback(callback, code);
        });
    });
}

rt::Ref<NSData> PGNativeObj::toBase64Data(PGMethod* method)
{
    auto id = bitmapText(method, 0);
    auto bitmap = id ? bitmapWithId(id.get()) : nullptr;
    auto text = bitmap ? bitmap->toBase64Data() : nullptr;
    return text ? resultWithString(text.get()) : nullptr;
}

void PGNativeObj::captureWebview(PGMethod* method)
{
    auto callback = bitmapText(method, 2);
    auto bitmap = bitmapWithId(bitmapText(method, 0).get());
    if (!bitmap) {
        toErrorCallback(callback, kBitmapNotFound);
        return;
    }
    auto window = appContext() ? appContext()->appWindow() : nullptr;
    auto windowID = bitmapText(method, 1);
    auto frame = window && windowID ? window->getFrameByID(windowID->utf8()) : nullptr;
    if (!frame) {
        toErrorCallback(callback, -99);
        return;
    }
    auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(3));
    auto content = frame->getContentRect();
    CGRect capture;
    auto clip = options
        ? PGPluginParamHelper::getValueFromJSRect(options->objectForKey("clip").get(), content.size)
        : std::nullopt;
    if (clip) {
        capture = CGRect { { clip->origin.x, content.origin.y + clip->origin.y }, clip->size };
    } else {
        auto whole = frame->frame();
        capture = CGRect { { whole.origin.x, content.origin.y + whole.origin.y },
            { whole.size.width, std::max(0.0, whole.size.height - content.origin.y) } };
    }
    // The window's picture as the screen shows it, cut to the capture rectangle (in the frame's
    // own coordinates).
    rt::Ref<UIImage> image;
    CGRect local { { capture.origin.x - frame->frame().origin.x, capture.origin.y - frame->frame().origin.y },
        capture.size };
    if (capture.size.width >= 1 && capture.size.height >= 1
        && UIGraphicsBeginImageContextWithOptions(capture.size, ImageOpacity::Opaque, 0)) {
        auto bounds = frame->bounds();
        frame->drawViewHierarchyInRect(CGRect { { -local.origin.x, -local.origin.y }, bounds.size }, true);
        image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    if (!image) {
        toErrorCallback(callback, kConversionFailed);
        return;
    }
    bool check = options && PGPluginParamHelper::getBoolValueInDict(options.get(), "check", false);
    if (!check) {
        bitmap->setImgObj(image);
        toSucessCallbackWithInt(callback, 0);
        return;
    }
    rt::Ref<PGNativeObj> self(this);
    QNDCore::runInBackgroud([self, bitmap, callback, image] {
        bool white = isPureWhite(image.get());
        QNDCore::runInMainThread([self, bitmap, callback, image, white] {
            if (white) {
                self->toErrorCallback(callback, kBitmapNotFound);
                return;
            }
            bitmap->setImgObj(image);
            self->toSucessCallbackWithInt(callback, 0);
        });
    });
}

rt::Ref<NSData> PGNativeObj::getItems(PGMethod*)
{
    auto list = NSMutableArray::array();
    for (auto& bitmap : m_bitmapObjs) {
        if (auto record = bitmap->toJSON())
            list->addObject(record);
    }
    return resultWithArray(list.get());
}

rt::Ref<NSData> PGNativeObj::getBitmapById(PGMethod* method)
{
    auto id = bitmapText(method, 0);
    if (!id)
        return nullptr;
    for (auto& bitmap : m_bitmapObjs) {
        if (equalIgnoringCase(bitmap->createId().get(), id.get()))
            return resultWithJSON(bitmap->toJSON().get());
    }
    return nullptr;
}
