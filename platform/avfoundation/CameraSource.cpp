#include "platform/avfoundation/CameraSource.h"

#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace av {

namespace {

// Frame times are counted on this scale, fine enough for any common rate.
constexpr int32_t kFrameTimescale = 600000;
constexpr double kImageFrameRate = 30;

struct Subscriber final {
    CameraSource::FrameHandler handler;
    // Held while the handler runs, so that unsubscribing waits for a running call; recursive, so
    // that a handler may unsubscribe itself (or let go of what unsubscribes it).
    std::recursive_mutex calling;
    bool active { true };
};

rt::Ref<CVPixelBuffer> orientPixelBuffer(const CVPixelBuffer& buffer, int orientation)
{
    size_t w = buffer.width(), h = buffer.height();
    bool swaps = orientation >= 5 && orientation <= 8;
    auto out = CVPixelBuffer::create(swaps ? h : w, swaps ? w : h, kCVPixelFormatType_32BGRA);
    if (!out)
        return nullptr;
    cg::orientPixels(buffer.baseAddress(), buffer.bytesPerRow(), w, h, orientation, out->baseAddress(),
        out->bytesPerRow());
    return out;
}

constexpr int kOrientationForTurns[4] = { 1, 6, 3, 8 };

// Clockwise quarter turns a track's preferred transform shows its pictures with.
int quarterTurnsOf(CGAffineTransform t)
{
    double angle = std::atan2(t.b, t.a);
    int turns = static_cast<int>(std::lround(angle / (M_PI / 2)));
    return ((turns % 4) + 4) % 4;
}

// Why `path` cannot be read as a file at all, or "" when it can.
std::string unreadableReason(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "a folder, not a file";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (!std::ifstream(path, std::ios::binary))
        return std::strerror(errno ? errno : EACCES);
    return "";
}

// Whether the first bytes are those of a video container (an ISO media file, Matroska, AVI):
// such a file whose pictures cannot be found is damaged or cut short, not something else.
bool looksLikeVideoContainer(const std::vector<uint8_t>& head)
{
    auto at = [&](size_t offset, std::string_view tag) {
        return head.size() >= offset + tag.size()
            && std::memcmp(head.data() + offset, tag.data(), tag.size()) == 0;
    };
    for (std::string_view box : { "ftyp", "moov", "mdat", "wide", "free" })
        if (at(4, box))
            return true;
    return at(0, "\x1a\x45\xdf\xa3") || (at(0, "RIFF") && at(8, "AVI "));
}

std::vector<uint8_t> headOf(const std::string& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

rt::Ref<NSDictionary> bgraSettings()
{
    return NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
        NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) } });
}

} // namespace

struct CameraState final : std::enable_shared_from_this<CameraState> {
    CameraPosition position { CameraPosition::Back };
    std::string path;
    bool video { false };
    size_t width { 0 };
    size_t height { 0 };
    double rate { kImageFrameRate };
    // Video: the track's turn as an EXIF orientation.
    int orientation { 1 };
    // The first picture, turned; an image shows only it.
    rt::Ref<CVPixelBuffer> first;
    rt::Ref<AVURLAsset> asset;
    // A recording cut short: no asset takes it (its index names pictures past the cut), so its
    // pictures are read straight from the file, turned upright, up to the cut.
    std::unique_ptr<VideoFrameSource> cutShort;

    dsp::Queue queue { dsp::Queue::serial("camera") };

    std::mutex lock;
    std::map<uint64_t, std::shared_ptr<Subscriber>> subscribers;
    uint64_t nextToken { 1 };
    // Counts the starts of frame making; a timer or loop of an older start ends.
    uint64_t generation { 0 };
    std::unique_ptr<dsp::TimerSource> timer;
    rt::Ref<CMSampleBuffer> current;

    // Held while a frame is made: the reader is used one frame at a time.
    std::mutex making;
    rt::Ref<AVAssetReader> reader;
    rt::Ref<AVAssetReaderOutput> output;
    std::atomic<uint64_t> made { 0 };
    std::atomic<uint64_t> restarts { 0 };

    rt::Ref<CVPixelBuffer> nextPicture();
    // The first picture in a buffer of its own: a delegate may write into the frame it is handed,
    // and that must not show in the frames after it.
    rt::Ref<CVPixelBuffer> firstCopy() const;
    bool openReader();
    rt::Ref<CMSampleBuffer> makeFrame(rt::Ref<CVPixelBuffer> picture);
    void deliver(const rt::Ref<CMSampleBuffer>& frame);
    bool hasSubscribers();
    void startMaking();
    void stopMaking();
};

namespace {

std::mutex g_camerasLock;
std::map<CameraPosition, std::shared_ptr<CameraState>> g_cameras;
std::atomic<CameraPacing> g_pacing { CameraPacing::Clock };

// A video container no asset takes may be a recording cut short: true when its pictures read up
// to the cut, the state then showing them.
bool loadCutShort(CameraState& state)
{
    VideoDecodeOptions options;
    options.pixelFormat = kCVPixelFormatType_32BGRA;
    options.applyPreferredTransform = true;
    options.cutShort = avprobe::CutShort::PlayToCut;
    rt::Ref<NSError> error;
    auto source
        = VideoFrameSource::createForFile(NSURL::fileURLWithPath(state.path).get(), 0, options, &error);
    if (!source)
        return false;
    auto frame = source->nextFrame(&error);
    if (!frame || !frame->pixels)
        return false;
    state.asset = nullptr;
    state.video = true;
    // Its rate is that of its first picture's length (the index's nominal rate went with the asset).
    double seconds = CMTimeGetSeconds(frame->duration);
    double rate = seconds > 0 ? 1 / seconds : 0;
    state.rate
        = std::isfinite(rate) && rate >= 1 && rate <= 240 ? std::round(rate * 1000) / 1000 : kImageFrameRate;
    state.first = frame->pixels;
    state.width = frame->pixels->width();
    state.height = frame->pixels->height();
    // Reading starts over from the first picture when frames are asked for.
    source->seek(kCMTimeZero);
    state.cutShort = std::move(source);
    return true;
}

// Reads what the camera would show; the reason it cannot as an error.
ErrorOr<std::shared_ptr<CameraState>> loadCamera(const std::string& path)
{
    if (path.empty())
        return Error { "no file given" };
    if (auto reason = unreadableReason(path); !reason.empty())
        return Error { "cannot read " + path + ": " + reason };
    auto state = std::make_shared<CameraState>();
    state->path = path;
    auto head = headOf(path, 64);
    if (cg::sniffImageFormat(head) != cg::ImageFormat::Unknown) {
        auto data = NSData::dataWithContentsOfFile(path);
        if (!data)
            return Error { "cannot read " + path };
        auto decoded = cg::decodeImage(data->bytes());
        if (!decoded)
            return Error { path + " is an image that cannot be read: " + decoded.error().message };
        auto upright = cg::orientedBitmap(decoded->bitmap, decoded->exifOrientation);
        state->first = upright ? pixelBufferOfImage(*upright) : nullptr;
        if (!state->first)
            return Error { path + " is an image that cannot be read" };
        state->width = state->first->width();
        state->height = state->first->height();
        return state;
    }
    state->asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto tracks = state->asset->tracksWithMediaType(AVMediaTypeVideo);
    if (!tracks || tracks->count() == 0) {
        auto any = state->asset->tracks();
        bool noTracks = !any || any->count() == 0;
        if (noTracks && looksLikeVideoContainer(head)) {
            if (loadCutShort(*state))
                return state;
            return Error { path + " is a video that cannot be decoded (damaged or cut short)" };
        }
        return Error { path + " is neither a video nor an image this system reads" };
    }
    auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0));
    state->video = true;
    state->orientation = kOrientationForTurns[quarterTurnsOf(track->preferredTransform())];
    double rate = track->nominalFrameRate();
    state->rate = std::isfinite(rate) && rate >= 1 && rate <= 240 ? rate : kImageFrameRate;
    auto picture = state->nextPicture();
    if (!picture)
        return Error { path + ": the video's first picture cannot be read" };
    state->first = picture;
    state->width = picture->width();
    state->height = picture->height();
    // Reading starts over from the first picture when frames are asked for.
    state->reader = nullptr;
    state->output = nullptr;
    return state;
}

} // namespace

rt::Ref<CVPixelBuffer> CameraState::firstCopy() const
{
    if (!first)
        return nullptr;
    auto copy = CVPixelBuffer::create(first->width(), first->height(), first->pixelFormatType());
    if (!copy)
        return nullptr;
    for (size_t y = 0; y < first->height(); ++y)
        std::memcpy(copy->baseAddress() + y * copy->bytesPerRow(),
            first->baseAddress() + y * first->bytesPerRow(), first->width() * 4);
    return copy;
}

bool CameraState::openReader()
{
    reader = nullptr;
    output = nullptr;
    auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    if (!tracks || tracks->count() == 0)
        return false;
    auto track = rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0));
    auto newReader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
    auto newOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, bgraSettings());
    if (!newReader || !newOutput)
        return false;
    newOutput->setAlwaysCopiesSampleData(false);
    newReader->addOutput(newOutput);
    if (!newReader->startReading())
        return false;
    reader = newReader;
    output = newOutput;
    return true;
}

// The next picture of the file: a video read on, started over at its end or at damage. Nothing
// only when not even a fresh start gives a picture.
rt::Ref<CVPixelBuffer> CameraState::nextPicture()
{
    if (cutShort) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            rt::Ref<NSError> error;
            auto frame = cutShort->nextFrame(&error);
            if (frame && frame->pixels) {
                auto shown = frame->pixels;
                if (shown->width() != width || shown->height() != height)
                    shown = scalePixelBuffer(*shown, width, height);
                if (shown)
                    return shown;
            }
            // The cut (or damage before it): start over.
            cutShort->seek(kCMTimeZero);
            restarts++;
        }
        return nullptr;
    }
    if (!video && asset == nullptr)
        return firstCopy();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!output) {
            if (!openReader())
                return nullptr;
        }
        if (auto sample = output->copyNextSampleBuffer()) {
            if (auto pixels = sample->imageBuffer()) {
                auto shown = orientation == 1 ? pixels : orientPixelBuffer(*pixels, orientation);
                // A stream that changes its size midway still gives the camera's one size.
                if (shown && first && (shown->width() != width || shown->height() != height))
                    shown = scalePixelBuffer(*shown, width, height);
                if (shown)
                    return shown;
            }
        }
        // The end, or damage: start over.
        reader->cancelReading();
        reader = nullptr;
        output = nullptr;
        if (first)
            restarts++;
    }
    return nullptr;
}

rt::Ref<CMSampleBuffer> CameraState::makeFrame(rt::Ref<CVPixelBuffer> picture)
{
    uint64_t index = made.fetch_add(1);
    auto time = CMTimeMake(
        static_cast<int64_t>(std::llround(double(index) * kFrameTimescale / rate)), kFrameTimescale);
    auto duration = CMTimeMake(static_cast<int64_t>(std::llround(kFrameTimescale / rate)), kFrameTimescale);
    auto frame = CMSampleBuffer::makeWithImageBuffer(std::move(picture), time, duration);
    std::lock_guard guard(lock);
    current = frame;
    return frame;
}

void CameraState::deliver(const rt::Ref<CMSampleBuffer>& frame)
{
    if (!frame)
        return;
    std::vector<std::shared_ptr<Subscriber>> now;
    {
        std::lock_guard guard(lock);
        for (auto& [token, subscriber] : subscribers)
            now.push_back(subscriber);
    }
    for (auto& subscriber : now) {
        std::lock_guard calling(subscriber->calling);
        if (!subscriber->active)
            continue;
        subscriber->handler(frame);
    }
}

bool CameraState::hasSubscribers()
{
    std::lock_guard guard(lock);
    return !subscribers.empty();
}

// Called with `lock` held.
void CameraState::startMaking()
{
    uint64_t run = ++generation;
    auto pacing = g_pacing.load();
    if (pacing == CameraPacing::Push)
        return;
    // The loop and the timer hold the state weakly: a camera taken away ends them.
    std::weak_ptr<CameraState> weak = weak_from_this();
    auto makeOne = [weak, run] {
        auto state = weak.lock();
        if (!state)
            return false;
        {
            std::lock_guard guard(state->lock);
            if (state->generation != run || state->subscribers.empty())
                return false;
        }
        rt::Ref<CMSampleBuffer> frame;
        {
            std::lock_guard making(state->making);
            auto picture = state->nextPicture();
            frame = state->makeFrame(picture ? picture : state->firstCopy());
        }
        state->deliver(frame);
        return true;
    };
    if (pacing == CameraPacing::Unpaced) {
        // One frame a task, so that other work on the queue (an unsubscribe) is not held up.
        auto loop = std::make_shared<std::function<void()>>();
        *loop = [makeOne, loop, queue = queue] {
            if (makeOne())
                queue.async([loop] { (*loop)(); });
            else
                *loop = nullptr; // breaks the cycle
        };
        queue.async([loop] { (*loop)(); });
        return;
    }
    timer = std::make_unique<dsp::TimerSource>(queue);
    auto interval = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / rate));
    timer->setTimer(interval, interval);
    // The timer folds firings that find one still queued into it, so each firing makes the frames
    // due by now: under the virtual clock every frame of the time advanced comes. On the real
    // clock a camera late by more than a frame drops the stale ones, as a real camera would.
    auto start = dsp::Clock::now();
    auto slots = std::make_shared<uint64_t>(0);
    timer->setEventHandler([makeOne, start, interval, slots] {
        auto due = static_cast<uint64_t>((dsp::Clock::now() - start) / interval);
        if (!dsp::Clock::isVirtual() && due > *slots + 1)
            *slots = due - 1;
        while (*slots < due) {
            ++*slots;
            if (!makeOne())
                return;
        }
    });
    timer->resume();
}

// Called with `lock` held.
void CameraState::stopMaking()
{
    ++generation;
    if (timer) {
        timer->cancel();
        timer = nullptr;
    }
}

ErrorOr<void> CameraSource::validate(const std::string& path)
{
    auto state = loadCamera(path);
    if (!state)
        return state.error();
    return {};
}

ErrorOr<void> CameraSource::configure(CameraPosition position, const std::string& path)
{
    std::shared_ptr<CameraState> replaced;
    if (path.empty()) {
        std::lock_guard guard(g_camerasLock);
        auto found = g_cameras.find(position);
        if (found != g_cameras.end()) {
            replaced = found->second;
            g_cameras.erase(found);
        }
    } else {
        auto state = loadCamera(path);
        if (!state)
            return state.error();
        (*state)->position = position;
        std::lock_guard guard(g_camerasLock);
        auto& slot = g_cameras[position];
        replaced = slot;
        slot = *state;
    }
    if (replaced) {
        std::lock_guard guard(replaced->lock);
        replaced->stopMaking();
        replaced->subscribers.clear();
    }
    return {};
}

std::shared_ptr<CameraSource> CameraSource::camera(CameraPosition position)
{
    std::lock_guard guard(g_camerasLock);
    auto found = g_cameras.find(position);
    if (found == g_cameras.end())
        return nullptr;
    return std::shared_ptr<CameraSource>(new CameraSource(found->second));
}

void CameraSource::setPacing(CameraPacing pacing)
{
    g_pacing = pacing;
}

CameraPacing CameraSource::pacing()
{
    return g_pacing;
}

bool CameraSource::pacedByVirtualClock()
{
    return g_pacing == CameraPacing::Clock && dsp::Clock::isVirtual();
}

void CameraSource::resetForTests()
{
    (void)configure(CameraPosition::Back, "");
    (void)configure(CameraPosition::Front, "");
    g_pacing = CameraPacing::Clock;
}

CameraSource::CameraSource(std::shared_ptr<CameraState> state)
    : m_state(std::move(state))
{
}

CameraSource::~CameraSource() = default;

CameraPosition CameraSource::position() const
{
    return m_state->position;
}

const std::string& CameraSource::path() const
{
    return m_state->path;
}

bool CameraSource::isVideo() const
{
    return m_state->video;
}

size_t CameraSource::width() const
{
    return m_state->width;
}

size_t CameraSource::height() const
{
    return m_state->height;
}

double CameraSource::frameRate() const
{
    return m_state->rate;
}

uint64_t CameraSource::subscribe(FrameHandler handler)
{
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->handler = std::move(handler);
    std::lock_guard guard(m_state->lock);
    uint64_t token = m_state->nextToken++;
    bool first = m_state->subscribers.empty();
    m_state->subscribers[token] = std::move(subscriber);
    if (first)
        m_state->startMaking();
    return token;
}

void CameraSource::unsubscribe(uint64_t token)
{
    std::shared_ptr<Subscriber> subscriber;
    {
        std::lock_guard guard(m_state->lock);
        auto found = m_state->subscribers.find(token);
        if (found == m_state->subscribers.end())
            return;
        subscriber = found->second;
        m_state->subscribers.erase(found);
        if (m_state->subscribers.empty())
            m_state->stopMaking();
    }
    // A call running on another thread ends first; from inside its own call it only stops the next.
    std::lock_guard calling(subscriber->calling);
    subscriber->active = false;
}

rt::Ref<CMSampleBuffer> CameraSource::currentFrame() const
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->current)
            return m_state->current;
    }
    return CMSampleBuffer::makeWithImageBuffer(m_state->firstCopy(), kCMTimeZero,
        CMTimeMake(static_cast<int64_t>(std::llround(kFrameTimescale / m_state->rate)), kFrameTimescale));
}

rt::Ref<CGImage> CameraSource::currentImage() const
{
    auto frame = currentFrame();
    return frame && frame->imageBuffer() ? imageOfPixelBuffer(*frame->imageBuffer()) : nullptr;
}

bool CameraSource::pushFrame()
{
    if (!m_state->hasSubscribers())
        return false;
    rt::Ref<CMSampleBuffer> frame;
    {
        std::lock_guard making(m_state->making);
        auto picture = m_state->nextPicture();
        frame = m_state->makeFrame(picture ? picture : m_state->firstCopy());
    }
    m_state->deliver(frame);
    return true;
}

bool CameraSource::pushPicture(const rt::Ref<CGImage>& picture)
{
    if (!picture || !m_state->hasSubscribers())
        return false;
    auto pixels = pixelBufferOfImage(*picture);
    if (!pixels)
        return false;
    m_state->deliver(m_state->makeFrame(pixels));
    return true;
}

uint64_t CameraSource::framesMade() const
{
    return m_state->made;
}

uint64_t CameraSource::restarts() const
{
    return m_state->restarts;
}

rt::Ref<CVPixelBuffer> turnPixelBuffer(const CVPixelBuffer& buffer, int quarterTurns)
{
    return orientPixelBuffer(buffer, kOrientationForTurns[((quarterTurns % 4) + 4) % 4]);
}

rt::Ref<CGImage> imageOfPixelBuffer(const CVPixelBuffer& buffer)
{
    if (buffer.pixelFormatType() != kCVPixelFormatType_32BGRA)
        return nullptr;
    size_t w = buffer.width(), h = buffer.height();
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        std::memcpy(pixels.data() + y * w * 4, buffer.baseAddress() + y * buffer.bytesPerRow(), w * 4);
    // Camera pictures are opaque.
    return CGImage::create(w, h, std::move(pixels), ImageOpacity::Opaque);
}

rt::Ref<CVPixelBuffer> pixelBufferOfImage(const CGImage& image)
{
    auto out = CVPixelBuffer::create(image.width(), image.height(), kCVPixelFormatType_32BGRA);
    if (!out)
        return nullptr;
    auto bytes = image.bytes();
    for (size_t y = 0; y < image.height(); ++y)
        std::memcpy(out->baseAddress() + y * out->bytesPerRow(), bytes.data() + y * image.bytesPerRow(),
            image.bytesPerRow());
    return out;
}

rt::Ref<CVPixelBuffer> scalePixelBuffer(const CVPixelBuffer& buffer, size_t width, size_t height)
{
    if (width == buffer.width() && height == buffer.height())
        return rt::Ref<CVPixelBuffer>(const_cast<CVPixelBuffer*>(&buffer));
    auto out = CVPixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    if (!out)
        return nullptr;
    // Each result pixel averages the source pixels under it (or takes the nearest when enlarging).
    size_t sw = buffer.width(), sh = buffer.height();
    for (size_t y = 0; y < height; ++y) {
        size_t y0 = y * sh / height, y1 = std::max(y0 + 1, (y + 1) * sh / height);
        uint8_t* row = out->baseAddress() + y * out->bytesPerRow();
        for (size_t x = 0; x < width; ++x) {
            size_t x0 = x * sw / width, x1 = std::max(x0 + 1, (x + 1) * sw / width);
            uint32_t sum[4] = { 0, 0, 0, 0 };
            for (size_t sy = y0; sy < y1; ++sy) {
                const uint8_t* src = buffer.baseAddress() + sy * buffer.bytesPerRow();
                for (size_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src[sx * 4 + c];
            }
            uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace av
