// Changes to the library: creation from bytes and files, moves, dates, placeholders, removals,
// scripted failures, waiting on main, and the older assets library's writes.
#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/ALAssetsLibrary.h"
#include "platform/photos/PHAssetChangeRequest.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotosFixture_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>

namespace fs = std::filesystem;

namespace {

rt::Ref<NSData> bytesData(const std::vector<uint8_t>& bytes)
{
    return NSData::dataWithBytes(bytes);
}

rt::Ref<PHAssetResourceCreationOptions> resourceOptions(bool move, const char* name = nullptr)
{
    auto options = rt::make<PHAssetResourceCreationOptions>();
    options->setShouldMoveFile(move);
    if (name)
        options->setOriginalFilename(nsstr(name));
    return options;
}

// The files of the library's own folder.
std::vector<std::string> storedFiles()
{
    std::vector<std::string> files;
    for (auto& entry : fs::directory_iterator(photos::libraryDirectory()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Notes the assets each change announces, and whether it came on the library queue.
class InsertionListener final : public rt::Object {
    RT_CLASS(InsertionListener, rt::Object)
public:
    void photoLibraryDidChange(rt::Ref<PHChange> change)
    {
        std::lock_guard guard(m_lock);
        for (auto& id : change->insertedIdentifiers())
            m_inserted.push_back(id);
        m_offMain = m_offMain && !dsp::Queue::main().isCurrent() && photos::libraryQueue().isCurrent();
    }
    std::vector<std::string> inserted()
    {
        std::lock_guard guard(m_lock);
        return m_inserted;
    }
    bool offMain()
    {
        std::lock_guard guard(m_lock);
        return m_offMain;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_inserted;
    bool m_offMain { true };
};

RT_IMPLEMENT(InsertionListener)
{
    cls.method<&InsertionListener::photoLibraryDidChange>("photoLibraryDidChange:");
}

struct Outcome {
    bool ok { false };
    rt::Ref<NSError> error;
    bool completionOnMain { true };
    bool completionOnLibraryQueue { false };
};

// performChanges, waited for on the library queue; or performChangesAndWait.
Outcome change(const std::function<void()>& block, bool wait)
{
    Outcome outcome;
    auto library = PHPhotoLibrary::sharedPhotoLibrary();
    if (wait) {
        outcome.ok = library->performChangesAndWait(block, &outcome.error);
        return outcome;
    }
    library->performChanges(block, [&outcome](bool ok, NSError* error) {
        outcome.ok = ok;
        outcome.error = error;
        outcome.completionOnMain = dsp::Queue::main().isCurrent();
        outcome.completionOnLibraryQueue = photos::libraryQueue().isCurrent();
    });
    phototest::drainLibraryQueue();
    return outcome;
}

class PhotoChangesTest : public ::testing::Test {
protected:
    PhotoChangesTest() { photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized); }
    ~PhotoChangesTest() override { setDateClock(nullptr); }

    // A file outside DIR, as an application's own temporary file would be.
    std::string outside(std::string_view name, const std::vector<uint8_t>& bytes)
    {
        return m_elsewhere.write(
            name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
    TemporaryFolder m_elsewhere;
};

} // namespace

TEST_F(PhotoChangesTest, CreationRequestsStoreTheMediaOrFailWithoutLeavingAnything)
{
    auto jpeg = phototest::encodedPicture("public.jpeg", 20, 10);
    auto png = phototest::encodedPicture("public.png", 8, 6);
    auto turned = phototest::encodedPicture("public.jpeg", 40, 30, 6);
    std::string clip = m_photos.writeMP4("clip.mp4");
    std::vector<uint8_t> clipBytes;
    if (!clip.empty()) {
        auto text = readFile(clip);
        clipBytes.assign(text.begin(), text.end());
    }

    struct Expect {
        PHAssetMediaType type;
        long width, height;
        std::string filename; // a regular expression
        std::string uti;
    };
    struct Case {
        const char* what;
        bool needsVideo;
        // Makes the requests; `source` is a file outside DIR made for the case.
        std::function<void(const std::string& source)> requests;
        std::vector<uint8_t> sourceBytes;
        long error; // 0: success
        std::optional<Expect> made;
        bool sourceRemains;
    };
    auto fromData = [](std::vector<uint8_t> bytes, const char* name = nullptr) {
        return [bytes, name](const std::string&) {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            request->addResourceWithData(
                PHAssetResourceTypePhoto, bytesData(bytes), resourceOptions(false, name).get());
        };
    };
    auto fromFile = [](PHAssetResourceType type, bool move) {
        return [type, move](const std::string& source) {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            request->addResourceWithFileURL(
                type, NSURL::fileURLWithPath(source).get(), resourceOptions(move).get());
        };
    };
    const Case cases[] = {
        { "picture bytes", false, fromData(jpeg), {}, 0,
            Expect { PHAssetMediaTypeImage, 20, 10, "IMG_[0-9]{4}\\.JPG", "public.jpeg" }, true },
        { "picture bytes with a name", false, fromData(png, "x.PNG"), {}, 0,
            Expect { PHAssetMediaTypeImage, 8, 6, "x\\.PNG", "public.png" }, true },
        { "bytes that are no picture", false, fromData({ 'h', 'e', 'l', 'l', 'o' }), {},
            PHPhotosErrorInvalidResource, {}, true },
        { "empty bytes", false, fromData({}), {}, PHPhotosErrorInvalidResource, {}, true },
        { "picture file, copied", false,
            [](const std::string& source) {
                PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
                    NSURL::fileURLWithPath(source).get());
            },
            jpeg, 0, Expect { PHAssetMediaTypeImage, 20, 10, "source", "public.jpeg" }, true },
        { "picture stored turned: shown upright", false, fromFile(PHAssetResourceTypePhoto, false), turned, 0,
            Expect { PHAssetMediaTypeImage, 30, 40, "source", "public.jpeg" }, true },
        { "picture file, moved", false, fromFile(PHAssetResourceTypePhoto, true), jpeg, 0,
            Expect { PHAssetMediaTypeImage, 20, 10, "source", "public.jpeg" }, false },
        { "video file, moved", true, fromFile(PHAssetResourceTypeVideo, true), clipBytes, 0,
            Expect { PHAssetMediaTypeVideo, 160, 120, "source", "public.mpeg-4" }, false },
        { "video bytes", true,
            [&](const std::string&) {
                auto request = PHAssetCreationRequest::creationRequestForAsset();
                request->addResourceWithData(PHAssetResourceTypeVideo, bytesData(clipBytes));
            },
            {}, 0, Expect { PHAssetMediaTypeVideo, 160, 120, "IMG_[0-9]{4}\\.MP4", "public.mpeg-4" }, true },
        { "a video given as a photo", true, fromFile(PHAssetResourceTypePhoto, false), clipBytes,
            PHPhotosErrorInvalidResource, {}, true },
        { "video from its file URL", true,
            [](const std::string& source) {
                PHAssetChangeRequest::creationRequestForAssetFromVideoAtFileURL(
                    NSURL::fileURLWithPath(source).get());
            },
            clipBytes, 0, Expect { PHAssetMediaTypeVideo, 160, 120, "source", "public.mpeg-4" }, true },
        { "a picture given as a video stays where it is", false, fromFile(PHAssetResourceTypeVideo, true),
            jpeg, PHPhotosErrorInvalidResource, {}, true },
        { "a file that is not there", false,
            [](const std::string& source) {
                PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
                    NSURL::fileURLWithPath(source + ".gone").get());
            },
            jpeg, PHPhotosErrorMissingResource, {}, true },
        { "a creation without resources", false,
            [](const std::string&) { PHAssetCreationRequest::creationRequestForAsset(); }, {},
            PHPhotosErrorInvalidResource, {}, true },
        { "a good request beside a bad one: neither applied, the moved source stays", false,
            [&](const std::string& source) {
                fromFile(PHAssetResourceTypePhoto, true)(source);
                fromData({ 'x' })(source);
            },
            jpeg, PHPhotosErrorInvalidResource, {}, true },
    };
    for (bool wait : { false, true }) {
        for (auto& c : cases) {
            if (c.needsVideo && clip.empty())
                continue;
            SCOPED_TRACE(std::string(c.what) + (wait ? " (waiting)" : ""));
            std::string source
                = c.sourceBytes.empty() ? m_elsewhere / "none" : outside("source", c.sourceBytes);
            auto before = photos::allAssetRecords().size();
            auto filesBefore = storedFiles();
            struct stat sourceStat { };
            bool sourceStatted = !c.sourceBytes.empty() && ::stat(source.c_str(), &sourceStat) == 0;
            rt::Ref<PHObjectPlaceholder> placeholder;
            auto outcome = change(
                [&] {
                    c.requests(source);
                    auto made = photos::currentTransaction()->requests;
                    if (!made.empty())
                        placeholder = made.front()->placeholderForCreatedAsset();
                },
                wait);
            if (!wait) {
                EXPECT_FALSE(outcome.completionOnMain);
                EXPECT_TRUE(outcome.completionOnLibraryQueue);
            }
            EXPECT_EQ(fs::exists(source), c.sourceRemains && !c.sourceBytes.empty());
            if (c.error) {
                EXPECT_FALSE(outcome.ok);
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->domain()->utf8(), PHPhotosErrorDomain);
                EXPECT_EQ(outcome.error->code(), c.error);
                EXPECT_EQ(photos::allAssetRecords().size(), before);
                EXPECT_EQ(storedFiles(), filesBefore);
                continue;
            }
            ASSERT_TRUE(outcome.ok) << (outcome.error ? outcome.error->describe() : "");
            ASSERT_TRUE(placeholder);
            // The placeholder names the asset that was made.
            auto record = photos::assetRecord(placeholder->identifier());
            ASSERT_TRUE(record);
            auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ placeholder->identifier() }, nullptr)
                             ->at<PHAsset>(0);
            ASSERT_TRUE(asset);
            EXPECT_EQ(asset->localIdentifier()->utf8(), placeholder->localIdentifier()->utf8());
            EXPECT_EQ(asset->mediaType(), c.made->type);
            EXPECT_EQ(asset->pixelWidth(), c.made->width);
            EXPECT_EQ(asset->pixelHeight(), c.made->height);
            ASSERT_TRUE(asset->filename());
            EXPECT_TRUE(std::regex_match(asset->filename()->utf8(), std::regex(c.made->filename)))
                << asset->filename()->utf8();
            EXPECT_EQ(asset->uniformTypeIdentifier()->utf8(), c.made->uti);
            if (c.made->type == PHAssetMediaTypeVideo) {
                EXPECT_NEAR(asset->duration(), 1.0, 0.1);
            }
            // The bytes are the library's own copy, in its folder.
            EXPECT_EQ(fs::path(record->file).parent_path(), fs::path(photos::libraryDirectory()));
            if (!c.sourceBytes.empty()) {
                EXPECT_EQ(readFile(record->file), std::string(c.sourceBytes.begin(), c.sourceBytes.end()));
            }
            EXPECT_EQ(storedFiles().size(), filesBefore.size() + 1);
            // A moved file on the library's file system is the same file, renamed, not a copy.
            struct stat storedStat { };
            if (!c.sourceRemains && sourceStatted && ::stat(record->file.c_str(), &storedStat) == 0
                && storedStat.st_dev == sourceStat.st_dev) {
                EXPECT_EQ(storedStat.st_ino, sourceStat.st_ino);
            }
        }
    }
}

TEST_F(PhotoChangesTest, NewAssetsAreDatedByTheRequestOrTheClockAndAnnouncedByTheirPlaceholdersId)
{
    setDateClock([] { return 5000.0; });
    struct Case {
        std::optional<double> requested;
        double dated;
    };
    const Case cases[] = { { 1000.5, 1000.5 }, { std::nullopt, 5000 } };
    auto jpeg = phototest::encodedPicture("public.jpeg", 4, 4);
    auto listener = rt::make<InsertionListener>();
    PHPhotoLibrary::sharedPhotoLibrary()->registerChangeObserver(listener);
    std::vector<std::string> placeholders;
    for (auto& c : cases) {
        rt::Ref<PHObjectPlaceholder> placeholder;
        auto outcome = change(
            [&] {
                auto request = PHAssetCreationRequest::creationRequestForAsset();
                request->addResourceWithData(PHAssetResourceTypePhoto, bytesData(jpeg));
                if (c.requested)
                    request->setCreationDate(NSDate::dateWithTimeIntervalSince1970(*c.requested));
                placeholder = request->placeholderForCreatedAsset();
            },
            false);
        ASSERT_TRUE(outcome.ok);
        auto asset = PHAsset::fetchAssetsWithLocalIdentifiers({ placeholder->identifier() }, nullptr)
                         ->at<PHAsset>(0);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->creationDate()->timeIntervalSince1970(), c.dated);
        placeholders.push_back(placeholder->identifier());
    }
    phototest::drainLibraryQueue();
    EXPECT_EQ(listener->inserted(), placeholders);
    EXPECT_TRUE(listener->offMain());

    // An existing asset's date can be changed.
    auto first = PHAsset::fetchAssetsWithOptions(nullptr)->at<PHAsset>(0);
    ASSERT_TRUE(change(
        [&] {
            PHAssetChangeRequest::changeRequestForAsset(first.get())
                ->setCreationDate(NSDate::dateWithTimeIntervalSince1970(7));
        },
        true)
                    .ok);
    EXPECT_EQ(photos::assetRecord(first->identifier())->creationDate, 7);

    // Outside a change block there is no request to make.
    EXPECT_FALSE(PHAssetCreationRequest::creationRequestForAsset());
    EXPECT_FALSE(PHAssetChangeRequest::changeRequestForAsset(first.get()));
}

TEST_F(PhotoChangesTest, FailuresComeWithOrWithoutAnErrorAndChangeNothing)
{
    auto jpeg = phototest::encodedPicture("public.jpeg", 4, 4);
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool blockRuns;
        std::optional<long> error; // nothing: no error object at all
        std::string_view domain;
    };
    const Case cases[] = {
        { "scripted, with an error", [] { photos::failNextChange(true); }, true, PHPhotosErrorInternalError,
            PHPhotosErrorDomain },
        { "scripted, without an error", [] { photos::failNextChange(false); }, true, std::nullopt, {} },
        { "denied", [] { photos::setAuthorizationStatus(PHAuthorizationStatusDenied); }, false,
            PHPhotosErrorAccessUserDenied, PHPhotosErrorDomain },
        { "not asked yet", [] { photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined); }, false,
            PHPhotosErrorAccessUserDenied, PHPhotosErrorDomain },
        { "restricted", [] { photos::setAuthorizationStatus(PHAuthorizationStatusRestricted); }, false,
            PHPhotosErrorAccessRestricted, PHPhotosErrorDomain },
    };
    for (bool wait : { false, true }) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wait ? " (waiting)" : ""));
            photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
            c.setup();
            bool ran = false;
            auto block = [&] {
                ran = true;
                PHAssetCreationRequest::creationRequestForAsset()->addResourceWithData(
                    PHAssetResourceTypePhoto, bytesData(jpeg));
            };
            auto before = photos::allAssetRecords().size();
            auto outcome = change(block, wait);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(ran, c.blockRuns);
            if (c.error) {
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->code(), *c.error);
                EXPECT_EQ(outcome.error->domain()->utf8(), c.domain);
            } else {
                EXPECT_FALSE(outcome.error);
            }
            EXPECT_EQ(photos::allAssetRecords().size(), before);
            EXPECT_TRUE(storedFiles().empty());
            // A scripted failure is used up: the next change goes through.
            photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
            EXPECT_TRUE(change(block, wait).ok);
            std::vector<std::string> all;
            for (auto& record : photos::allAssetRecords())
                all.push_back(record.localIdentifier);
            photos::deleteAssets(all);
        }
    }
}

TEST_F(PhotoChangesTest, WaitingForChangesOnMainDoesNotWaitForTheLibraryQueue)
{
    // The library queue is busy until main runs the task it posts there.
    std::atomic<bool> released { false };
    photos::libraryQueue().async([&] { dsp::Queue::main().sync([&] { released = true; }); });
    auto jpeg = phototest::encodedPicture("public.jpeg", 4, 4);
    rt::Ref<NSError> error;
    bool ok = PHPhotoLibrary::sharedPhotoLibrary()->performChangesAndWait(
        [&] {
            PHAssetCreationRequest::creationRequestForAsset()->addResourceWithData(
                PHAssetResourceTypePhoto, bytesData(jpeg));
        },
        &error);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(error);
    EXPECT_EQ(photos::allAssetRecords().size(), 1u);
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(30), [&] { return released.load(); }));
    phototest::drainLibraryQueue();
}

TEST_F(PhotoChangesTest, RemovalsTakeOnlyTheLibrarysOwnFiles)
{
    m_photos.writeJPEG("a.jpg", 8, 8);
    m_photos.writePNG("b.png", 8, 8);
    ASSERT_EQ(m_photos.load(), "");
    auto jpeg = phototest::encodedPicture("public.jpeg", 4, 4);
    rt::Ref<PHObjectPlaceholder> made;
    ASSERT_TRUE(change(
        [&] {
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            request->addResourceWithData(PHAssetResourceTypePhoto, bytesData(jpeg));
            made = request->placeholderForCreatedAsset();
        },
        true)
                    .ok);
    auto stored = photos::assetRecord(made->identifier())->file;
    ASSERT_TRUE(fs::exists(stored));
    auto dirBefore = m_photos.snapshot();

    // Under limited access only allowed assets can be removed.
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers({ "a.jpg", made->identifier() });
    std::vector<rt::Ref<PHAsset>> everything;
    photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
    auto fetched = PHAsset::fetchAssetsWithOptions(nullptr);
    for (auto& object : fetched->objects())
        everything.push_back(rt::dynamicCast<PHAsset>(object));
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    ASSERT_EQ(everything.size(), 3u);
    ASSERT_TRUE(change([&] { PHAssetChangeRequest::deleteAssets(everything); }, false).ok);

    std::vector<std::string> left;
    for (auto& record : photos::allAssetRecords())
        left.push_back(record.localIdentifier);
    EXPECT_EQ(left, std::vector<std::string> { "b.png" });
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(m_photos.snapshot(), dirBefore);
    EXPECT_TRUE(photos::limitedIdentifiers().empty());
}

TEST_F(PhotoChangesTest, NothingIsWrittenOutsideTheLibrarysFolderAndTheSourceFolderStaysAsItWas)
{
    m_photos.writeStandardSet();
    auto before = m_photos.snapshot();
    ASSERT_EQ(m_photos.load(), "");
    auto homeBefore = std::set<std::string>();
    for (auto& entry : fs::recursive_directory_iterator(m_photos.home().path()))
        homeBefore.insert(entry.path().string());

    // Fetch everything, copy one of DIR's files in, write through the assets library, remove
    // DIR's assets.
    auto all = PHAsset::fetchAssetsWithOptions(nullptr);
    ASSERT_GE(all->count(), 3u);
    ASSERT_TRUE(change(
        [&] {
            PHAssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
                NSURL::fileURLWithPath(m_photos.dir() / "a.jpg").get());
            auto request = PHAssetCreationRequest::creationRequestForAsset();
            // Moving a file of DIR is the application's request; the copy it makes of b.png must
            // leave DIR alone, so the move here is of a copy made elsewhere.
            request->addResourceWithFileURL(PHAssetResourceTypePhoto,
                NSURL::fileURLWithPath(outside("moved.jpg", phototest::encodedPicture("public.jpeg", 4, 4)))
                    .get(),
                resourceOptions(true).get());
        },
        true)
                    .ok);
    auto library = rt::make<ALAssetsLibrary>();
    bool written = false;
    library->writeImageDataToSavedPhotosAlbum(bytesData(phototest::encodedPicture("public.jpeg", 5, 5)).get(),
        nullptr, [&](NSURL*, NSError*) { written = true; });
    phototest::drainLibraryQueue();
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(30), [&] { return written; }));
    ASSERT_TRUE(change([&] { PHAssetChangeRequest::deleteAssets(all.get()); }, true).ok);

    EXPECT_EQ(m_photos.snapshot(), before);
    EXPECT_FALSE(fs::exists(m_elsewhere / "moved.jpg"));
    // What the data directory gained is in Library/Photos.
    std::string libraryFolder = photos::libraryDirectory();
    for (auto& entry : fs::recursive_directory_iterator(m_photos.home().path())) {
        auto path = entry.path().string();
        if (homeBefore.contains(path) || !entry.is_regular_file())
            continue;
        EXPECT_EQ(entry.path().parent_path().string(), libraryFolder) << path;
    }
    EXPECT_EQ(storedFiles().size(), 3u);
}

TEST_F(PhotoChangesTest, TheAssetsLibraryAnswersOnMainWithTheAssetsURLOrAnError)
{
    auto jpeg = phototest::encodedPicture("public.jpeg", 12, 9);
    struct Case {
        const char* what;
        PHAuthorizationStatus status;
        std::function<void()> script;
        std::function<void(ALAssetsLibrary*, ALAssetsLibrary::Completion)> write;
        long error; // 0: an asset URL; 1: neither URL nor error
        long width, height;
    };
    auto writeData = [](std::vector<uint8_t> bytes) {
        return [bytes](ALAssetsLibrary* library, ALAssetsLibrary::Completion done) {
            library->writeImageDataToSavedPhotosAlbum(bytesData(bytes).get(), nullptr, std::move(done));
        };
    };
    auto writeImage = [](int orientation) {
        return [orientation](ALAssetsLibrary* library, ALAssetsLibrary::Completion done) {
            auto metadata = NSDictionary::dictionary(
                { { nsstr(kCGImagePropertyOrientation), NSNumber::numberWithInt(orientation) } });
            library->writeImageToSavedPhotosAlbum(
                phototest::pictureOf(12, 9).get(), metadata.get(), std::move(done));
        };
    };
    const Case cases[] = {
        { "bytes", PHAuthorizationStatusAuthorized, [] {}, writeData(jpeg), 0, 12, 9 },
        { "bytes under limited access", PHAuthorizationStatusLimited, [] {}, writeData(jpeg), 0, 12, 9 },
        { "a picture with its orientation", PHAuthorizationStatusAuthorized, [] {}, writeImage(6), 0, 9, 12 },
        { "bytes that are no picture", PHAuthorizationStatusAuthorized, [] {}, writeData({ 1, 2, 3 }),
            ALAssetsLibraryWriteInvalidDataError, 0, 0 },
        { "denied", PHAuthorizationStatusDenied, [] {}, writeData(jpeg), ALAssetsLibraryAccessUserDeniedError,
            0, 0 },
        { "not asked yet", PHAuthorizationStatusNotDetermined, [] {}, writeData(jpeg),
            ALAssetsLibraryAccessUserDeniedError, 0, 0 },
        { "a failure without an error", PHAuthorizationStatusAuthorized,
            [] { photos::failNextChange(false); }, writeData(jpeg), 1, 0, 0 },
    };
    auto library = rt::make<ALAssetsLibrary>();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        photos::setAuthorizationStatus(c.status);
        c.script();
        EXPECT_EQ(ALAssetsLibrary::authorizationStatus(),
            c.status == PHAuthorizationStatusLimited ? ALAuthorizationStatusAuthorized
                                                     : static_cast<ALAuthorizationStatus>(c.status));
        bool answered = false, onMain = false;
        rt::Ref<NSURL> url;
        rt::Ref<NSError> error;
        c.write(library.get(), [&](NSURL* assetURL, NSError* failure) {
            answered = true;
            onMain = dsp::Queue::main().isCurrent();
            url = assetURL;
            error = failure;
        });
        phototest::drainLibraryQueue();
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(30), [&] { return answered; }));
        EXPECT_TRUE(onMain);
        if (c.error == 0) {
            ASSERT_TRUE(url);
            EXPECT_FALSE(error);
            std::smatch match;
            std::string text = url->absoluteString();
            ASSERT_TRUE(std::regex_match(
                text, match, std::regex("assets-library://asset/asset\\.JPG\\?id=([0-9A-F-]{36})&ext=JPG")))
                << text;
            // The id is the new asset's.
            auto records = photos::allAssetRecords();
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.back().localIdentifier.substr(0, 36), match[1].str());
            // Under limited access, what the application saves stays visible to it.
            EXPECT_TRUE(photos::isVisible(records.back().localIdentifier));
            EXPECT_EQ(records.back().pixelWidth, c.width);
            EXPECT_EQ(records.back().pixelHeight, c.height);
        } else if (c.error == 1) {
            EXPECT_FALSE(url);
            EXPECT_FALSE(error);
        } else {
            EXPECT_FALSE(url);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain()->utf8(), ALAssetsLibraryErrorDomain);
            EXPECT_EQ(error->code(), c.error);
        }
    }
}
