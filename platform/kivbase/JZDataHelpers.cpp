#include "platform/kivbase/JZDataHelpers.h"

#include "platform/base/NSString.h"

#include <array>
#include <limits>
#include <memory>
#include <openssl/evp.h>

namespace {

constexpr size_t kAESBlock = 16;

bool startsWith(std::span<const uint8_t> bytes, size_t offset, std::string_view magic)
{
    if (bytes.size() < offset || bytes.size() - offset < magic.size())
        return false;
    for (size_t i = 0; i < magic.size(); ++i) {
        if (bytes[offset + i] != static_cast<uint8_t>(magic[i]))
            return false;
    }
    return true;
}

bool isASCIISpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

std::string JZDataHelpers::jz_base64EncodedString(std::span<const uint8_t> bytes)
{
    return NSData(std::vector<uint8_t>(bytes.begin(), bytes.end())).base64EncodedString();
}

std::optional<std::vector<uint8_t>> JZDataHelpers::jz_dataFromBase64String(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isASCIISpace(c))
            compact.push_back(c);
    }
    auto data = NSData::dataWithBase64EncodedString(compact);
    if (!data)
        return std::nullopt;
    return std::vector<uint8_t>(data->bytes().begin(), data->bytes().end());
}

JZImageFormat JZDataHelpers::jz_imageFormat(std::span<const uint8_t> bytes)
{
    if (startsWith(bytes, 0, "\xFF\xD8\xFF"))
        return JZImageFormat::JPEG;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n"))
        return JZImageFormat::PNG;
    if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a"))
        return JZImageFormat::GIF;
    if (startsWith(bytes, 0, std::string_view("II*\0", 4))
        || startsWith(bytes, 0, std::string_view("MM\0*", 4)))
        return JZImageFormat::TIFF;
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"))
        return JZImageFormat::WebP;
    if (startsWith(bytes, 4, "ftyp")) {
        for (auto brand : { "heic", "heix", "hevc", "hevx" }) {
            if (startsWith(bytes, 8, brand))
                return JZImageFormat::HEIC;
        }
        for (auto brand : { "mif1", "msf1", "heif" }) {
            if (startsWith(bytes, 8, brand))
                return JZImageFormat::HEIF;
        }
    }
    if (startsWith(bytes, 0, "BM") && bytes.size() >= 26)
        return JZImageFormat::BMP;
    return JZImageFormat::Unknown;
}

std::string_view JZDataHelpers::jz_imageFormatStr(long format)
{
    switch (static_cast<JZImageFormat>(format)) {
    case JZImageFormat::JPEG:
        return "jpeg";
    case JZImageFormat::PNG:
        return "png";
    case JZImageFormat::GIF:
        return "gif";
    case JZImageFormat::TIFF:
        return "tiff";
    case JZImageFormat::WebP:
        return "webp";
    case JZImageFormat::HEIC:
        return "heic";
    case JZImageFormat::HEIF:
        return "heif";
    case JZImageFormat::BMP:
        return "bmp";
    case JZImageFormat::Unknown:
        break;
    }
    return "unknown";
}

std::optional<std::vector<uint8_t>> JZDataHelpers::jz_AESDecryptWithKey(
    std::span<const uint8_t> cipher, std::string_view key)
{
    if (key.size() != kAESBlock || cipher.empty() || cipher.size() % kAESBlock != 0
        || cipher.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context { EVP_CIPHER_CTX_new() };
    if (!context)
        return std::nullopt;
    auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr) != 1)
        return std::nullopt;
    // Room for the whole input plus the one block the cipher may hold back.
    std::vector<uint8_t> plain(cipher.size() + kAESBlock);
    int written = 0;
    if (EVP_DecryptUpdate(
            context.get(), plain.data(), &written, cipher.data(), static_cast<int>(cipher.size()))
        != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &tail) != 1)
        return std::nullopt;
    plain.resize(static_cast<size_t>(written) + static_cast<size_t>(tail));
    return plain;
}

// The selectors: category methods of data objects and of the data class.
namespace {

rt::Ref<NSData> dataOf(std::optional<std::vector<uint8_t>> bytes)
{
    return bytes ? rt::make<NSData>(std::move(*bytes)) : nullptr;
}

rt::Ref<NSData> selAESDecrypt(NSData* self, rt::Ref<NSString> key)
{
    if (!key)
        return nullptr;
    return dataOf(JZDataHelpers::jz_AESDecryptWithKey(self->bytes(), key->utf8()));
}

rt::Ref<NSData> selFromBase64(rt::Class*, rt::Ref<NSString> text)
{
    if (!text)
        return nullptr;
    return dataOf(JZDataHelpers::jz_dataFromBase64String(text->utf8()));
}

} // namespace

RT_IMPLEMENT(JZDataHelpers)
{
    rt::Class* data = NSData::staticClass();
    rt::addFunction<&JZDataHelpers::jz_base64EncodedString>(data, "jz_base64EncodedString");
    rt::addFunction<&JZDataHelpers::jz_imageFormat>(data, "jz_imageFormat");
    rt::addFunction<&selAESDecrypt>(data, "jz_AESDecryptWithKey:");
    rt::addFunction<&selFromBase64>(data->metaClass(), "jz_dataFromBase64String:");
    rt::addClassFunction<&JZDataHelpers::jz_imageFormatStr>(data, "jz_imageFormatStr:");
}
