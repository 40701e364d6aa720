#include "plugins/services/PGZip.h"

#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/ASCII.h"
#include "platform/base/NSData.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/coregraphics/UIImageJZCompress.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZVideoInfoModel.h"
#include "platform/kivbase/JZZipArchive.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "plugins/services/PGFileSupport.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Code : long long {
    ImageFailed = -99,
    WriteFailed = -5,
    SourceMissing = -4,
    BadArguments = -1,
    OutputExists = 1,
    Failed = 3,
    UnpackFailed = 4,
    NotWritable = 5,
    BadClip = 9,
};

constexpr const char* kClipText = "The left or top parameter of the clip area is wrong";

rt::Ref<NSString> textAt(PGMethod* method, size_t index)
{
    return rt::dynamicCast<NSString>(method->getArgumentAtIndex(index));
}

bool isDirectory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// "yyyy-MM-dd-HH:mm:ss-SSS" of the wall clock in local time.
std::string timeStamp()
{
    using namespace std::chrono;
    auto now = dsp::Clock::wallNow();
    auto milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm local { };
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d:%02d:%02d-%03d", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        static_cast<int>(milliseconds % 1000));
    return text;
}

bool sameRect(CGRect a, CGRect b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width
        && a.size.height == b.size.height;
}

} // namespace

// ---- PGZCompressImgOptions ----

rt::Ref<PGZCompressImgOptions> PGZCompressImgOptions::parse(
    const rt::Object* options, QNDCoreAppContext* context, const NSURL* baseUrl)
{
    auto parsed = rt::make<PGZCompressImgOptions>();
    parsed->parseWithContext(options, context, baseUrl);
    return parsed;
}

void PGZCompressImgOptions::parseWithContext(
    const rt::Object* options, QNDCoreAppContext* context, const NSURL* baseUrl)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(options);
    if (!dictionary)
        return;
    if (auto source = rt::dynamicCast<NSString>(dictionary->objectForKey("src"))) {
        std::string text = source->utf8();
        if (!text.empty() && text[0] == '/')
            inputPath = text;
        else if (auto resolved = PTPathUtil::h5Path2SysPath(text, baseUrl, context))
            inputPath = *resolved;
    }
    auto overwrite = rt::dynamicCast<NSNumber>(dictionary->objectForKey("overwrite"));
    isOverwrite = overwrite && overwrite->boolValue();
    if (inputPath.empty())
        return;
    parseFormat(dictionary->objectForKey("format").get());
    std::string_view suffix = outputFormat == 1 ? "png" : "jpg";
    std::optional<std::string> output;
    if (auto destination = rt::dynamicCast<NSString>(dictionary->objectForKey("dst"))) {
        output = PTPathUtil::absolutePathPrefix(destination->utf8(), "compressImg_", suffix,
            isOverwrite ? PTSameName::Allow : PTSameName::MakeUnique, context);
    } else {
        output = PTPathUtil::uniqueNameInAppDocHasPrefix("compressImg_", suffix);
    }
    outputPath = output.value_or("");
    auto rotate = pgfile::integerOf(dictionary->objectForKey("rotate").get());
    transform = rotate && (*rotate == 90 || *rotate == 180 || *rotate == 270) ? static_cast<int>(*rotate) : 0;
    if (auto quality = pgfile::integerOf(dictionary->objectForKey("quality").get())) {
        outputQuality = static_cast<double>(*quality) / 100;
        if (outputQuality < 0)
            outputQuality = 0.001;
        if (outputQuality > 1)
            outputQuality = 1;
    } else {
        outputQuality = 0.5;
    }
    m_width = dictionary->objectForKey(g_qnd_string_width);
    m_height = dictionary->objectForKey(g_qnd_string_height);
    m_clip = dictionary->objectForKey("clip");
}

void PGZCompressImgOptions::parseFormat(const rt::Object* format)
{
    auto formatOf = [](std::string_view text) -> std::optional<int> {
        if (ascii::equalsIgnoringCase(text, "png"))
            return 1;
        if (ascii::equalsIgnoringCase(text, "jpg") || ascii::equalsIgnoringCase(text, "jpeg"))
            return 0;
        return std::nullopt;
    };
    std::optional<int> chosen;
    if (auto* text = dynamic_cast<const NSString*>(format))
        chosen = formatOf(text->utf8());
    if (!chosen) {
        size_t dot = inputPath.rfind('.');
        size_t slash = inputPath.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            chosen = formatOf(std::string_view(inputPath).substr(dot + 1));
    }
    outputFormat = chosen.value_or(0);
}

CGSize PGZCompressImgOptions::parseWidth(const rt::Object* width, const rt::Object* height, CGSize size,
    CGSize defalutSize, CGSize overflowSize, bool overflow)
{
    double w = PT_Parse_GetMeasurement(width, size.width);
    bool widthCounts = w != -1 && (!overflow || w <= overflowSize.width);
    if (w <= 0)
        w = size.width;
    double h = PT_Parse_GetMeasurement(height, size.height);
    bool heightMeasured = h != -1;
    if (h <= 0)
        h = size.height;
    bool heightCounts = heightMeasured && (!overflow || h <= overflowSize.height);
    if (widthCounts && heightCounts)
        return { w, h };
    if (widthCounts)
        return { w, size.height * w / size.width };
    if (heightCounts)
        return { size.width * h / size.height, h };
    return defalutSize;
}

void PGZCompressImgOptions::parseScaleSize(CGSize size)
{
    outputSize = parseWidth(m_width.get(), m_height.get(), size, size, size, false);
}

void PGZCompressImgOptions::parseClipSize(CGSize size)
{
    isClipValid = true;
    CGRect whole { { 0, 0 }, size };
    auto clip = rt::dynamicCast<NSDictionary>(m_clip);
    if (!clip) {
        clipRect = whole;
        return;
    }
    double left = PT_Parse_GetMeasurement(clip->objectForKey("left").get(), size.width);
    double top = PT_Parse_GetMeasurement(clip->objectForKey("top").get(), size.height);
    if (left == -1)
        left = 0;
    if (top == -1)
        top = 0;
    if (left >= 0 && left < size.width && top >= 0 && top < size.height) {
        CGSize rest { size.width - left, size.height - top };
        CGSize clipSize = parseWidth(clip->objectForKey(g_qnd_string_width).get(),
            clip->objectForKey(g_qnd_string_height).get(), size, rest, rest, true);
        clipRect = { { left, top }, clipSize };
        return;
    }
    isClipValid = false;
    clipRect = whole;
}

RT_IMPLEMENT(PGZCompressImgOptions)
{
    cls.classMethod<&PGZCompressImgOptions::parse>("parse:withContext:withBaseUrl:");
    cls.method<&PGZCompressImgOptions::parseWithContext>("parse:withContext:withBaseUrl:");
}

// ---- PGZip ----

std::optional<std::string> PGZip::systemPathAt(PGMethod* method, size_t index) const
{
    auto text = textAt(method, index);
    return text ? PTPathUtil::absolutePath(text->utf8(), appContext().get()) : std::nullopt;
}

std::optional<std::string> PGZip::readableSource(const std::string& systemPath) const
{
    return pgfile::readableSystemPath(systemPath, appContext().get());
}

rt::Ref<NSString> PGZip::errorMsgWithCode(long long code)
{
    if (code == BadClip)
        return JZLocalizable::devLocalizedStringForKey(nsstr(kClipText));
    return PGPlugin::errorMsgWithCode(code);
}

void PGZip::compress(PGMethod* method)
{
    if (!pgfile::hasArguments(method)) {
        answerBadArgument(
            "Zip.compress", method->arguments().get(), nullptr, -1, "every argument is missing");
        return;
    }
    auto callbackId = textAt(method, 2);
    auto app = appContext();
    auto source = systemPathAt(method, 0);
    auto archive = systemPathAt(method, 1);
    // A path outside the places keeps its code and says so, where a general text would mislead.
    auto given = [&](size_t index) {
        auto text = textAt(method, index);
        return text ? text->utf8() : std::string();
    };
    auto outside = [&](long long code, size_t index, bool throughLink) {
        toErrorCallback(callbackId, code, nsstr(PTPathUtil::outsidePlacesText(given(index), throughLink)));
    };
    // Only what pages may read goes into an archive they can read.
    auto readable = source ? readableSource(*source) : std::nullopt;
    if (!readable && !given(0).empty()) {
        outside(SourceMissing, 0, source.has_value());
        return;
    }
    if (!readable || !exists(*readable)) {
        toErrorCallback(callbackId, SourceMissing);
        return;
    }
    if (!archive) {
        if (!given(1).empty())
            outside(BadArguments, 1, false);
        else
            toErrorCallback(callbackId, BadArguments);
        return;
    }
    if (!PTPathUtil::allowsWritePath(*archive, app.get())) {
        if (!PTPathUtil::allowsReadPath(*archive, app.get()))
            outside(NotWritable, 1, true);
        else
            toErrorCallback(callbackId, NotWritable);
        return;
    }
    if (exists(*archive)) {
        toErrorCallback(callbackId, OutputExists);
        return;
    }
    PTPathUtil::ensureDirExist(parentOf(*archive));
    ErrorOr<void> packed = isDirectory(*readable)
        ? JZZipArchive::createZipFileAtPathWithContentsOfDirectory(*archive, *readable)
        : JZZipArchive::createZipFileAtPathWithFilesAtPaths(*archive, std::span(&*readable, 1));
    if (!packed.ok()) {
        toErrorCallback(callbackId, Failed);
        return;
    }
    toCallback(callbackId, QNDPluginResult::resultWithStatus(PGCommandStatus::OK));
}

void PGZip::decompress(PGMethod* method)
{
    if (!pgfile::hasArguments(method)) {
        answerBadArgument(
            "Zip.decompress", method->arguments().get(), nullptr, -1, "every argument is missing");
        return;
    }
    auto callbackId = textAt(method, 2);
    auto app = appContext();
    auto archive = systemPathAt(method, 0);
    auto target = systemPathAt(method, 1);
    // The unpack goes to the place that was checked, links resolved, not wherever a link on the
    // way points by the time the background queue gets to it.
    auto realTarget = target && PTPathUtil::allowsWritePath(*target, app.get())
        ? PTPathUtil::resolvedPath(*target)
        : std::nullopt;
    if (!realTarget) {
        toErrorCallback(callbackId, NotWritable, errorMsgWithCode(NotWritable));
        return;
    }
    auto readable = archive ? readableSource(*archive) : std::nullopt;
    rt::Ref<PGZip> self(this);
    QNDCore::runInBackgroud([self, callbackId, readable, target = *realTarget] {
        bool unpacked = readable && JZZipArchive::unzipFileAtPath(*readable, target).ok();
        QNDCore::runInMainThread([self, callbackId, unpacked] {
            if (unpacked)
                self->toCallback(
                    callbackId, QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, 0));
            else
                self->toErrorCallback(callbackId, UnpackFailed);
        });
    });
}

void PGZip::compressImage(PGMethod* method)
{
    auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(0));
    auto callbackId = textAt(method, 1);
    // The work runs on another thread, where an answer without a callback id would be lost.
    if (answerLeftOutArgument("Zip.compressImage", method->arguments().get(), 1, BadArguments))
        return;
    if (!options) {
        answerBadArgument("Zip.compressImage", method->arguments().get(), callbackId, BadArguments,
            "the options are missing or not an object");
        return;
    }
    if (options) {
        if (auto format = rt::dynamicCast<NSString>(options->objectForKey("format"))) {
            std::string text = ascii::lowered(format->utf8());
            if (text != "png" && text != "jpg" && text != "jpeg") {
                toErrorCallback(callbackId, BadArguments);
                return;
            }
        }
    }
    // The page's address is read here, on the main thread, where the page lives.
    rt::Ref<NSURL> baseUrl;
    if (auto frame = JSFrameContext()) {
        auto page = frame->webEngine() ? frame->webEngine()->pageurl() : nullptr;
        baseUrl = page && page->length() ? NSURL::URLWithString(page->utf8()) : nullptr;
        if (!baseUrl)
            baseUrl = frame->baseURL();
    }
    rt::Ref<PGZip> self(this);
    dsp::Queue::global().async(
        [self, options, callbackId, baseUrl] { self->runCompressImage(options, callbackId, baseUrl); });
}

void PGZip::runCompressImage(
    const rt::Ref<NSDictionary>& options, const rt::Ref<NSString>& callbackId, const rt::Ref<NSURL>& baseUrl)
{
    auto app = appContext();
    auto parsed = PGZCompressImgOptions::parse(options.get(), app.get(), baseUrl.get());
    if (parsed->inputPath.empty() || parsed->outputPath.empty()) {
        toErrorCallback(callbackId, BadArguments);
        return;
    }
    auto source = readableSource(parsed->inputPath);
    if (!source || !exists(*source) || isDirectory(*source)) {
        toErrorCallback(callbackId, SourceMissing);
        return;
    }
    const std::string& output = parsed->outputPath;
    if (!PTPathUtil::allowsWritePath(output, app.get())) {
        toErrorCallback(callbackId, NotWritable);
        return;
    }
    PTPathUtil::ensureDirExist(parentOf(output));
    if (!parsed->isOverwrite && exists(output)) {
        toErrorCallback(callbackId, OutputExists);
        return;
    }
    auto data = NSData::dataWithContentsOfFile(*source);
    if (!data) {
        toErrorCallback(callbackId, SourceMissing);
        return;
    }
    PGZCompressedImage processed = processImage(*parsed, data->bytes());
    if (processed.code) {
        toErrorCallback(callbackId, processed.code);
        return;
    }
    auto& encoded = processed.encoded;
    // Under a name made exclusively beside the output, then renamed into place: a failure leaves
    // nothing, and a link at either name is never written through.
    if (fileio::writeFile(output, encoded->bytes(), WriteMode::Atomically) != 0) {
        toErrorCallback(callbackId, WriteFailed);
        return;
    }
    CGSize size = processed.size;
    toSucessCallback(callbackId,
        NSDictionary::dictionary({
            { nsstr("path"), nsstr("file://" + output) },
            { nsstr("w"), NSNumber::numberWithDouble(size.width) },
            { nsstr("h"), NSNumber::numberWithDouble(size.height) },
            { nsstr("size"), NSNumber::numberWithUnsignedLongLong(encoded->length()) },
        }));
}

PGZCompressedImage PGZip::processImage(PGZCompressImgOptions& options, std::span<const uint8_t> bytes)
{
    PGZCompressedImage out;
    if (JZDataHelpers::jz_imageFormat(bytes) == JZImageFormat::GIF) {
        out.code = Failed;
        return out;
    }
    // The header first: a large picture is decoded shrunk, never whole. Only the formats the
    // decoder takes get that far: the header reader would try every loader libvips has.
    auto header
        = cg::sniffImageFormat(bytes) != cg::ImageFormat::Unknown ? ImageInfo::ofData(bytes) : std::nullopt;
    if (!header) {
        out.code = SourceMissing;
        return out;
    }
    rt::Ref<UIImage> image;
    // Sizes are measured against a large picture fitted into kJZCompressMaxSide; when the size
    // asked is smaller still, the file is decoded straight to it, not to the fit first and then
    // resampled a second time (which was most of the work for a camera's picture).
    std::optional<CGSize> fitted;
    if (UIImageJZCompress::shouldCompress(
            CGSize { static_cast<double>(header->width), static_cast<double>(header->height) })) {
        fitted = UIImageJZCompress::fittedSize(bytes, kJZCompressMaxSide);
        if (!fitted) {
            out.code = SourceMissing;
            return out;
        }
        options.parseScaleSize(*fitted);
        auto asked = UIImageJZCompress::zoomPixels(options.outputSize);
        bool reduced = asked && asked->width <= fitted->width && asked->height <= fitted->height
            && (asked->width < fitted->width || asked->height < fitted->height);
        if (reduced)
            image = UIImageJZCompress::imageFromData(bytes, *asked);
        else
            image = UIImageJZCompress::imageFromeData(bytes, kJZCompressMaxSide);
    } else {
        image = UIImage::imageWithData(rt::make<NSData>(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }
    if (!image || !image->CGImage()) {
        out.code = SourceMissing;
        return out;
    }
    image = UIImageJZCompress::adjustOrientationUp(*image);
    if (!image) {
        out.code = ImageFailed;
        return out;
    }
    if (!fitted)
        options.parseScaleSize(image->size());
    image = UIImageJZCompress::rotationWithAngle(*image, options.transform, options.outputSize);
    if (!image) {
        out.code = ImageFailed;
        return out;
    }
    CGSize turned = image->size();
    options.parseClipSize(turned);
    if (!options.isClipValid) {
        out.code = BadClip;
        return out;
    }
    if (!sameRect(options.clipRect, CGRect { { 0, 0 }, turned })) {
        image = image->imageCroppedToBitmapRect(options.clipRect);
        if (!image) {
            out.code = ImageFailed;
            return out;
        }
    }
    out.encoded = options.outputFormat == 1 ? UIImagePNGRepresentation(image.get())
                                            : UIImageJPEGRepresentation(image.get(), options.outputQuality);
    if (!out.encoded) {
        out.code = ImageFailed;
        return out;
    }
    out.size = image->size();
    return out;
}

void PGZip::compressVideo(PGMethod* method)
{
    if (!pgfile::hasArguments(method)) {
        answerBadArgument(
            "Zip.compressVideo", method->arguments().get(), nullptr, -1, "every argument is missing");
        return;
    }
    auto options = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(0));
    auto callbackId = textAt(method, 1);
    auto app = appContext();
    auto frame = JSFrameContext();
    std::string sourceText
        = PGPluginParamHelper::getStringValueInDict(options.get(), "src", nsstr(""))->utf8();
    std::optional<std::string> source = sourceText;
    if (sourceText.empty() || sourceText[0] != '/')
        source = PTPathUtil::h5Path2SysPath(sourceText, frame ? frame->baseURL().get() : nullptr, app.get());
    // Only what pages may read is compressed into a file they can read.
    auto readable = source ? readableSource(*source) : std::nullopt;
    if (!readable || !exists(*readable) || isDirectory(*readable)) {
        toErrorCallback(callbackId, SourceMissing);
        return;
    }
    auto quality = PGPluginParamHelper::getStringValueInDict(options.get(), "quality", nsstr(""))->utf8();
    long long bitrate = std::max(0LL, PGPluginParamHelper::getIntValueInDict(options.get(), "bitrate", 0));
    long long fps = std::max(0LL, PGPluginParamHelper::getIntValueInDict(options.get(), "fps", 0));
    double resolution = PGPluginParamHelper::getFloatValueInDict(options.get(), "resolution", 0);
    auto filename = PGPluginParamHelper::getStringValueInDict(options.get(), "filename");

    std::optional<std::string> output;
    if (filename) {
        output = PTPathUtil::absolutePathPrefix(
            filename->utf8(), "compress_video_", "mp4", PTSameName::MakeUnique, app.get());
    } else {
        // The application's own temporary directory stands for the home directory's "tmp".
        std::string directory = app && !app->appInfo()->m_tmpPath.empty() ? app->appInfo()->m_tmpPath
                                                                          : PTPathUtil::runtimeTmpPath();
        paths::makeDirectories(directory);
        output = paths::join(directory, "compressVideo_" + timeStamp() + ".mp4");
    }
    if (!output || !PTPathUtil::allowsWritePath(*output, app.get())) {
        toErrorCallback(callbackId, NotWritable);
        return;
    }
    PTPathUtil::ensureDirExist(parentOf(*output));

    if (bitrate == 0)
        bitrate = 1'500'000;
    double factor = 0;
    if (quality == "low") {
        fps = 25;
        factor = 0.3;
    } else if (quality == "medium") {
        fps = 30;
        factor = 0.5;
    } else if (quality == "high") {
        fps = 48;
        factor = 0.8;
    } else {
        fps = fps ? fps : 48;
        factor = resolution != 0 ? resolution : 0.8;
    }
    auto url = NSURL::fileURLWithPath(*readable);
    auto tracks = AVURLAsset::URLAssetWithURL(url)->tracksWithMediaType(AVMediaTypeVideo);
    double width = 0;
    double height = 0;
    if (tracks && tracks->count()) {
        if (auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0))) {
            width = std::trunc(track->naturalSize().width) * factor;
            height = std::trunc(track->naturalSize().height) * factor;
        }
    }
    rt::Ref<PGZip> self(this);
    JZVideoInfoModel::compressVideoWithVideoUrl(url, nsstr(*output),
        NSNumber::numberWithLongLong(bitrate).get(), NSNumber::numberWithLongLong(fps).get(),
        NSNumber::numberWithDouble(width).get(), NSNumber::numberWithDouble(height).get(),
        [self, callbackId](rt::Ref<NSDictionary> result) {
            auto path = result ? result->objectForKey("tempFilePath") : nullptr;
            if (!path) {
                self->toErrorCallback(callbackId, Failed);
                return;
            }
            auto size = rt::dynamicCast<NSNumber>(result->objectForKey("size"));
            self->toSucessCallback(callbackId,
                NSDictionary::dictionary({
                    { nsstr("tempFilePath"), rt::dynamicCast<NSString>(path) ? path : nsstr("") },
                    { nsstr("size"), size ? rt::Id(size) : NSNumber::numberWithInt(0) },
                }));
        });
}

RT_IMPLEMENT(PGZip)
{
    cls.method<&PGZip::compress>("compress:");
    cls.method<&PGZip::decompress>("decompress:");
    cls.method<&PGZip::compressImage>("compressImage:");
    cls.method<&PGZip::compressVideo>("compressVideo:");
}
