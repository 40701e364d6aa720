// Building the library from a folder: with and without manifest.json, values read from the files,
// and the manifests and names that are refused.
#include "platform/coregraphics/CGImageSource.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotoFolder.h"
#include "platform/photos/PhotosFixture_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void setModificationTime(const std::string& path, time_t seconds)
{
    struct timeval times[2] = { { seconds, 0 }, { seconds, 0 } };
    ::utimes(path.c_str(), times);
}

std::vector<std::string> recordIds()
{
    std::vector<std::string> ids;
    for (auto& record : photos::allAssetRecords())
        ids.push_back(record.localIdentifier);
    return ids;
}

const photos::AssetRecord* findRecord(const std::vector<photos::AssetRecord>& records, std::string_view id)
{
    for (auto& record : records) {
        if (record.localIdentifier == id)
            return &record;
    }
    return nullptr;
}

// Bytes the process has read through read() and its kin so far.
uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// Bytes of the file now in the page cache: what anything read of it, by read() or through a map
// (its holes too, once touched).
uint64_t residentBytes(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t size = fs::file_size(path);
    uint64_t resident = 0;
    long page = ::sysconf(_SC_PAGESIZE);
    if (void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0); mapped != MAP_FAILED) {
        std::vector<unsigned char> pages((size + page - 1) / page);
        if (::mincore(mapped, size, pages.data()) == 0) {
            for (auto flags : pages)
                resident += (flags & 1) ? page : 0;
        }
        ::munmap(mapped, size);
    }
    ::close(fd);
    return resident;
}

// Makes `path` `size` bytes long without writing them (a sparse file: holes read as zeros).
void extendSparsely(const std::string& path, uint64_t size)
{
    fs::resize_file(path, size);
}

class PhotoFolderTest : public ::testing::Test {
protected:
    phototest::PhotosFixture m_photos;
    TemporaryFolder m_outside;
};

} // namespace

TEST_F(PhotoFolderTest, WithoutAManifestEveryReadableFileIsAnAssetOfTheCameraRoll)
{
    m_photos.writeStandardSet();
    bool video = fs::exists(m_photos.dir() / "d.mp4");
    m_photos.writeBytes("e.heic", phototest::encodedPicture("public.heic", 24, 16));
    m_photos.writeMP4("f.mp4", 64, 48, 90);
    m_photos.writeBytes("g.gif", phototest::encodedPicture(kUTTypeGIF, 12, 10));
    m_photos.dir().write("junk.txt", "not a picture");
    m_photos.dir().write("two\nlines.txt", "not a picture");
    m_photos.writeJPEG(".hidden.jpg", 4, 4);
    m_photos.writeJPEG("sub/e.jpg", 4, 4);
    m_outside.write("far.jpg", "");
    fs::create_symlink(m_outside / "far.jpg", m_photos.dir() / "link.jpg");
    setModificationTime(m_photos.dir() / "a.jpg", 1000000);

    testing::internal::CaptureStderr();
    ASSERT_EQ(m_photos.load(), "");
    std::string errors = testing::internal::GetCapturedStderr();

    std::vector<std::string> expected { "a.jpg", "b.png", "c.jpg" };
    if (video)
        expected.push_back("d.mp4");
    expected.push_back("e.heic");
    if (video)
        expected.push_back("f.mp4");
    expected.push_back("g.gif");
    EXPECT_EQ(recordIds(), expected);
    // One line for each file left out, naming it.
    EXPECT_EQ(errors,
        "shellapp: --photos: skipped junk.txt: no decoder reads it\n"
        "shellapp: --photos: skipped link.jpg: it leaves the folder\n"
        "shellapp: --photos: skipped two\\nlines.txt: no decoder reads it\n");

    auto records = photos::allAssetRecords();
    struct Case {
        const char* id;
        PHAssetMediaType type;
        long width, height;
        std::optional<int> orientation;
        const char* uti;
    };
    const Case cases[] = {
        { "a.jpg", PHAssetMediaTypeImage, 64, 48, std::nullopt, "public.jpeg" },
        { "b.png", PHAssetMediaTypeImage, 32, 32, std::nullopt, "public.png" },
        { "c.jpg", PHAssetMediaTypeImage, 30, 40, 6, "public.jpeg" }, // shown turned a quarter
        { "d.mp4", PHAssetMediaTypeVideo, 160, 120, std::nullopt, "public.mpeg-4" },
        { "e.heic", PHAssetMediaTypeImage, 24, 16, std::nullopt, "public.heic" },
        { "f.mp4", PHAssetMediaTypeVideo, 48, 64, std::nullopt, "public.mpeg-4" }, // turned by its matrix
        // Pages tell a GIF by comparing the asset's type identifier with kUTTypeGIF.
        { "g.gif", PHAssetMediaTypeImage, 12, 10, std::nullopt, kUTTypeGIF.data() },
    };
    for (auto& c : cases) {
        auto* record = findRecord(records, c.id);
        if (!record) {
            EXPECT_FALSE(video && c.type == PHAssetMediaTypeVideo) << c.id;
            continue;
        }
        EXPECT_EQ(record->mediaType, c.type) << c.id;
        EXPECT_EQ(record->pixelWidth, c.width) << c.id;
        EXPECT_EQ(record->pixelHeight, c.height) << c.id;
        if (c.orientation) {
            EXPECT_EQ(record->orientation, c.orientation) << c.id;
        }
        EXPECT_EQ(record->uniformTypeIdentifier, c.uti) << c.id;
        EXPECT_EQ(record->filename, c.id);
        EXPECT_EQ(record->file, m_photos.dir() / c.id);
        EXPECT_FALSE(record->unreadable || record->missing) << c.id;
        if (c.type == PHAssetMediaTypeVideo) {
            EXPECT_NEAR(record->duration, 1.0, 0.1);
        }
    }
    EXPECT_EQ(findRecord(records, "a.jpg")->creationDate, 1000000);

    auto albums = photos::allAlbumRecords();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].subtype, 209);
    EXPECT_EQ(albums[0].title, "Recents");
}

TEST_F(PhotoFolderTest, LaunchReadsOnlyTheHeadersOfLargeFiles)
{
    // Each file is a small picture or clip followed by 256 MiB of nothing: sizes and durations come
    // from the headers, and building the library reads a small part of the folder, by read() or
    // through a map.
    constexpr uint64_t kLarge = 256u << 20;
    struct Case {
        std::string name;
        long width, height;
        double duration;
    };
    std::vector<Case> cases { { "a.jpg", 64, 48, 0 }, { "b.png", 32, 32, 0 } };
    m_photos.writeJPEG("a.jpg", 64, 48);
    m_photos.writePNG("b.png", 32, 32);
    if (!m_photos.writeMP4("c.mp4").empty())
        cases.push_back({ "c.mp4", 160, 120, 1 });
    for (auto& c : cases)
        extendSparsely(m_photos.dir() / c.name, kLarge);

    uint64_t before = bytesReadSoFar();
    ASSERT_EQ(m_photos.load(), "");
    uint64_t read = bytesReadSoFar() - before;
    EXPECT_LT(read, kLarge / 8) << read;
    for (auto& c : cases) {
        auto record = photos::assetRecord(c.name);
        ASSERT_TRUE(record) << c.name;
        EXPECT_FALSE(record->unreadable || record->missing) << c.name;
        EXPECT_EQ(record->pixelWidth, c.width) << c.name;
        EXPECT_EQ(record->pixelHeight, c.height) << c.name;
        EXPECT_NEAR(record->duration, c.duration, 0.1) << c.name;
        EXPECT_LT(residentBytes(m_photos.dir() / c.name), kLarge / 8) << c.name;
    }
}

TEST_F(PhotoFolderTest, ALinkInsideTheFolderIsReadThroughTheFileItNames)
{
    m_photos.writeJPEG("a.jpg", 64, 48);
    fs::create_symlink("a.jpg", m_photos.dir() / "alias.jpg");
    ASSERT_EQ(m_photos.load(), "");
    auto alias = photos::assetRecord("alias.jpg");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->filename, "alias.jpg");
    EXPECT_EQ(alias->file, m_photos.dir() / "a.jpg");

    // Its pictures come, though the image manager follows no link.
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ "alias.jpg" }, nullptr)->at<PHAsset>(0);
    ASSERT_TRUE(asset);
    std::atomic<bool> pictured { false };
    PHImageManager::defaultManager()->requestImageForAsset(asset.get(), { 16, 16 },
        PHImageContentModeAspectFit, nullptr,
        [&](UIImage* image, NSDictionary*) { pictured = pictured || image; });
    ASSERT_TRUE(photos::waitForImageRequests(120));
    EXPECT_TRUE(pictured);
}

TEST_F(PhotoFolderTest, ASubFolderSwappedForALinkAfterLaunchIsNotFollowed)
{
    m_photos.writeJPEG("sub/e.jpg", 64, 48);
    m_photos.writeManifest(R"({"assets": [{"id": "e", "file": "sub/e.jpg"}]})");
    ASSERT_EQ(m_photos.load(), "");
    // The folder the file was in now points out of DIR, at a file of the same name.
    auto picture = phototest::encodedPicture("public.jpeg", 64, 48);
    m_outside.write(
        "sub/e.jpg", std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
    fs::rename(m_photos.dir() / "sub", m_photos.dir() / "sub.old");
    fs::create_symlink(m_outside / "sub", m_photos.dir() / "sub");

    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ "e" }, nullptr)->at<PHAsset>(0);
    ASSERT_TRUE(asset);
    std::atomic<bool> pictured { false }, hasData { false };
    std::atomic<long> pictureError { 0 }, dataError { 0 };
    auto codeIn = [](NSDictionary* info) {
        auto error = info ? rt::dynamicCast<NSError>(info->objectForKey(PHImageErrorKey)) : nullptr;
        return error ? error->code() : 0;
    };
    PHImageManager::defaultManager()->requestImageForAsset(asset.get(), { 16, 16 },
        PHImageContentModeAspectFit, nullptr, [&](UIImage* image, NSDictionary* info) {
            pictured = pictured || image;
            pictureError = codeIn(info);
        });
    PHImageManager::defaultManager()->requestImageDataForAsset(
        asset.get(), nullptr, [&](NSData* data, NSString*, UIImageOrientation, NSDictionary* info) {
            hasData = data != nullptr;
            dataError = codeIn(info);
        });
    ASSERT_TRUE(photos::waitForImageRequests(120));
    EXPECT_FALSE(pictured);
    EXPECT_FALSE(hasData);
    EXPECT_EQ(pictureError, PHPhotosErrorMissingResource);
    EXPECT_EQ(dataError, PHPhotosErrorMissingResource);
}

TEST_F(PhotoFolderTest, AManifestsValuesWinAndUnreadableOrMissingFilesStayMarked)
{
    m_photos.writeJPEG("a.jpg", 64, 48);
    m_photos.writeJPEG("orig.jpg", 64, 48);
    m_photos.writeJPEG("turned.jpg", 40, 30, 6);
    m_photos.dir().write("broken.jpg", "these bytes are no picture");
    m_photos.writeManifest(R"({"assets": [
        {"id": "A", "file": "a.jpg", "original": "orig.jpg", "date": "2020-01-02T03:04:05Z", "degraded": true},
        {"id": "B", "file": "broken.jpg", "filename": "IMG_0002.JPG", "date": "2020-01-02T05:04:05+02:00"},
        {"id": "G", "file": "gone.jpg", "type": "image", "size": [10, 20], "cloud": true},
        {"id": "S", "file": "a.jpg", "size": [7, 9], "uti": "public.heic", "subtypes": 8,
         "cloud": {"progress": [0.25, 1], "fails": true}},
        {"id": "T", "file": "turned.jpg", "filename": null, "duration": 4}
      ],
      "albums": [{"type": 2, "subtype": 209, "title": "Camera Roll", "count": 0}]})");
    testing::internal::CaptureStderr();
    ASSERT_EQ(m_photos.load(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto records = photos::allAssetRecords();
    ASSERT_EQ(recordIds(), (std::vector<std::string> { "A", "B", "G", "S", "T" }));

    auto* a = findRecord(records, "A");
    EXPECT_EQ(a->originalFile, m_photos.dir() / "orig.jpg");
    EXPECT_EQ(a->creationDate, 1577934245);
    EXPECT_TRUE(a->degraded);
    EXPECT_FALSE(a->cloud);
    EXPECT_EQ(a->filename, "a.jpg");

    auto* b = findRecord(records, "B");
    EXPECT_TRUE(b->unreadable);
    EXPECT_FALSE(b->missing);
    EXPECT_EQ(b->filename, "IMG_0002.JPG");
    EXPECT_EQ(b->creationDate, 1577934245);

    auto* g = findRecord(records, "G");
    EXPECT_TRUE(g->missing);
    EXPECT_EQ(g->mediaType, PHAssetMediaTypeImage);
    EXPECT_EQ(g->pixelWidth, 10);
    EXPECT_EQ(g->pixelHeight, 20);
    ASSERT_TRUE(g->cloud);
    EXPECT_TRUE(g->cloud->progress.empty());
    EXPECT_FALSE(g->cloud->fails);

    auto* s = findRecord(records, "S");
    EXPECT_EQ(s->pixelWidth, 7);
    EXPECT_EQ(s->pixelHeight, 9);
    EXPECT_EQ(s->uniformTypeIdentifier, "public.heic");
    EXPECT_EQ(s->mediaSubtypes, 8u);
    ASSERT_TRUE(s->cloud);
    EXPECT_EQ(s->cloud->progress, (std::vector<double> { 0.25, 1 }));
    EXPECT_TRUE(s->cloud->fails);

    auto* t = findRecord(records, "T");
    EXPECT_FALSE(t->filename);
    EXPECT_EQ(t->pixelWidth, 30);
    EXPECT_EQ(t->pixelHeight, 40);
    EXPECT_EQ(t->orientation, 6);
    EXPECT_EQ(t->duration, 4);

    auto albums = photos::allAlbumRecords();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].title, "Camera Roll");
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto roll = PHAssetCollection::fetchAssetCollectionsWithType(
        PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary, nullptr)
                    ->at<PHAssetCollection>(0);
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->estimatedAssetCount(), 0);
    EXPECT_EQ(PHAsset::fetchAssetsInAssetCollection(roll.get(), nullptr)->count(), 5u);
}

TEST_F(PhotoFolderTest, BadManifestsAndNamesLeavingTheFolderAreRefusedAndChangeNothing)
{
    m_photos.writeJPEG("x.jpg", 4, 4);
    m_outside.write("far.jpg", "");
    m_outside.write("manifest.json", R"({"assets": []})");
    fs::create_directories(m_outside / "sub");
    fs::create_symlink(m_outside / "far.jpg", m_photos.dir() / "out.jpg");
    fs::create_symlink(m_outside / "sub", m_photos.dir() / "inner");
    fs::create_directories(m_photos.dir() / "deep");
    struct Case {
        const char* manifest; // nothing: a manifest that links out of the folder
        const char* error;
    };
    const Case cases[] = {
        { "{", "manifest.json: " },
        { "[]", "manifest.json: the top level should be an object" },
        { R"({"assets": {}})", "manifest.json: \"assets\" should be an array" },
        { R"({"assets": [3]})", "manifest.json: asset 1 should be an object" },
        { R"({"assets": [{"id": "x"}]})", "manifest.json: asset 1: \"file\" should be a text, not null" },
        { R"({"assets": [{"file": 7}]})", "manifest.json: asset 1: \"file\" should be a text, not a number" },
        { R"({"assets": [{"file": "../x.jpg"}]})", "manifest.json: asset 1: \"../x.jpg\" leaves the folder" },
        { R"({"assets": [{"file": "deep/../../x.jpg"}]})", "leaves the folder" },
        { R"({"assets": [{"file": "/etc/hostname"}]})", "\"/etc/hostname\" leaves the folder" },
        { R"({"assets": [{"file": "out.jpg"}]})", "\"out.jpg\" leaves the folder" },
        { R"({"assets": [{"file": "inner/far.jpg"}]})", "\"inner/far.jpg\" leaves the folder" },
        { R"({"assets": [{"file": "x.jpg", "original": "../x.jpg"}]})", "leaves the folder" },
        { R"({"assets": [{"file": ""}]})", "leaves the folder" },
        { R"({"assets": [{"file": "x.jpg"}, {"file": "x.jpg"}]})",
            "asset 2: the id \"x.jpg\" is used twice" },
        { R"({"assets": [{"file": "x.jpg", "type": "picture"}]})", "\"type\" should be" },
        { R"({"assets": [{"file": "x.jpg", "size": [1]}]})", "\"size\" should be [width, height]" },
        { R"({"assets": [{"file": "x.jpg", "size": [1, -2]}]})", "\"size\" should be" },
        { R"({"assets": [{"file": "x.jpg", "date": "yesterday"}]})", "\"date\" should be" },
        { R"({"assets": [{"file": "x.jpg", "date": "2020-13-01"}]})", "\"date\" should be" },
        { R"({"assets": [{"file": "x.jpg", "date": "2021-02-29"}]})", "\"date\" should be" },
        { R"({"assets": [{"file": "x.jpg", "duration": -1}]})", "\"duration\" should be" },
        { R"({"assets": [{"file": "x.jpg", "cloud": {"progress": [2]}}]})", "\"cloud\" should be" },
        { R"({"assets": [{"file": "x.jpg", "degraded": 1}]})", "\"degraded\" should be true or false" },
        { R"({"assets": [{"file": "x.jpg"}], "albums": [{"type": 1, "subtype": 2, "ids": ["y"]}]})",
            "album 1: no asset has the id \"y\"" },
        { R"({"albums": [{"type": 9, "subtype": 2}]})", "album 1: \"type\" should be" },
        { R"({"albums": [{"type": 1}]})", "album 1: \"subtype\" should be" },
        // Each refusal is one line, whatever the names hold, and says what is wrong.
        { R"({"assets": [{"file": "x.jpg", "id": ""}]})", "asset 1: \"id\" should not be empty" },
        { R"({"albums": [{"type": 1, "subtype": 2, "id": ""}]})", "album 1: \"id\" should not be empty" },
        { R"({"assets": [{"file": "x\u0000.jpg"}]})",
            "asset 1: \"x\\u0000.jpg\" cannot name a file (it holds a NUL)" },
        { R"({"assets": [{"file": "x.jpg", "original": "\u0000"}]})", "\"\\u0000\" cannot name a file" },
        { R"({"assets": [{"file": "../a\nb.jpg"}]})", "asset 1: \"../a\\nb.jpg\" leaves the folder" },
        { R"({"assets": [{"file": "x.jpg", "id": "a\r\tb"}, {"file": "x.jpg", "id": "a\r\tb"}]})",
            "asset 2: the id \"a\\r\\tb\" is used twice" },
        { nullptr, "manifest.json: \"manifest.json\" leaves the folder" },
    };
    photos::AssetRecord kept;
    kept.localIdentifier = "kept";
    photos::addAsset(kept);
    for (auto& c : cases) {
        fs::remove(m_photos.dir() / "manifest.json");
        if (c.manifest)
            m_photos.writeManifest(c.manifest);
        else
            fs::create_symlink(m_outside / "manifest.json", m_photos.dir() / "manifest.json");
        auto error = m_photos.load();
        EXPECT_NE(error.find(c.error), std::string::npos)
            << (c.manifest ? c.manifest : "link") << " → " << error;
        EXPECT_EQ(error.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << error;
        EXPECT_EQ(error.find("a text, not a text"), std::string::npos) << error;
        EXPECT_EQ(recordIds(), std::vector<std::string> { "kept" });
    }
    auto missing = photos::loadPhotoFolder(m_photos.dir() / "nowhere");
    EXPECT_EQ(missing, "no folder at " + (m_photos.dir() / "nowhere"));
    missing = photos::loadPhotoFolder(m_photos.dir() / "no\nwhere");
    EXPECT_EQ(missing, "no folder at " + (m_photos.dir() / "no\\nwhere"));
}
