// A photo library over a fresh folder for the tests: pictures made at test time (JPEG and PNG by
// CGImageDestination, a short MP4 by the ffmpeg command line when it is installed), the data
// directory moved into a temporary folder of its own, and the library reset before and after.
//
//     phototest::PhotosFixture photos;           // in a test fixture's members
//     photos.writeJPEG("a.jpg", 64, 48);
//     ASSERT_EQ(photos.load(), "");              // builds the library from the folder
//     photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
//     ... PHAsset::fetchAssetsWithOptions(nullptr) ...
//     phototest::drainLibraryQueue();             // answers posted so far have run
#pragma once

#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace phototest {

// An opaque picture of one colour with a lighter top-left quarter, so orientation shows.
inline rt::Ref<CGImage> pictureOf(size_t width, size_t height)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            bool corner = x < width / 2 && y < height / 2;
            uint8_t* p = &pixels[(y * width + x) * 4];
            // ARGB32 words in the machine's (little-endian) order: B, G, R, A.
            p[0] = corner ? 160 : 140;
            p[1] = corner ? 200 : 90;
            p[2] = corner ? 240 : 40;
            p[3] = 255;
        }
    }
    return CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque);
}

// The bytes of a picture in `type` ("public.jpeg", "public.png"), with an EXIF orientation (JPEG only).
inline std::vector<uint8_t> encodedPicture(
    std::string_view type, size_t width, size_t height, int orientation = 1)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestination::create(type, 1, nullptr);
    if (!destination)
        return {};
    destination->setData(data);
    auto properties = orientation != 1 ? NSDictionary::dictionary(
                          { { nsstr(kCGImagePropertyOrientation), NSNumber::numberWithInt(orientation) } })
                                       : nullptr;
    destination->addImage(pictureOf(width, height), properties.get());
    if (!destination->finalize())
        return {};
    auto bytes = data->bytes();
    return { bytes.begin(), bytes.end() };
}

inline bool haveFFmpeg()
{
    static const bool have = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    return have;
}

// The library queue has run everything posted to it before this call.
inline void drainLibraryQueue()
{
    photos::libraryQueue().sync([] {});
}

// The ffmpeg arguments for writeMP4's clip named "<width>x<height>-<rotation>.mp4": encoded
// upright, then copied with the rotation written into the file when it has one.
inline std::string mp4Recipe(std::string_view name)
{
    std::string n(name);
    size_t x = n.find('x'), dash = n.find('-'), dot = n.rfind(".mp4");
    if (x == std::string::npos || dash == std::string::npos || dot == std::string::npos)
        return {};
    std::string rotation = n.substr(dash + 1, dot - dash - 1);
    if (rotation != "0")
        return "-i " + n.substr(0, dash) + "-0.mp4 -c copy -metadata:s:v:0 rotate=" + rotation + " " + n;
    return "-f lavfi -i testsrc2=size=" + n.substr(0, dash)
        + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:v libx264 -pix_fmt yuv420p "
          "-c:a aac "
        + n;
}

inline std::string mp4Source(std::string_view name)
{
    std::string n(name);
    size_t dash = n.find('-');
    if (dash == std::string::npos || n.substr(dash) == "-0.mp4")
        return {};
    return n.substr(0, dash) + "-0.mp4";
}

inline avtest::MadeClips& encodedClips()
{
    static avtest::MadeClips clips(mp4Recipe, mp4Source);
    return clips;
}

class PhotosFixture final {
public:
    PhotosFixture()
    {
        paths::setHomeDirectory(m_home.path());
        photos::resetLibrary();
    }
    ~PhotosFixture()
    {
        drainLibraryQueue();
        photos::resetLibrary();
        paths::setHomeDirectory("");
    }
    PhotosFixture(const PhotosFixture&) = delete;
    PhotosFixture& operator=(const PhotosFixture&) = delete;

    // The folder the library is built from (DIR), and the data directory.
    const TemporaryFolder& dir() const { return m_dir; }
    const TemporaryFolder& home() const { return m_home; }

    std::string writeBytes(std::string_view name, const std::vector<uint8_t>& bytes) const
    {
        return m_dir.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string writeJPEG(std::string_view name, size_t width, size_t height, int orientation = 1) const
    {
        return writeBytes(name, encodedPicture("public.jpeg", width, height, orientation));
    }
    std::string writePNG(std::string_view name, size_t width, size_t height) const
    {
        return writeBytes(name, encodedPicture("public.png", width, height));
    }
    // A 1 s clip of `width` × `height` at 25 frames a second with a sound track, its display
    // matrix turned by `rotation` degrees when given; empty without ffmpeg. Each kind of clip is
    // encoded once per test program and copied in: on a busy machine an encode takes seconds, and
    // the picker's and editor's tests ask for the same clip dozens of times.
    std::string writeMP4(
        std::string_view name, size_t width = 160, size_t height = 120, int rotation = 0) const
    {
        if (!haveFFmpeg())
            return {};
        std::string clip = encodedClips().path(
            std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(rotation) + ".mp4");
        if (clip.empty())
            return {};
        std::string path = m_dir / name;
        std::error_code failed;
        std::filesystem::copy_file(clip, path, std::filesystem::copy_options::overwrite_existing, failed);
        return failed ? std::string() : path;
    }
    std::string writeManifest(std::string_view json) const { return m_dir.write("manifest.json", json); }

    // "a.jpg" 64 × 48, "b.png" 32 × 32, "c.jpg" 40 × 30 stored turned (orientation 6, shown
    // 30 × 40), and "d.mp4" 160 × 120 when ffmpeg is there.
    void writeStandardSet() const
    {
        writeJPEG("a.jpg", 64, 48);
        writePNG("b.png", 32, 32);
        writeJPEG("c.jpg", 40, 30, 6);
        writeMP4("d.mp4");
    }

    // Builds the library from dir(); the error text, empty on success.
    std::string load() const { return photos::loadPhotoFolder(m_dir.path()); }

    // Every file under dir() with its bytes, to show it was left as it was.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

private:
    TemporaryFolder m_dir;
    TemporaryFolder m_home;
};

} // namespace phototest
