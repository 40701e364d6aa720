#include "shell/PGBitmapObj.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

bool fileExists(const std::string& path)
{
    bool directory = false;
    return !path.empty() && NSFileManager::defaultManager()->fileExistsAtPath(path, &directory) && !directory;
}

long screenScale()
{
    auto screen = UIScreen::mainScreen();
    return screen ? static_cast<long>(screen->scale()) : 1;
}

// 2 for "a@2x.png", 3 for "a@3x", else 1.
double nameScale(const std::string& path)
{
    auto slash = path.rfind('/');
    auto name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = name.rfind('.');
    auto stem = name.substr(0, dot == std::string::npos ? name.size() : dot);
    if (stem.size() >= 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        char digit = stem[stem.size() - 2];
        if (digit == '2' || digit == '3')
            return digit - '0';
    }
    return 1;
}

std::string directoryOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

rt::Ref<PGBitmapObj> PGBitmapObj::initWithPath(const std::optional<std::string>& path)
{
    if (path) {
        if (fileExists(*path))
            m_autoLoadResPath = *path;
        else if (auto retina = PTPathUtil::getRetainPath(*path, screenScale()); fileExists(retina))
            m_autoLoadResPath = retina;
    }
    return rt::Ref<PGBitmapObj>(this);
}

rt::Ref<UIImage> PGBitmapObj::imgObj()
{
    std::lock_guard guard(m_lock);
    if (!m_image && !m_autoLoadResPath.empty()) {
        auto read = readFile(m_autoLoadResPath);
        if (read.image) {
            m_image = read.image;
            m_imageType = read.imageType;
            m_needBackup = false;
        }
    }
    return m_image;
}

void PGBitmapObj::setImgObj(rt::Ref<UIImage> image)
{
    std::lock_guard guard(m_lock);
    if (image != m_image)
        m_needBackup = true;
    m_image = std::move(image);
}

bool PGBitmapObj::imgObjNeedBackup() const
{
    std::lock_guard guard(m_lock);
    return m_needBackup;
}

bool PGBitmapObj::hasImageInMemory() const
{
    std::lock_guard guard(m_lock);
    return m_image != nullptr;
}

std::string PGBitmapObj::autoLoadResPath() const
{
    std::lock_guard guard(m_lock);
    return m_autoLoadResPath;
}

rt::Ref<NSString> PGBitmapObj::imageType() const
{
    std::lock_guard guard(m_lock);
    return m_imageType;
}

PGBitmapObj::FileRead PGBitmapObj::readFile(const std::string& path)
{
    FileRead read;
    read.path = path;
    if (!fileExists(path)) {
        read.path = PTPathUtil::getRetainPath(path, screenScale());
        if (!fileExists(read.path)) {
            read.code = -4;
            return read;
        }
    }
    auto data = NSData::dataWithContentsOfFile(read.path);
    if (!data) {
        read.code = -4;
        return read;
    }
    read.imageType = contentTypeForImageData(data->bytes());
    // The scale comes from the name ("@2x"), as the platform reads image files; the bytes are
    // decoded as read, never read twice.
    read.image = UIImage::imageWithDataScale(data, nameScale(read.path));
    if (!read.image || read.image->size().width <= 0)
        read.code = 10, read.image = nullptr;
    return read;
}

void PGBitmapObj::applyRead(const FileRead& read)
{
    if (!read.image)
        return;
    std::lock_guard guard(m_lock);
    m_autoLoadResPath = read.path;
    m_image = read.image;
    m_imageType = read.imageType;
    m_needBackup = false;
}

long PGBitmapObj::loadBase64Data(const NSString* text)
{
    if (!text)
        return 9;
    std::string_view whole;
    auto utf8 = text->utf8();
    whole = utf8;
    if (whole.starts_with("data:")) {
        auto marker = whole.find(";base64,");
        if (marker == std::string_view::npos)
            return 9;
        whole.remove_prefix(marker + 8);
    }
    auto bytes = JZDataHelpers::jz_dataFromBase64String(whole);
    if (!bytes || bytes->empty())
        return 9;
    auto data = NSData::dataWithBytes(*bytes);
    auto image = UIImage::imageWithData(data);
    if (!image || image->size().width <= 0)
        return 10;
    std::lock_guard guard(m_lock);
    setImgObj(image);
    m_imageType = contentTypeForImageData(*bytes);
    return 0;
}

long PGBitmapObj::saveToFile(const std::string& path, bool overwrite, PGBitmapFormat format, double quality,
    std::optional<CGRect> clip, rt::Ref<NSDictionary>* metaData)
{
    auto image = imgObj();
    if (!image)
        return 11;
    // An image of scale 2 is written where the platform would look for it ("a@2x.png"), and that is
    // the file "overwrite" must be asked about.
    std::string target
        = image->scale() > 1 ? PTPathUtil::getRetainPath(path, std::lround(image->scale())) : path;
    if (!overwrite && NSFileManager::defaultManager()->fileExistsAtPath(target))
        return 1;
    PTPathUtil::ensureDirExist(directoryOf(target));
    auto size = image->size();
    bool clipped = clip
        && !(clip->origin.x == 0 && clip->origin.y == 0 && clip->size.width == size.width
            && clip->size.height == size.height);
    auto written = image;
    if (clipped) {
        double scale = image->scale();
        auto upright = image->uprightImage();
        written = upright
            ? upright->imageCroppedToBitmapRect(CGRect { { clip->origin.x * scale, clip->origin.y * scale },
                { clip->size.width * scale, clip->size.height * scale } })
            : nullptr;
        if (!written)
            return 12;
    }
    auto data = format == PGBitmapFormat::PNG ? UIImagePNGRepresentation(written.get())
                                              : UIImageJPEGRepresentation(written.get(), quality);
    if (!data || data->length() == 0)
        return 12;
    if (!data->writeToFile(target, WriteMode::Atomically))
        return -5;
    {
        std::lock_guard guard(m_lock);
        if (!clipped)
            m_autoLoadResPath = target;
        m_needBackup = false;
    }
    if (metaData) {
        *metaData = NSDictionary::dictionary({ { nsstr("path"), nsstr("file://" + target) },
            { nsstr("w"), NSNumber::numberWithDouble(written->size().width) },
            { nsstr("h"), NSNumber::numberWithDouble(written->size().height) },
            { nsstr("size"), NSNumber::numberWithLongLong(static_cast<long long>(data->length())) } });
    }
    return 0;
}

void PGBitmapObj::recycle()
{
    std::lock_guard guard(m_lock);
    if (m_needBackup) {
        if (!m_image)
            return;
        auto data = UIImagePNGRepresentation(m_image.get());
        if (!data)
            return;
        std::string path = m_autoLoadResPath;
        if (path.empty())
            path = PTPathUtil::uniquePathInPath(PTPathUtil::runtimeTmpPath()) + ".png";
        if (m_image->scale() > 1)
            path = PTPathUtil::getRetainPath(path, std::lround(m_image->scale()));
        if (!data->writeToFile(path, WriteMode::Atomically))
            return;
        m_autoLoadResPath = path;
        m_imageType = nsstr("png");
    }
    m_image = nullptr;
    m_needBackup = false;
}

rt::Ref<NSDictionary> PGBitmapObj::toJSON() const
{
    if (!m_uuid)
        return nullptr;
    return NSDictionary::dictionary({ { nsstr("__id__"), m_uuid },
        { nsstr("id"), m_createId ? rt::Id(m_createId) : rt::Id(NSNull::null()) } });
}

rt::Ref<NSString> PGBitmapObj::toBase64Data()
{
    auto image = imgObj();
    if (!image)
        return nullptr;
    auto type = imageType();
    bool png = type && type->utf8() == "png";
    auto data = png ? UIImagePNGRepresentation(image.get()) : UIImageJPEGRepresentation(image.get(), 0.5);
    if (!data)
        return nullptr;
    // Named by what the bytes are, whatever the source was (a GIF is re-encoded as JPEG).
    return nsstr(std::string("data:image/") + (png ? "png" : "jpeg") + ";base64,"
        + JZDataHelpers::jz_base64EncodedString(data->bytes()));
}

rt::Ref<NSString> PGBitmapObj::contentTypeForImageData(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    switch (bytes[0]) {
    case 0x47:
        return nsstr("gif");
    case 0x49:
    case 0x4D:
        return nsstr("tiff");
    case 0x52:
        if (bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF")
            && std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP"))
            return nsstr("webp");
        return nullptr;
    case 0x89:
        return nsstr("png");
    case 0xFF:
        return nsstr("jpeg");
    default:
        return nullptr;
    }
}

namespace {
rt::Ref<UIImage> bitmapImageOf(PGBitmapObj* self)
{
    return self->imgObj();
}
} // namespace

RT_IMPLEMENT(PGBitmapObj)
{
    cls.method<&bitmapImageOf>("imgObj");
    cls.method<&PGBitmapObj::setImgObj>("setImgObj:");
    cls.method<&PGBitmapObj::uuid>("uuid");
    cls.method<&PGBitmapObj::createId>("createId");
    cls.method<&PGBitmapObj::imageType>("imageType");
    cls.method<&PGBitmapObj::recycle>("recycle");
    cls.method<&PGBitmapObj::toJSON>("toJSON");
    cls.method<&PGBitmapObj::toBase64Data>("toBase64Data");
}
