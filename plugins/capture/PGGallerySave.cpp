// save: a page path, a system path or a remote image into the user's photo library.
//
// A local file is added with the photo library's creation requests (as a video when it holds a
// video track), a remote image is loaded by the engine's image loader and written through the
// older assets library. The call is answered once: {"path": ...} or a failure.
//
// The path is used as the page wrote it: only a URL text is percent-escaped (so that one with a
// space still parses), never a system or page path, whose file would otherwise be another one
// ("a b.jpg" is no "a%20b.jpg"). A local file must lie where pages may read.
#include "plugins/capture/PGGallery.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSPredicate.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDLOG.h"
#include "platform/photos/ALAssetsLibrary.h"
#include "platform/photos/PHAssetChangeRequest.h"

#include <optional>
#include <string>

namespace {

rt::Ref<NSString> gallerySaveTextArgument(PGMethod* command, size_t index)
{
    return command ? rt::dynamicCast<NSString>(command->getArgumentAtIndex(index)) : nullptr;
}

} // namespace

void PGGallery::save(PGMethod* command)
{
    if (!command)
        return;
    // Without a callback id there is nobody to answer, and a save nobody hears of is not made.
    if (!gallerySaveTextArgument(command, 1)) {
        if (!answerLeftOutArgument("Gallery.save", command->arguments().get(), 1, -3))
            answerBadArgument("Gallery.save", command->arguments().get(), nullptr, -3,
                "the callback id is missing or not a text");
        return;
    }
    parsePHAuthorizationStatusAOperation(phAuthorizationStatus(), command);
}

void PGGallery::parsePHAuthorizationStatusAOperation(PHAuthorizationStatus status, PGMethod* command)
{
    auto callbackId = gallerySaveTextArgument(command, 1);
    if (!callbackId)
        return;
    switch (status) {
    case PHAuthorizationStatusNotDetermined: {
        rt::Ref<PGGallery> self(this);
        rt::Ref<PGMethod> call(command);
        auto again = [self, call, callbackId](PHAuthorizationStatus answered) {
            // The library answers on its own queue; the path is resolved against the page's frame
            // and application, which main alone writes (a page navigating while the prompt is open).
            dsp::Queue::main().async([self, call, callbackId, answered] {
                // A prompt that leaves the status open must not ask again and again.
                if (answered == PHAuthorizationStatusNotDetermined) {
                    self->toErrorCallback(callbackId, kNotSupported);
                    return;
                }
                self->parsePHAuthorizationStatusAOperation(answered, call.get());
            });
        };
        if (fromOS14())
            PHPhotoLibrary::requestAuthorizationForAccessLevel(PHAccessLevelReadWrite, std::move(again));
        else
            PHPhotoLibrary::requestAuthorization(std::move(again));
        return;
    }
    case PHAuthorizationStatusRestricted:
        toErrorCallback(callbackId, 1,
            JZLocalizable::devLocalizedStringForKey(nsstr("No access: PHAuthorizationStatusRestricted")));
        return;
    case PHAuthorizationStatusDenied:
        toErrorCallback(callbackId, 2,
            JZLocalizable::devLocalizedStringForKey(nsstr("No access: PHAuthorizationStatusDenied")));
        return;
    case PHAuthorizationStatusAuthorized:
        saveImageByCommand(command);
        return;
    case PHAuthorizationStatusLimited:
        if (fromOS14()) {
            QNDLOG::sharedLogger()->debug(JZLocalizable::devLocalizedStringForKey(
                nsstr("User has authorized this application for limited photo library access"))
                                              ->utf8());
            saveImageByCommand(command);
            return;
        }
        break;
    }
    // A status this plug-in does not know is answered on every system level: a page that waits
    // for its answer must not wait forever.
    toErrorCallback(callbackId, kNotSupported);
}

void PGGallery::saveImageByCommand(PGMethod* command)
{
    auto callbackId = gallerySaveTextArgument(command, 1);
    if (!callbackId)
        return;
    auto path = gallerySaveTextArgument(command, 0);
    if (!path || path->length() == 0) {
        toErrorCallback(callbackId, kNotSupported);
        return;
    }
    std::string text = path->utf8();
    auto target = saveTargetForText(text);
    if (!target.url) {
        toErrorCallback(callbackId, kNotSupported);
        return;
    }
    // Escaped for the URL test only; a path keeps its own bytes.
    auto encoded = nsstr(JZStringHelpers::jz_URLEncode(text));
    saveImageToPhotosAlbum(target.url.get(), encoded.get(), callbackId.get());
}

PGGallery::SaveTarget PGGallery::saveTargetForText(const std::string& text)
{
    auto app = appContext();
    SaveTarget target;
    if (text.starts_with('/')) {
        target.systemPath = text;
        target.url = NSURL::fileURLWithPath(text);
    } else if (auto encoded = JZStringHelpers::jz_URLEncode(text); isValidUrl(nsstr(encoded).get())) {
        // A URL is parsed from its escaped form, so that one with a space still parses.
        target.url = NSURL::URLWithString(encoded);
        if (target.url && target.url->isFileURL())
            target.systemPath = target.url->path();
    } else {
        auto frame = JSFrameContext();
        target.systemPath
            = PTPathUtil::h5Path2SysPath(text, frame ? frame->baseURL().get() : nullptr, app.get());
        if (target.systemPath)
            target.url = NSURL::fileURLWithPath(*target.systemPath);
    }
    // A local file must be one pages may read: a save must not copy the engine's or another
    // application's files into the user's library.
    if (target.url && target.url->isFileURL()
        && !(target.systemPath && PTPathUtil::allowsReadPath(*target.systemPath, app.get())))
        return {};
    return target;
}

void PGGallery::saveImageToPhotosAlbum(NSURL* url, NSString* sysPath, NSString* callbackId)
{
    rt::Ref<NSString> answerTo(callbackId);
    if (!url) {
        toErrorCallback(answerTo, kNotSupported);
        return;
    }
    if (url->isFileURL() || !isValidUrl(sysPath)) {
        rt::Ref<NSURL> fileURL(url);
        auto asset = AVURLAsset::URLAssetWithURL(fileURL);
        auto videoTracks = asset->tracksWithMediaType(AVMediaTypeVideo);
        bool video = videoTracks && videoTracks->count() > 0;
        rt::Ref<NSError> error;
        bool added = PHPhotoLibrary::sharedPhotoLibrary()->performChangesAndWait(
            [&] {
                if (video)
                    PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(fileURL.get());
                else
                    PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(fileURL.get());
            },
            &error);
        if (!added) {
            toErrorCallback(answerTo, error.get());
            return;
        }
        toSucessCallback(
            answerTo, NSDictionary::dictionary({ { nsstr("path"), nsstr(url->absoluteString()) } }));
        return;
    }
    auto library = rt::make<ALAssetsLibrary>();
    auto context = NSDictionary::dictionary(
        { { nsstr("cbid"), nsstr(answerTo->utf8()) }, { nsstr("alasslib"), rt::Id(library) } });
    // Tests run the plug-in without an engine; the loader is the shared one either way.
    auto core = QNDCore::Instance();
    auto loader = core ? core->imageLoader() : H5CoreImageLoader::sharedLoader();
    loader->loadImage(nsstr(url->absoluteString()), rt::Id(this), context);
}

bool PGGallery::isValidUrl(const NSString* text)
{
    if (!text)
        return false;
    // A scheme of letters only, "://", then anything but white space; the whole text.
    static const auto pattern = nsstr("[a-zA-Z]+://[^\\s]*");
    return NSPredicate::predicateWithFormat("SELF MATCHES %@", pattern)->evaluateWithObject(text);
}

void PGGallery::imageLoaded(rt::Id image, rt::Id userInfo)
{
    auto context = rt::dynamicCast<NSDictionary>(userInfo);
    if (!context)
        return;
    auto callbackId = rt::dynamicCast<NSString>(context->objectForKey("cbid"));
    auto library = rt::dynamicCast<ALAssetsLibrary>(context->objectForKey("alasslib"));
    if (!callbackId || !library)
        return;
    rt::Ref<PGGallery> self(this);
    auto completion = [self, callbackId](NSURL* assetURL, NSError* error) {
        self->saveImageResult(
            callbackId.get(), assetURL ? nsstr(assetURL->absoluteString()).get() : nullptr, error);
    };
    if (auto picture = rt::dynamicCast<UIImage>(image)) {
        // The bitmap is written without metadata, so a turned photo is turned in its pixels first.
        auto upright = picture->uprightImage();
        auto bitmap = upright ? upright->CGImage() : nullptr;
        library->writeImageToSavedPhotosAlbum(bitmap.get(), nullptr, std::move(completion));
    } else if (auto data = rt::dynamicCast<NSData>(image)) {
        library->writeImageDataToSavedPhotosAlbum(data.get(), nullptr, std::move(completion));
    }
}

void PGGallery::imageloadError(rt::Id, rt::Id userInfo)
{
    // A remote image that could not be read, or is no image, is a save that cannot be made rather
    // than a call left unanswered. The loader's own codes (1, 2) would read as restricted and
    // denied access, so it answers as a URL that names nothing to save.
    auto context = rt::dynamicCast<NSDictionary>(userInfo);
    auto callbackId = context ? rt::dynamicCast<NSString>(context->objectForKey("cbid")) : nullptr;
    if (callbackId)
        toErrorCallback(callbackId, kNotSupported);
}

void PGGallery::saveImageResult(NSString* callbackId, NSString* assetURLString, NSError* error)
{
    rt::Ref<NSString> answerTo(callbackId);
    if (!answerTo)
        return;
    if (error || !assetURLString) {
        // The library may fail without saying why; that is still a failure (the base's -1).
        toErrorCallback(answerTo, error);
        return;
    }
    toSucessCallback(answerTo, NSDictionary::dictionary({ { nsstr("path"), rt::Id(assetURLString) } }));
}
