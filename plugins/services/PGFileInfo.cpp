// Digests, media and image information of files.
#include "plugins/services/PGFile.h"

#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/ASCII.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSURLRequest.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/web/UIWebView.h"
#include "platform/uikit/web/WebResource.h"
#include "plugins/services/PGFileSupport.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pgfile;

namespace {

// Keys of the media record.
constexpr const char* kOrientationKey = g_qnd_string_orientation;
constexpr const char* kWidthKey = g_qnd_string_width;
constexpr const char* kHeightKey = g_qnd_string_height;
constexpr const char* kTypeKey = g_qnd_string_type;
constexpr const char* kBpsKey = g_qnd_string_bps;

// Bytes read per step of a digest: large enough that the digest, not the system calls, sets the pace.
constexpr size_t kDigestChunk = 128 * 1024;
// Bytes enough to tell an image format by its first bytes.
constexpr size_t kSignatureBytes = 64;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Streams the file through the digest; its full size is never held in memory.
std::optional<std::string> digestOfFile(const std::string& path, const EVP_MD* algorithm)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info { };
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && context
        && EVP_DigestInit_ex(context.get(), algorithm, nullptr) == 1;
    if (good)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<uint8_t[]> buffer(good ? new uint8_t[kDigestChunk] : nullptr);
    while (good) {
        ssize_t got = ::read(fd, buffer.get(), kDigestChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            good = got == 0;
            break;
        }
        good = EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(got)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!good || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// The platform's orientation names, by EXIF orientation (1 to 8).
std::string_view orientationName(int exif)
{
    static constexpr std::array<std::string_view, 8> kNames {
        "up",
        "up-mirrored",
        "down",
        "down-mirrored",
        "left-mirrored",
        "right",
        "right-mirrored",
        "left",
    };
    return exif >= 1 && exif <= 8 ? kNames[static_cast<size_t>(exif - 1)] : kNames[0];
}

std::string_view orientationOf(const CGAffineTransform& t)
{
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0)
        return "right";
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0)
        return "left";
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1)
        return "down";
    return "up";
}

rt::Ref<NSDictionary> mediaRecord(const AVURLAsset& asset, const std::string& path)
{
    auto record = NSMutableDictionary::dictionary();
    double seconds = CMTimeGetSeconds(asset.duration());
    record->setObject(
        NSNumber::numberWithDouble(std::isfinite(seconds) ? std::ceil(seconds) : 0), "duration");
    if (asset.statusOfValueForKey("availableMetadataFormats") == AVKeyValueStatus::Loaded) {
        auto formats = asset.availableMetadataFormats();
        for (auto& format : *formats) {
            auto identifier = rt::dynamicCast<NSString>(format);
            auto items = NSMutableDictionary::dictionary();
            auto entries = asset.metadataForFormat(identifier->utf8());
            for (auto& entry : *entries) {
                auto item = rt::dynamicCast<AVMetadataItem>(entry);
                auto value = item ? item->stringValue() : nullptr;
                if (value && item->commonKey())
                    items->setObject(value, item->commonKey());
            }
            if (items->count())
                record->setObject(items, identifier);
        }
    }
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
    auto size = attributes ? rt::dynamicCast<NSNumber>(attributes->objectForKey(NSFileSize)) : nullptr;
    record->setObject(NSNumber::numberWithLongLong(size ? size->longLongValue() : 0), "size");
    auto videos = asset.tracksWithMediaType(AVMediaTypeVideo);
    if (videos->count() == 0)
        return record;
    auto video = rt::dynamicCast<AVAssetTrack>(videos->objectAtIndex(0));
    std::string_view orientation = orientationOf(video->preferredTransform());
    CGSize natural = video->naturalSize();
    bool turned = orientation == "left" || orientation == "right";
    record->setObject(nsstr(orientation), kOrientationKey);
    record->setObject(NSNumber::numberWithDouble(turned ? natural.height : natural.width), kWidthKey);
    record->setObject(NSNumber::numberWithDouble(turned ? natural.width : natural.height), kHeightKey);
    record->setObject(nsstr(PTPathUtil::getMimeTypeFromPath(path).value_or("unknown")), kTypeKey);
    auto bitsPerSecond = static_cast<long long>(static_cast<double>(video->estimatedDataRate()) + 0.5);
    record->setObject(NSNumber::numberWithLongLong(bitsPerSecond / 1000), kBpsKey);
    record->setObject(NSNumber::numberWithFloat(video->nominalFrameRate()), "fps");
    record->setObject(nsstr(std::to_string(static_cast<int>(natural.width)) + "*"
                          + std::to_string(static_cast<int>(natural.height))),
        "resolution");
    return record;
}

} // namespace

std::optional<std::string> PGFile::fileMD5HashWithPath(const std::string& path)
{
    return digestOfFile(path, EVP_md5());
}

std::optional<std::string> PGFile::fileSha1HashWithPath(const std::string& path)
{
    return digestOfFile(path, EVP_sha1());
}

void PGFile::getFileInfo(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto options = PGPluginParamHelper::getDictionaryValue(method->getArgumentAtIndex(1).get());
    auto filePath = PGPluginParamHelper::getStringValueInDict(options.get(), "filePath");
    auto algorithmName = PGPluginParamHelper::getStringValueInDict(options.get(), "digestAlgorithm");
    PGDigestAlgorithm algorithm = algorithmName && ascii::equalsIgnoringCase(algorithmName->utf8(), "sha1")
        ? PGDigestAlgorithm::SHA1
        : PGDigestAlgorithm::MD5;
    std::string path;
    if (filePath && filePath->length()) {
        auto readable = readablePagePath(filePath->utf8());
        if (!readable) {
            answerError(callbackId, PGFileError::NotReadable);
            return;
        }
        path = pgfile::realLocation(*readable, PGLinkUse::Target).value_or(*readable);
    }
    rt::Ref<NSError> error;
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path, &error);
    if (!attributes) {
        toErrorCallback(callbackId, error.get());
        return;
    }
    auto sizeNumber = rt::dynamicCast<NSNumber>(attributes->objectForKey(NSFileSize));
    unsigned long long size = sizeNumber ? sizeNumber->unsignedLongLongValue() : 0;
    rt::Ref<PGFile> self(this);
    QNDCore::runInBackgroudConcurrent([self, callbackId, path, size, algorithm] {
        auto digest
            = algorithm == PGDigestAlgorithm::SHA1 ? fileSha1HashWithPath(path) : fileMD5HashWithPath(path);
        QNDCore::runInMainThread([self, callbackId, digest, size] {
            // A folder, or a file that fails while it is read, has no digest.
            if (!digest) {
                self->answerError(callbackId, PGFileError::Execution);
                return;
            }
            self->toSucessCallback(callbackId,
                NSDictionary::dictionary({
                    { nsstr("digest"), nsstr(*digest) },
                    { nsstr("size"), NSNumber::numberWithUnsignedLongLong(size) },
                }));
        });
    });
}

void PGFile::getAudioInfo(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto options = PGPluginParamHelper::getDictionaryValue(method->getArgumentAtIndex(1).get());
    auto filePath = PGPluginParamHelper::getStringValueInDict(options.get(), "filePath");
    std::string path;
    if (filePath && filePath->length()) {
        auto readable = readablePagePath(filePath->utf8());
        if (!readable) {
            answerError(callbackId, PGFileError::NotReadable);
            return;
        }
        path = pgfile::realLocation(*readable, PGLinkUse::Target).value_or(*readable);
    }
    rt::Ref<PGFile> self(this);
    getMeidaFileInfoWithPath(path, [self, callbackId](rt::Ref<NSDictionary> record, rt::Ref<NSError> error) {
        QNDCore::runInMainThread([self, callbackId, record, error] {
            if (error)
                self->toErrorCallback(callbackId, error.get());
            else
                self->toSucessCallback(callbackId, record ? record : rt::make<NSDictionary>());
        });
    });
}

void PGFile::getVideoInfo(PGMethod* method)
{
    getAudioInfo(method);
}

void PGFile::getMeidaFileInfoWithPath(
    const std::string& path, std::function<void(rt::Ref<NSDictionary>, rt::Ref<NSError>)> complete)
{
    auto asset = AVURLAsset::URLAssetWithURL(
        NSURL::fileURLWithPath(path.empty() ? std::string_view("/") : std::string_view(path)));
    asset->loadValuesAsynchronouslyForKeys(
        { "availableMetadataFormats", "duration", "tracks" }, [asset, path, complete = std::move(complete)] {
            rt::Ref<NSError> error;
            if (asset->statusOfValueForKey("duration", &error) != AVKeyValueStatus::Loaded) {
                complete(nullptr, error);
                return;
            }
            complete(mediaRecord(*asset, path), nullptr);
        });
}

void PGFile::getImageInfo(PGMethod* method)
{
    if (!hasArguments(method))
        return;
    auto callbackId = callbackOf(method);
    auto source = rt::dynamicCast<NSString>(method->getArgumentAtIndex(1));
    if (!source) {
        toErrorCallback(callbackId, -1,
            JZLocalizable::devLocalizedStringForKey(nsstr("Failed to read picture information")));
        return;
    }
    std::string text = source->utf8();
    if (JZStringHelpers::isWebUrlString(text)) {
        std::optional<std::string> savePath;
        auto save = rt::dynamicCast<NSString>(method->getArgumentAtIndex(2));
        if (save && save->length()) {
            auto frame = JSFrameContext();
            auto resolved = PTPathUtil::h5Path2SysPath(
                save->utf8(), frame ? frame->baseURL().get() : nullptr, appContext().get());
            savePath = resolved ? allowWrite(*resolved) : std::nullopt;
            if (!savePath) {
                answerError(callbackId, PGFileError::NoModificationAllowed);
                return;
            }
        }
        downloadImage(callbackId, text, savePath);
        return;
    }
    auto readable = readablePagePath(text);
    if (!readable) {
        answerError(callbackId, PGFileError::NotReadable);
        return;
    }
    callGetImageInfoCallback(callbackId, *readable);
}

void PGFile::callGetImageInfoCallback(const rt::Ref<NSString>& callbackId, const std::string& imagePath)
{
    std::string real = pgfile::realLocation(imagePath, PGLinkUse::Target).value_or(imagePath);
    auto info = ImageInfo::ofFile(real);
    if (!info) {
        toErrorCallback(callbackId, -1,
            JZLocalizable::devLocalizedStringForKey(nsstr("Failed to read picture information")));
        return;
    }
    uint8_t signature[kSignatureBytes] {};
    size_t signatureLength = 0;
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ssize_t got = ::read(fd, signature, sizeof signature);
        signatureLength = got > 0 ? static_cast<size_t>(got) : 0;
        ::close(fd);
    }
    auto format = JZDataHelpers::jz_imageFormat(std::span<const uint8_t>(signature, signatureLength));
    // EXIF orientations 5 to 8 turn the picture a quarter: its shown width is its stored height.
    bool turned = info->orientation >= 5;
    toSucessCallback(callbackId,
        NSDictionary::dictionary({
            { nsstr("path"),
                nsstr(imagePath.empty() ? std::string()
                                        : NSURL::fileURLWithPath(imagePath)->absoluteString()) },
            { nsstr("width"), NSNumber::numberWithDouble(turned ? info->height : info->width) },
            { nsstr("height"), NSNumber::numberWithDouble(turned ? info->width : info->height) },
            { nsstr("orientation"), nsstr(orientationName(info->orientation)) },
            { nsstr("type"), nsstr(JZDataHelpers::jz_imageFormatStr(static_cast<long>(format))) },
        }),
        KeepCallback::No);
}

void PGFile::downloadImage(
    const rt::Ref<NSString>& callbackId, const std::string& url, std::optional<std::string> savePath)
{
    auto address = NSURL::URLWithString(url);
    auto failed = [callbackId](PGFile* self) {
        self->toErrorCallback(
            callbackId, -1, JZLocalizable::devLocalizedStringForKey(nsstr("Failed to download image")));
    };
    if (!address) {
        failed(this);
        return;
    }
    rt::Weak<PGFile> weakSelf { rt::Ref<PGFile>(this) };
    webpage::fetch(NSURLRequest::requestWithURL(address), UIWebView::userAgent(), nullptr,
        [weakSelf, callbackId, savePath, failed](webpage::Resource resource) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Servers answer missing images with pages of their own: only a 2xx answer is the image.
            if (resource.error || resource.status < 200 || resource.status > 299) {
                failed(self.get());
                return;
            }
            std::span<const uint8_t> bytes(
                reinterpret_cast<const uint8_t*>(resource.body.data()), resource.body.size());
            std::optional<std::string> path = savePath;
            if (!path) {
                auto format = JZDataHelpers::jz_imageFormat(bytes);
                std::string extension(JZDataHelpers::jz_imageFormatStr(static_cast<long>(format)));
                path = PTPathUtil::uniqueFileNameWithPrefix("image",
                    extension == "unknown" ? "img" : extension, PTPathUtil::runtimeTmpPath(),
                    PTCreateFile::Yes);
            }
            if (!path || fileio::writeFile(*path, bytes, WriteMode::Atomically) != 0) {
                failed(self.get());
                return;
            }
            self->callGetImageInfoCallback(callbackId, *path);
        });
}
