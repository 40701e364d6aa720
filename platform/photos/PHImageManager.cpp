#include "platform/photos/PHImageManager.h"

#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/photos/PhotoLibraryStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Named rather than anonymous: a unity build compiles this file together with the library's others.
namespace photos::imagerequests {

using photos::ImageRequestKind;
using photos::ImageRequestRecord;

// The asset's record as it is now, so that a cloud script or degraded flag set after the fetch
// counts; the fetched one when the asset has left the library since.
std::optional<photos::AssetRecord> assetRecordOf(const PHAsset* asset)
{
    if (!asset)
        return std::nullopt;
    if (auto now = photos::assetRecord(asset->identifier()))
        return now;
    return asset->record();
}

// One request while it may still answer. Deliveries and the cancel race from different threads:
// `finished` decides, under the lock, which of them gets to answer last.
struct Request final {
    PHImageRequestID id { PHInvalidImageRequestID };
    // Calls the result handler with no result and `info`.
    std::function<void(NSDictionary*)> answerEmpty;
    std::mutex lock;
    bool finished { false };
};

// A request's start (or a final picture) kept while requests are held; `prepare` runs as it is
// queued.
struct HeldStart final {
    std::function<void()> prepare;
    dsp::Task start;
};

struct Registry final {
    std::mutex lock;
    std::condition_variable settled;
    PHImageRequestID nextID { 1 };
    std::map<PHImageRequestID, std::shared_ptr<Request>> live;
    // A queue: a long run drops the oldest entry for each new one past kLoggedRequests.
    std::deque<ImageRequestRecord> log;
    // Requests taken while held, waiting to start (and final pictures held back).
    bool held { false };
    bool finalPicturesHeld { false };
    std::vector<HeldStart> heldStarts;
    // Cloud downloads wait after each report while held, but for the steps let through.
    bool cloudHeld { false };
    size_t cloudStepsLetThrough { 0 };
    std::condition_variable cloudGate;
    photos::CancelAnswer cancelAnswer { photos::CancelAnswer::CancelledDelivery };
};

// Requests the log keeps at most.
constexpr size_t kLoggedRequests = 10'000;

Registry& registry()
{
    static auto* shared = new Registry;
    return *shared;
}

ImageRequestRecord* logEntryLocked(Registry& r, PHImageRequestID id)
{
    for (auto it = r.log.rbegin(); it != r.log.rend(); ++it) {
        if (it->requestID == id)
            return &*it;
    }
    return nullptr;
}

// Ids run from 1 and wrap past the largest int32 back to 1, skipping ids still in use.
PHImageRequestID takeIDLocked(Registry& r)
{
    for (;;) {
        PHImageRequestID id = r.nextID;
        r.nextID = id == std::numeric_limits<PHImageRequestID>::max() ? 1 : id + 1;
        if (!r.live.contains(id))
            return id;
    }
}

void finishRequest(PHImageRequestID id)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.live.erase(id);
    r.settled.notify_all();
}

struct DeliveryNote final {
    bool degraded { false };
    bool cancelled { false };
    bool hasResult { false };
    long errorCode { 0 };
};

void logDelivery(PHImageRequestID id, const DeliveryNote& note)
{
    ImageRequestRecord::Delivery delivery;
    delivery.thread = std::this_thread::get_id();
    delivery.onMain = dsp::Queue::main().isCurrent();
    delivery.onLibraryQueue = photos::libraryQueue().isCurrent();
    delivery.degraded = note.degraded;
    delivery.cancelled = note.cancelled;
    delivery.hasResult = note.hasResult;
    delivery.errorCode = note.errorCode;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (ImageRequestRecord* entry = logEntryLocked(r, id))
        entry->deliveries.push_back(delivery);
}

// Runs `call` (a call of the result handler) unless the request was cancelled or has answered in
// full; `last` ends it. False when nothing was delivered.
bool deliver(Request& request, const DeliveryNote& note, bool last, const std::function<void()>& call)
{
    {
        std::lock_guard guard(request.lock);
        if (request.finished)
            return false;
        if (last)
            request.finished = true;
    }
    logDelivery(request.id, note);
    call();
    if (last)
        finishRequest(request.id);
    return true;
}

bool isFinished(Request& request)
{
    std::lock_guard guard(request.lock);
    return request.finished;
}

rt::Ref<NSMutableDictionary> infoFor(const Request& request)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithInt(request.id), PHImageResultRequestIDKey);
    return info;
}

// The last answer of a request that produced nothing: `error` (when given) under
// PHImageErrorKey, and the in-cloud flag when asked.
void answerNothing(Request& request, const rt::Ref<NSError>& error, bool inCloud = false)
{
    auto info = infoFor(request);
    if (error)
        info->setObject(error, PHImageErrorKey);
    if (inCloud)
        info->setObject(NSNumber::numberWithBool(true), PHImageResultIsInCloudKey);
    DeliveryNote note;
    note.errorCode = error ? error->code() : 0;
    deliver(request, note, true, [&] { request.answerEmpty(info.get()); });
}

void cancelRequest(const std::shared_ptr<Request>& request)
{
    {
        std::lock_guard guard(request->lock);
        if (request->finished)
            return;
        request->finished = true;
    }
    photos::CancelAnswer answer;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        answer = r.cancelAnswer;
    }
    if (answer == photos::CancelAnswer::Nothing) {
        finishRequest(request->id);
        return;
    }
    photos::libraryQueue().async([request] {
        auto info = infoFor(*request);
        info->setObject(NSNumber::numberWithBool(true), PHImageCancelledKey);
        DeliveryNote note;
        note.cancelled = true;
        logDelivery(request->id, note);
        request->answerEmpty(info.get());
        finishRequest(request->id);
    });
}

// What every request reads of its asset and options.
struct Asked final {
    photos::AssetRecord record;
    bool networkAccessAllowed { false };
    PHAssetImageProgressHandler progressHandler;
    // The first imported file rather than the current one.
    bool original { false };
    // Asked by the system's own screens (the limited picker), which see every asset whatever the
    // application may.
    bool wholeLibrary { false };
    // Pictures of a request that asked for speed (resize mode fast) are resampled with the
    // cheaper kernel; every mode still answers the exact size.
    cg::Resampling resampling { cg::Resampling::Lanczos };
};

// Set while photos::requestImageSeeingWholeLibrary asks, on the asking thread only.
thread_local bool t_wholeLibrary = false;

// Takes the request, logs it and starts `run` on the library queue (or keeps it while held);
// `prepare` runs as the start is queued there.
PHImageRequestID startRequest(ImageRequestRecord entry, std::function<void(NSDictionary*)> answerEmpty,
    std::function<void(const std::shared_ptr<Request>&)> run,
    std::function<void(const std::shared_ptr<Request>&)> prepare = nullptr)
{
    auto request = std::make_shared<Request>();
    request->answerEmpty = std::move(answerEmpty);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    request->id = takeIDLocked(r);
    entry.requestID = request->id;
    // A long run (a grid scrolled for hours) keeps only the latest requests, always as many.
    if (r.log.size() >= kLoggedRequests)
        r.log.pop_front();
    r.log.push_back(std::move(entry));
    r.live.emplace(request->id, request);
    dsp::Task start = [request, run = std::move(run)] {
        if (!isFinished(*request))
            run(request);
    };
    std::function<void()> prepareThis;
    if (prepare)
        prepareThis = [request, prepare = std::move(prepare)] { prepare(request); };
    if (r.held) {
        r.heldStarts.push_back({ std::move(prepareThis), std::move(start) });
        return request->id;
    }
    if (prepareThis)
        prepareThis();
    photos::libraryQueue().async(std::move(start));
    return request->id;
}

// Keeps `task` (the final picture of a request that answered a degraded one) for the release of the
// held requests; false when final pictures are not held back.
bool holdFinalPicture(dsp::Task& task)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (!r.finalPicturesHeld)
        return false;
    r.heldStarts.push_back({ nullptr, std::move(task) });
    return true;
}

void logProgress(PHImageRequestID id, double value)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (ImageRequestRecord* entry = logEntryLocked(r, id))
        entry->progress.push_back(value);
}

// Waits while a test holds cloud downloads, unless a step was let through.
void waitAtCloudGate()
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    r.cloudGate.wait(guard, [&r] { return !r.cloudHeld || r.cloudStepsLetThrough > 0; });
    if (r.cloudHeld)
        --r.cloudStepsLetThrough;
}

// Fetches an asset kept in the cloud, as scripted. False when the request has answered (no
// network access, a failed download) or was stopped or cancelled.
bool fetchFromCloud(const std::shared_ptr<Request>& request, const Asked& asked)
{
    if (!asked.record.cloud)
        return true;
    if (!asked.networkAccessAllowed) {
        answerNothing(*request, nullptr, true);
        return false;
    }
    for (double value : asked.record.cloud->progress) {
        if (isFinished(*request))
            return false;
        if (!asked.progressHandler)
            continue;
        bool stop = false;
        logProgress(request->id, value);
        auto info = infoFor(*request);
        asked.progressHandler(value, nullptr, &stop, info.get());
        if (stop) {
            cancelRequest(request);
            return false;
        }
        waitAtCloudGate();
    }
    if (asked.record.cloud->fails) {
        auto failure = photos::error(PHPhotosErrorNetworkError, "The download from the cloud failed.");
        answerNothing(*request, failure, true);
        return false;
    }
    return !isFinished(*request);
}

// The library keeps real paths, so a link where a file or any folder above it was means it was
// swapped since the library was built (possibly for one pointing out of its folder): it counts as
// gone. A link to a sub-folder is caught only by comparing the whole real path.
bool fileExists(const std::string& path)
{
    struct stat info { };
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real && path == real.get();
}

const std::string& fileOf(const Asked& asked)
{
    if (asked.original && !asked.record.originalFile.empty())
        return asked.record.originalFile;
    return asked.record.file;
}

// The error a request for this asset answers before reading anything: no access, or a file the
// library already knows to be missing or unreadable.
rt::Ref<NSError> refusalFor(
    const photos::AssetRecord& record, const std::string& file, bool wholeLibrary = false)
{
    if (auto denied = photos::accessError(); denied && !wholeLibrary)
        return denied;
    if (!photos::assetRecord(record.localIdentifier))
        return photos::error(PHPhotosErrorMissingResource, "The asset is no longer in the library.");
    if (!wholeLibrary && !photos::isVisible(record.localIdentifier))
        return photos::error(PHPhotosErrorAccessUserDenied, "Limited access does not include the asset.");
    if (record.missing || !fileExists(file))
        return photos::error(PHPhotosErrorMissingResource, "The asset's file is missing.");
    if (record.unreadable)
        return photos::error(PHPhotosErrorInvalidResource, "The asset's file cannot be read.");
    return nullptr;
}

double numberIn(const NSDictionary* dictionary, std::string_view key, double fallback)
{
    if (!dictionary)
        return fallback;
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    return number ? number->doubleValue() : fallback;
}

struct Picture final {
    rt::Ref<UIImage> image;
    rt::Ref<NSError> error;
};

// The picture of an image file at the size asked; `shrinkBy` further divides it (a degraded one).
Picture pictureOfImageFile(const std::string& path, CGSize target, PHImageContentMode mode, double shrinkBy,
    cg::Resampling resampling)
{
    auto invalid = [] {
        return Picture { nullptr,
            photos::error(PHPhotosErrorInvalidResource, "The asset's file is no picture.") };
    };
    auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(path).get(), nullptr);
    if (!source)
        return invalid();
    auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
    CGSize stored { numberIn(properties.get(), kCGImagePropertyPixelWidth, 0),
        numberIn(properties.get(), kCGImagePropertyPixelHeight, 0) };
    if (stored.width < 1 || stored.height < 1)
        return invalid();
    int orientation = static_cast<int>(numberIn(properties.get(), kCGImagePropertyOrientation, 1));
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    CGSize exact = photos::requestedPixelSize(stored, orientation, target, mode);
    if (shrinkBy > 1)
        exact = { std::max(1.0, std::floor(exact.width / shrinkBy)),
            std::max(1.0, std::floor(exact.height / shrinkBy)) };
    rt::Ref<CGImage> bitmap;
    if (exact == stored) {
        auto options = NSDictionary::dictionary(
            { { nsstr(kCGImageSourceShouldCache), NSNumber::numberWithBool(false) } });
        bitmap = CGImageSourceCreateImageAtIndex(source.get(), 0, options.get());
    } else {
        auto side = static_cast<size_t>(std::max(exact.width, exact.height));
        auto options = NSDictionary::dictionary({
            { nsstr(kCGImageSourceCreateThumbnailFromImageAlways), NSNumber::numberWithBool(true) },
            { nsstr(kCGImageSourceThumbnailMaxPixelSize),
                NSNumber::numberWithLongLong(static_cast<long long>(side)) },
            { nsstr(kCGImageSourceCreateThumbnailWithTransform), NSNumber::numberWithBool(false) },
            { nsstr(kCGImageSourceShouldCache), NSNumber::numberWithBool(false) },
        });
        bitmap = source->thumbnailAtIndex(0, options.get(), resampling);
    }
    if (!bitmap)
        return invalid();
    return { UIImage::imageWithCGImageScaleOrientation(bitmap, 1, cg::orientationFromEXIF(orientation)),
        nullptr };
}

// A video's poster: its first frame, upright, at the size asked.
Picture pictureOfVideoFile(const std::string& path, CGSize target, PHImageContentMode mode, double shrinkBy)
{
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto generator = asset ? AVAssetImageGenerator::assetImageGeneratorWithAsset(asset) : nullptr;
    if (!generator)
        return { nullptr, photos::error(PHPhotosErrorInvalidResource, "The asset's file is no video.") };
    generator->setAppliesPreferredTrackTransform(true);
    CGSize shown = asset->naturalSize();
    CGAffineTransform turn = asset->preferredTransform();
    auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    if (tracks && tracks->count() > 0) {
        if (auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)))
            turn = track->preferredTransform();
    }
    // A quarter turn shows the frame with its sides exchanged.
    if (std::abs(turn.b) > 0.5 && std::abs(turn.c) > 0.5)
        std::swap(shown.width, shown.height);
    if (shown.width >= 1 && shown.height >= 1) {
        CGSize exact = photos::requestedPixelSize(shown, 1, target, mode);
        if (shrinkBy > 1)
            exact = { std::max(1.0, std::floor(exact.width / shrinkBy)),
                std::max(1.0, std::floor(exact.height / shrinkBy)) };
        if (exact != shown)
            generator->setMaximumSize(exact);
    }
    rt::Ref<NSError> error;
    CMTime actual = kCMTimeZero;
    auto bitmap = generator->copyCGImageAtTime(kCMTimeZero, &actual, &error);
    if (!bitmap)
        return { nullptr, photos::error(PHPhotosErrorInvalidResource, "The video has no picture.") };
    return { UIImage::imageWithCGImageScaleOrientation(bitmap, 1, UIImageOrientationUp), nullptr };
}

Picture pictureFor(const Asked& asked, CGSize target, PHImageContentMode mode, double shrinkBy)
{
    const std::string& file = fileOf(asked);
    switch (asked.record.mediaType) {
    case PHAssetMediaTypeImage:
        return pictureOfImageFile(file, target, mode, shrinkBy, asked.resampling);
    case PHAssetMediaTypeVideo:
        return pictureOfVideoFile(file, target, mode, shrinkBy);
    default:
        return { nullptr,
            photos::error(PHPhotosErrorRequestNotSupportedForAsset, "The asset has no picture.") };
    }
}

// How much smaller the degraded picture is than the final one.
constexpr double kDegradedShrink = 4;

// Whether the picture asked is small enough to be decoded ahead and kept until its turn: a few
// such wait at once, and a library file may be as large as a bitmap may be, so only a size asked
// bounds it (never the whole picture). Fill covers the target, so beyond it by the picture's shape:
// the record's size says how far.
bool keptAheadIsBounded(const photos::AssetRecord& record, CGSize target, PHImageContentMode mode)
{
    constexpr double kMaximumPixels = 16'000'000;
    auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    if (!usable(target.width) || !usable(target.height) || target.width * target.height > kMaximumPixels)
        return false;
    if (mode != PHImageContentModeAspectFill || record.pixelWidth <= 0 || record.pixelHeight <= 0)
        return true;
    CGSize shown { static_cast<double>(record.pixelWidth), static_cast<double>(record.pixelHeight) };
    CGSize filled = photos::requestedPixelSize(shown, 1, target, mode);
    return filled.width * filled.height <= kMaximumPixels;
}

// A picture decoded ahead of its request's turn. The library queue answers requests one at a time
// and in order, and decoding (a camera original shrunk to the size asked) is nearly all of a
// request's time: so the pictures of each image request queued to start are decoded beforehand on
// a concurrent queue, a few at once, in the order the requests start. The library queue takes each
// when its request gets there: waiting while it is being decoded, decoding it itself when it never
// started (or the early look found the asset refused). What a request answers, and when, is still
// decided there alone; only the decoding moves.
struct PictureAhead final {
    enum class State : uint8_t { Waiting, Running, Done, Taken };

    static Asked withoutProgress(Asked asked)
    {
        asked.progressHandler = nullptr;
        return asked;
    }

    PictureAhead(const std::shared_ptr<Request>& request, const Asked& asked, CGSize target,
        PHImageContentMode mode, double shrinkBy)
        : request { request }
        , asked { withoutProgress(asked) }
        , target { target }
        , mode { mode }
        , shrinkBy { shrinkBy }
    {
    }
    ~PictureAhead();
    PictureAhead(const PictureAhead&) = delete;
    PictureAhead& operator=(const PictureAhead&) = delete;

    // Weak: a picture decoded ahead never keeps a request (and its handlers) alive.
    std::weak_ptr<Request> request;
    // Without the progress handler, which decoding never calls (a picture in the cloud is not
    // decoded ahead): what it captures must not outlive the request here.
    const Asked asked;
    const CGSize target;
    const PHImageContentMode mode;
    const double shrinkBy;
    // Signalled once, when the decoding is done.
    dsp::Semaphore decoded;
    std::mutex lock;
    State state { State::Waiting };
    std::optional<Picture> picture;
    // Whether it counts against the decodes at once: from its start until it is taken.
    bool holdsSlot { false };
};

// Runs the decodes ahead. A slot is held from a decode's start until its picture is taken, so the
// bound covers both the decodes under way and the decoded pictures waiting for their turn: a
// camera original's full decode and its reduced picture are tens of megabytes each.
class DecodesAhead final {
public:
    static DecodesAhead& shared()
    {
        static auto* decodes = new DecodesAhead;
        return *decodes;
    }

    void add(std::shared_ptr<PictureAhead> picture)
    {
        {
            std::lock_guard guard(m_lock);
            m_waiting.push_back(std::move(picture));
        }
        startWaiting();
    }

    void slotFreed()
    {
        {
            std::lock_guard guard(m_lock);
            if (--m_busy == 0)
                m_noneHeld.notify_all();
        }
        startWaiting();
    }

    bool waitUntilNoneHeld(double timeoutSeconds)
    {
        std::unique_lock guard(m_lock);
        return m_noneHeld.wait_for(
            guard, std::chrono::duration<double>(timeoutSeconds), [&] { return m_busy == 0; });
    }

private:
    DecodesAhead() = default;

    static size_t limit() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4); }

    void startWaiting()
    {
        std::vector<std::shared_ptr<PictureAhead>> starting;
        // Let go after the lock: this may be a picture's last owner, and a picture's destructor
        // takes the lock when it frees a slot.
        std::vector<std::shared_ptr<PictureAhead>> skipped;
        {
            std::lock_guard guard(m_lock);
            while (m_busy < limit() && !m_waiting.empty()) {
                auto next = std::move(m_waiting.front());
                m_waiting.pop_front();
                std::unique_lock pictureGuard(next->lock);
                // Taken already: its request's turn came first and decoded it there.
                if (next->state != PictureAhead::State::Waiting) {
                    pictureGuard.unlock();
                    skipped.push_back(std::move(next));
                    continue;
                }
                next->state = PictureAhead::State::Running;
                next->holdsSlot = true;
                ++m_busy;
                starting.push_back(std::move(next));
            }
        }
        for (auto& picture : starting)
            m_queue.async([picture = std::move(picture)] { decode(*picture); });
    }

    static void decode(PictureAhead& ahead)
    {
        std::optional<Picture> picture;
        if (auto request = ahead.request.lock()) {
            // The same refusals as the library queue's, looked at early: a cancelled request or a
            // file swapped for a link is never read.
            if (!isFinished(*request)
                && !refusalFor(ahead.asked.record, fileOf(ahead.asked), ahead.asked.wholeLibrary))
                picture = pictureFor(ahead.asked, ahead.target, ahead.mode, ahead.shrinkBy);
        }
        bool freed = false;
        {
            std::lock_guard guard(ahead.lock);
            ahead.state = PictureAhead::State::Done;
            ahead.picture = std::move(picture);
            // Nothing decoded waits for its turn: the slot goes to the next one now.
            if (!ahead.picture)
                freed = std::exchange(ahead.holdsSlot, false);
        }
        ahead.decoded.signal();
        if (freed)
            shared().slotFreed();
    }

    std::mutex m_lock;
    size_t m_busy { 0 };
    std::condition_variable m_noneHeld;
    std::deque<std::shared_ptr<PictureAhead>> m_waiting;
    const dsp::Queue m_queue { dsp::Queue::concurrent("photos.decode") };
};

// A picture decoded and never taken (its request cancelled or answered otherwise) frees its slot
// when the last task that could take it lets go.
PictureAhead::~PictureAhead()
{
    if (holdsSlot)
        DecodesAhead::shared().slotFreed();
}

// The picture `ahead` stands for (nothing: decoded here and now), on the library queue at the
// request's turn.
Picture takePicture(const std::shared_ptr<PictureAhead>& ahead, const Asked& asked, CGSize target,
    PHImageContentMode mode, double shrinkBy)
{
    if (!ahead)
        return pictureFor(asked, target, mode, shrinkBy);
    {
        std::lock_guard guard(ahead->lock);
        if (ahead->state == PictureAhead::State::Waiting) {
            ahead->state = PictureAhead::State::Taken;
            return pictureFor(asked, target, mode, shrinkBy);
        }
    }
    ahead->decoded.wait();
    std::optional<Picture> picture;
    bool freed = false;
    {
        std::lock_guard guard(ahead->lock);
        ahead->state = PictureAhead::State::Taken;
        picture = std::move(ahead->picture);
        ahead->picture.reset();
        freed = std::exchange(ahead->holdsSlot, false);
    }
    if (freed)
        DecodesAhead::shared().slotFreed();
    return picture ? std::move(*picture) : pictureFor(asked, target, mode, shrinkBy);
}

ImageRequestRecord entryFor(ImageRequestKind kind, const photos::AssetRecord& record)
{
    ImageRequestRecord entry;
    entry.kind = kind;
    entry.assetIdentifier = record.localIdentifier;
    return entry;
}

void fillImageOptions(ImageRequestRecord& entry, Asked& asked, const PHImageRequestOptions* options)
{
    PHImageRequestOptions defaults;
    const PHImageRequestOptions& given = options ? *options : defaults;
    entry.version = given.version;
    entry.deliveryMode = given.deliveryMode;
    entry.resizeMode = given.resizeMode;
    entry.networkAccessAllowed = given.networkAccessAllowed;
    entry.hasProgressHandler = static_cast<bool>(given.progressHandler);
    asked.networkAccessAllowed = given.networkAccessAllowed;
    asked.progressHandler = given.progressHandler;
    asked.original = given.version != PHImageRequestOptionsVersionCurrent;
    asked.resampling = given.resizeMode == PHImageRequestOptionsResizeModeFast ? cg::Resampling::Quick
                                                                               : cg::Resampling::Lanczos;
}

void fillVideoOptions(ImageRequestRecord& entry, Asked& asked, const PHVideoRequestOptions* options)
{
    PHVideoRequestOptions defaults;
    const PHVideoRequestOptions& given = options ? *options : defaults;
    entry.version = given.version;
    entry.deliveryMode = given.deliveryMode;
    entry.networkAccessAllowed = given.networkAccessAllowed;
    entry.hasProgressHandler = static_cast<bool>(given.progressHandler);
    asked.networkAccessAllowed = given.networkAccessAllowed;
    asked.progressHandler = given.progressHandler;
    asked.original = given.version == PHVideoRequestOptionsVersionOriginal;
}

// The bytes a data request answers, their type and EXIF orientation.
struct StoredData final {
    rt::Ref<NSData> data;
    rt::Ref<NSString> uti;
    int orientation { 1 };
    rt::Ref<NSError> error;
};

StoredData storedDataFor(const Asked& asked)
{
    if (asked.record.mediaType != PHAssetMediaTypeImage)
        return { nullptr, nullptr, 1,
            photos::error(PHPhotosErrorRequestNotSupportedForAsset, "The asset is no picture.") };
    const std::string& file = fileOf(asked);
    rt::Ref<NSError> readError;
    auto data = NSData::dataWithContentsOfFile(file, &readError);
    if (!data)
        return { nullptr, nullptr, 1,
            photos::error(PHPhotosErrorMissingResource, "The asset's file cannot be read.") };
    StoredData stored;
    stored.data = data;
    stored.uti = nsstr(asked.record.uniformTypeIdentifier);
    // The file's own type and orientation win: the first imported file may be of another format.
    if (auto source = CGImageSourceCreateWithData(data, nullptr)) {
        stored.uti = CGImageSourceGetType(source.get());
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
        int orientation = static_cast<int>(numberIn(properties.get(), kCGImagePropertyOrientation, 1));
        stored.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return stored;
}

PHImageRequestID requestData(const PHAsset* asset, const PHImageRequestOptions* options,
    ImageRequestKind kind, std::function<void(NSData*, NSString*, int, NSDictionary*)> handler)
{
    auto record = assetRecordOf(asset);
    if (!record)
        return PHInvalidImageRequestID;
    Asked asked;
    asked.record = std::move(*record);
    ImageRequestRecord entry = entryFor(kind, asked.record);
    fillImageOptions(entry, asked, options);
    auto answerEmpty = [handler](NSDictionary* info) { handler(nullptr, nullptr, 1, info); };
    return startRequest(
        std::move(entry), answerEmpty, [asked, handler](const std::shared_ptr<Request>& request) {
            if (auto refused = refusalFor(asked.record, fileOf(asked))) {
                answerNothing(*request, refused);
                return;
            }
            if (!fetchFromCloud(request, asked))
                return;
            StoredData stored = storedDataFor(asked);
            if (!stored.data) {
                answerNothing(*request, stored.error);
                return;
            }
            auto info = infoFor(*request);
            info->setObject(NSNumber::numberWithBool(false), PHImageResultIsDegradedKey);
            DeliveryNote note;
            note.hasResult = true;
            deliver(*request, note, true,
                [&] { handler(stored.data.get(), stored.uti.get(), stored.orientation, info.get()); });
        });
}

// The asset a video request answers: the file, or for slow motion a composition over its tracks.
rt::Ref<AVAsset> videoAssetFor(const Asked& asked, rt::Ref<NSError>& error)
{
    if (asked.record.mediaType != PHAssetMediaTypeVideo) {
        error = photos::error(PHPhotosErrorRequestNotSupportedForAsset, "The asset is no video.");
        return nullptr;
    }
    auto file = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(fileOf(asked)));
    if (!file) {
        error = photos::error(PHPhotosErrorInvalidResource, "The asset's file is no video.");
        return nullptr;
    }
    if (!(asked.record.mediaSubtypes & PHAssetMediaSubtypeVideoHighFrameRate))
        return file;
    auto composition = AVMutableComposition::composition();
    auto tracks = file->tracks();
    for (size_t i = 0; tracks && i < tracks->count(); ++i) {
        auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(i));
        if (!track)
            continue;
        auto type = track->mediaType()->utf8();
        if (type != AVMediaTypeVideo && type != AVMediaTypeAudio)
            continue;
        auto own = composition->addMutableTrackWithMediaType(type, kCMPersistentTrackID_Invalid);
        if (!own || !own->insertTimeRange(track->timeRange(), track, kCMTimeZero, nullptr))
            continue;
        own->setPreferredTransform(track->preferredTransform());
    }
    if (!composition->tracks() || composition->tracks()->count() == 0) {
        error = photos::error(PHPhotosErrorInvalidResource, "The asset's file has no tracks.");
        return nullptr;
    }
    return composition;
}

PHImageRequestID requestVideo(const PHAsset* asset, const PHVideoRequestOptions* options,
    ImageRequestKind kind, std::function<void(AVAsset*, NSDictionary*)> handler)
{
    auto record = assetRecordOf(asset);
    if (!record)
        return PHInvalidImageRequestID;
    Asked asked;
    asked.record = std::move(*record);
    ImageRequestRecord entry = entryFor(kind, asked.record);
    fillVideoOptions(entry, asked, options);
    auto answerEmpty = [handler](NSDictionary* info) { handler(nullptr, info); };
    return startRequest(
        std::move(entry), answerEmpty, [asked, handler](const std::shared_ptr<Request>& request) {
            if (auto refused = refusalFor(asked.record, fileOf(asked))) {
                answerNothing(*request, refused);
                return;
            }
            if (!fetchFromCloud(request, asked))
                return;
            rt::Ref<NSError> error;
            auto video = videoAssetFor(asked, error);
            if (!video) {
                answerNothing(*request, error);
                return;
            }
            auto info = infoFor(*request);
            DeliveryNote note;
            note.hasResult = true;
            deliver(*request, note, true, [&] { handler(video.get(), info.get()); });
        });
}

} // namespace photos::imagerequests

RT_IMPLEMENT(PHImageRequestOptions) { }
RT_IMPLEMENT(PHVideoRequestOptions) { }
RT_IMPLEMENT(PHImageManager) { }
RT_IMPLEMENT(PHCachingImageManager) { }

rt::Ref<PHImageManager> PHImageManager::defaultManager()
{
    static auto* shared = new rt::Ref<PHImageManager>(rt::make<PHImageManager>());
    return *shared;
}

PHImageRequestID PHImageManager::requestImageForAsset(const PHAsset* asset, CGSize targetSize,
    PHImageContentMode contentMode, const PHImageRequestOptions* options, ImageHandler resultHandler)
{
    using namespace photos::imagerequests;
    auto record = assetRecordOf(asset);
    if (!record)
        return PHInvalidImageRequestID;
    Asked asked;
    asked.record = std::move(*record);
    asked.wholeLibrary = t_wholeLibrary;
    ImageRequestRecord entry = entryFor(ImageRequestKind::Image, asked.record);
    entry.targetSize = targetSize;
    entry.contentMode = contentMode;
    fillImageOptions(entry, asked, options);
    long deliveryMode = entry.deliveryMode;
    bool degradedFirst
        = asked.record.degraded && deliveryMode != PHImageRequestOptionsDeliveryModeHighQualityFormat;
    bool degradedOnly = degradedFirst && deliveryMode == PHImageRequestOptionsDeliveryModeFastFormat;
    auto answerEmpty = [resultHandler](NSDictionary* info) { resultHandler(nullptr, info); };
    // The pictures to decode ahead, made once the request exists (they follow it weakly) and
    // handed to the decodes as its start is queued. A picture in the cloud is decoded only after
    // its download, and a video's poster or a picture of no bounded size on the library queue as
    // before.
    struct Ahead final {
        std::shared_ptr<PictureAhead> small;
        std::shared_ptr<PictureAhead> full;
    };
    auto ahead = std::make_shared<Ahead>();
    bool decodeAhead = asked.record.mediaType == PHAssetMediaTypeImage && !asked.record.cloud
        && keptAheadIsBounded(asked.record, targetSize, contentMode);
    auto prepare = [ahead, asked, targetSize, contentMode, degradedFirst, degradedOnly](
                       const std::shared_ptr<Request>& request) {
        // Cancelled while held.
        if (isFinished(*request))
            return;
        if (degradedFirst)
            ahead->small
                = std::make_shared<PictureAhead>(request, asked, targetSize, contentMode, kDegradedShrink);
        if (!degradedOnly)
            ahead->full = std::make_shared<PictureAhead>(request, asked, targetSize, contentMode, 1);
        for (auto& picture : { ahead->small, ahead->full }) {
            if (picture)
                DecodesAhead::shared().add(picture);
        }
    };
    return startRequest(
        std::move(entry), answerEmpty,
        [asked, resultHandler, targetSize, contentMode, degradedFirst, degradedOnly, ahead](
            const std::shared_ptr<Request>& request) {
            // Taken out of the shared holder: each picture lives only as long as the tasks that can
            // take it.
            auto small = std::exchange(ahead->small, nullptr);
            auto full = std::exchange(ahead->full, nullptr);
            if (auto refused = refusalFor(asked.record, fileOf(asked), asked.wholeLibrary)) {
                answerNothing(*request, refused);
                return;
            }
            if (!fetchFromCloud(request, asked))
                return;
            auto answer = [request, resultHandler](const Picture& picture, bool degraded, bool last) {
                if (!picture.image) {
                    answerNothing(*request, picture.error);
                    return false;
                }
                auto info = infoFor(*request);
                info->setObject(NSNumber::numberWithBool(degraded), PHImageResultIsDegradedKey);
                DeliveryNote note;
                note.degraded = degraded;
                note.hasResult = true;
                return deliver(*request, note, last, [&] { resultHandler(picture.image.get(), info.get()); });
            };
            dsp::Task finalPicture = [request, asked, targetSize, contentMode, answer, full] {
                if (!isFinished(*request))
                    answer(takePicture(full, asked, targetSize, contentMode, 1), false, true);
            };
            if (degradedFirst) {
                Picture picture = takePicture(small, asked, targetSize, contentMode, kDegradedShrink);
                if (!answer(picture, true, degradedOnly) || degradedOnly)
                    return;
                if (holdFinalPicture(finalPicture))
                    return;
            }
            finalPicture();
        },
        decodeAhead ? std::function<void(const std::shared_ptr<Request>&)>(prepare) : nullptr);
}

PHImageRequestID PHImageManager::requestImageDataForAsset(
    const PHAsset* asset, const PHImageRequestOptions* options, DataHandler resultHandler)
{
    using namespace photos::imagerequests;
    return requestData(asset, options, ImageRequestKind::Data,
        [resultHandler](NSData* data, NSString* uti, int orientation, NSDictionary* info) {
            resultHandler(data, uti, cg::orientationFromEXIF(orientation), info);
        });
}

PHImageRequestID PHImageManager::requestImageDataAndOrientationForAsset(
    const PHAsset* asset, const PHImageRequestOptions* options, DataAndOrientationHandler resultHandler)
{
    using namespace photos::imagerequests;
    return requestData(asset, options, ImageRequestKind::DataAndOrientation, std::move(resultHandler));
}

PHImageRequestID PHImageManager::requestAVAssetForVideo(
    const PHAsset* asset, const PHVideoRequestOptions* options, AVAssetHandler resultHandler)
{
    using namespace photos::imagerequests;
    return requestVideo(asset, options, ImageRequestKind::AVAsset,
        [resultHandler](AVAsset* video, NSDictionary* info) { resultHandler(video, nullptr, info); });
}

PHImageRequestID PHImageManager::requestPlayerItemForVideo(
    const PHAsset* asset, const PHVideoRequestOptions* options, PlayerItemHandler resultHandler)
{
    using namespace photos::imagerequests;
    return requestVideo(
        asset, options, ImageRequestKind::PlayerItem, [resultHandler](AVAsset* video, NSDictionary* info) {
            rt::Ref<AVPlayerItem> item
                = video ? AVPlayerItem::playerItemWithAsset(rt::Ref<AVAsset>(video)) : nullptr;
            resultHandler(item.get(), info);
        });
}

void PHImageManager::cancelImageRequest(PHImageRequestID requestID)
{
    using namespace photos::imagerequests;
    std::shared_ptr<Request> request;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        auto found = r.live.find(requestID);
        if (found == r.live.end())
            return;
        request = found->second;
    }
    cancelRequest(request);
}

rt::Ref<PHCachingImageManager> PHCachingImageManager::defaultCachingManager()
{
    static auto* shared = new rt::Ref<PHCachingImageManager>(rt::make<PHCachingImageManager>());
    return *shared;
}

void PHCachingImageManager::startCachingImagesForAssets(
    const NSArray*, CGSize, PHImageContentMode, const PHImageRequestOptions*)
{
}

void PHCachingImageManager::stopCachingImagesForAssets(
    const NSArray*, CGSize, PHImageContentMode, const PHImageRequestOptions*)
{
}

void PHCachingImageManager::stopCachingImagesForAllAssets() { }

namespace photos {

CGSize requestedPixelSize(CGSize stored, int exifOrientation, CGSize target, PHImageContentMode mode)
{
    auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    if (!usable(stored.width) || !usable(stored.height) || !usable(target.width) || !usable(target.height))
        return stored;
    bool turned = exifOrientation >= 5 && exifOrientation <= 8;
    CGSize shown = turned ? CGSize { stored.height, stored.width } : stored;
    double byWidth = target.width / shown.width;
    double byHeight = target.height / shown.height;
    double scale
        = mode == PHImageContentModeAspectFill ? std::max(byWidth, byHeight) : std::min(byWidth, byHeight);
    if (scale >= 1)
        return stored;
    // The longer side is what the decoder is asked for (its largest dimension); fill rounds it up so
    // that the picture still covers the target, fit rounds it down so that it still fits, and the
    // small allowance keeps an exact product from being pushed past a whole pixel. The shorter side
    // follows from the aspect ratio to the nearest pixel, as the decoder's resampling makes it.
    bool wide = shown.width >= shown.height;
    double longLength = wide ? shown.width : shown.height;
    double shortLength = wide ? shown.height : shown.width;
    double scaled = longLength * scale;
    double longSide
        = mode == PHImageContentModeAspectFill ? std::ceil(scaled - 1e-6) : std::floor(scaled + 1e-6);
    longSide = std::clamp(longSide, 1.0, longLength);
    double shortSide = std::clamp(std::round(shortLength * longSide / longLength), 1.0, shortLength);
    CGSize result = wide ? CGSize { longSide, shortSide } : CGSize { shortSide, longSide };
    return turned ? CGSize { result.height, result.width } : result;
}

void setCancelAnswer(CancelAnswer answer)
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.cancelAnswer = answer;
}

CancelAnswer cancelAnswer()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.cancelAnswer;
}

std::string_view imageRequestKindName(ImageRequestKind kind)
{
    switch (kind) {
    case ImageRequestKind::Image:
        return "image";
    case ImageRequestKind::Data:
        return "data";
    case ImageRequestKind::DataAndOrientation:
        return "dataAndOrientation";
    case ImageRequestKind::AVAsset:
        return "avAsset";
    case ImageRequestKind::PlayerItem:
        return "playerItem";
    }
    return "image";
}

std::vector<ImageRequestRecord> imageRequestLog()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return { r.log.begin(), r.log.end() };
}

bool waitForImageRequests(double timeoutSeconds)
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    return r.settled.wait_for(
        guard, std::chrono::duration<double>(timeoutSeconds), [&] { return r.live.empty(); });
}

bool waitForDecodesAhead(double timeoutSeconds)
{
    return photos::imagerequests::DecodesAhead::shared().waitUntilNoneHeld(timeoutSeconds);
}

void holdImageRequests()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.held = true;
}

void holdFinalImages()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.finalPicturesHeld = true;
}

void holdCloudDownloads()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.cloudHeld = true;
    r.cloudStepsLetThrough = 0;
}

void stepCloudDownloads()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ++r.cloudStepsLetThrough;
    r.cloudGate.notify_all();
}

void releaseCloudDownloads()
{
    using namespace photos::imagerequests;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.cloudHeld = false;
    r.cloudStepsLetThrough = 0;
    r.cloudGate.notify_all();
}

void releaseImageRequests()
{
    using namespace photos::imagerequests;
    releaseCloudDownloads();
    std::vector<HeldStart> starts;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        r.held = false;
        r.finalPicturesHeld = false;
        starts.swap(r.heldStarts);
    }
    for (auto& start : starts) {
        if (start.prepare)
            start.prepare();
        libraryQueue().async(std::move(start.start));
    }
}

void resetImageRequestsForTests()
{
    using namespace photos::imagerequests;
    releaseImageRequests();
    waitForImageRequests(30);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.log.clear();
    r.nextID = 1;
    r.cancelAnswer = CancelAnswer::CancelledDelivery;
}

} // namespace photos

PHImageRequestID photos::requestImageSeeingWholeLibrary(const PHAsset* asset, CGSize targetSize,
    PHImageContentMode contentMode, const PHImageRequestOptions* options,
    PHImageManager::ImageHandler resultHandler)
{
    struct Scope final {
        Scope() { photos::imagerequests::t_wholeLibrary = true; }
        ~Scope() { photos::imagerequests::t_wholeLibrary = false; }
    } scope;
    return PHImageManager::defaultManager()->requestImageForAsset(
        asset, targetSize, contentMode, options, std::move(resultHandler));
}
