// The manager's video export: a picked library video loaded, a slow-motion one rendered first, then
// copied or compressed into a file below the options' save path (see JZQPImageManager.h).
#include "picker/JZQPImageManager.h"

#include "platform/avfoundation/AVAssetExportSession.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZVideoInfoModel.h"
#include "platform/kivbase/PTPathUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace {

std::mutex& jzqpExportRandomLock()
{
    static std::mutex lock;
    return lock;
}

std::function<uint32_t()>& jzqpExportRandomOverride()
{
    static std::function<uint32_t()> random;
    return random;
}

uint32_t jzqpExportRandom()
{
    std::lock_guard guard(jzqpExportRandomLock());
    if (auto& random = jzqpExportRandomOverride())
        return random();
    static std::mt19937 generator { std::random_device {}() };
    return static_cast<uint32_t>(generator());
}

rt::Ref<NSString> jzqpExportFailedText()
{
    return JZLocalizable::devLocalizedStringForKey(nsstr("Video export failed"));
}

// Not localised: the compressor's own message, spelt as it always was.
constexpr std::string_view kJZQPCompressFailedText = "Video compressd failed";

// Both blocks share one flag: the first call answers and runs `after`, every later one does
// nothing, so no road can answer twice. The blocks given may be empty; the returned ones never are.
// A road that lets both blocks go without calling either (a library request ended without its
// answer) still answers: the failure with `droppedMessage` and `droppedError`, and `after` runs,
// so the exports waiting behind it start. That answer is posted rather than given inside the
// release, which may happen under whatever lock the road held.
std::pair<JZQPImageManager::VideoSuccess, JZQPImageManager::VideoFailure> jzqpAnswerOnce(
    JZQPImageManager::VideoSuccess success, JZQPImageManager::VideoFailure failure,
    rt::Ref<NSString> droppedMessage, rt::Ref<NSError> droppedError, std::function<void()> after = nullptr)
{
    struct Once final {
        Once() = default;
        Once(const Once&) = delete;
        Once& operator=(const Once&) = delete;
        ~Once()
        {
            if (answered.exchange(true))
                return;
            dsp::Queue::global().async(
                [answer = std::move(failure), then = std::move(after), message = std::move(droppedMessage),
                    error = std::move(droppedError)] {
                    if (answer)
                        answer(message.get(), error.get());
                    if (then)
                        then();
                });
        }

        std::atomic<bool> answered { false };
        JZQPImageManager::VideoSuccess success;
        JZQPImageManager::VideoFailure failure;
        std::function<void()> after;
        rt::Ref<NSString> droppedMessage;
        rt::Ref<NSError> droppedError;
    };
    auto once = std::make_shared<Once>();
    once->success = std::move(success);
    once->failure = std::move(failure);
    once->after = std::move(after);
    once->droppedMessage = std::move(droppedMessage);
    once->droppedError = std::move(droppedError);
    auto finish = [](const std::shared_ptr<Once>& state) {
        // The blocks may hold what the caller holds; they are let go once answered.
        state->success = nullptr;
        state->failure = nullptr;
        if (auto after = std::exchange(state->after, nullptr))
            after();
    };
    return {
        [once, finish](NSString* path) {
            if (once->answered.exchange(true))
                return;
            if (once->success)
                once->success(path);
            finish(once);
        },
        [once, finish](NSString* message, NSError* error) {
            if (once->answered.exchange(true))
                return;
            if (once->failure)
                once->failure(message, error);
            finish(once);
        },
    };
}

} // namespace

rt::Ref<NSError> JZQPImageManager::videoFormatError()
{
    return NSError::error(
        "gallery", -100, NSDictionary::dictionary({ { nsstr("reason"), nsstr("unknown format") } }));
}

void JZQPImageManager::setVideoRandomForTesting(std::function<uint32_t()> random)
{
    std::lock_guard guard(jzqpExportRandomLock());
    jzqpExportRandomOverride() = std::move(random);
}

rt::Ref<NSString> JZQPImageManager::videoOutputFileName(const NSString* filename, bool compress)
{
    std::string_view suffix = compress ? "_compressMedium.mp4" : "_origin.mp4";
    std::string name = filename ? filename->utf8() : std::string();
    if (size_t dot = name.find('.'); dot != std::string::npos)
        return nsstr(name.substr(0, dot) + std::string(suffix));
    auto since1970 = dsp::Clock::wallNow().time_since_epoch();
    long milliseconds
        = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(since1970).count());
    char text[64];
    std::snprintf(text, sizeof text, "%ld%d", milliseconds, static_cast<int>(jzqpExportRandom() % 100));
    return nsstr(std::string(text) + std::string(suffix));
}

rt::Ref<QNDCoreAppContext> JZQPImageManager::exportAppContext() const
{
    std::lock_guard guard(m_lock);
    return m_exportAppContext.lock();
}

void JZQPImageManager::setExportAppContext(const rt::Ref<QNDCoreAppContext>& app)
{
    std::lock_guard guard(m_lock);
    m_exportAppContext = app;
}

// ---- The queue of exports.

void JZQPImageManager::enqueueVideoExport(std::function<void()> start)
{
    {
        std::lock_guard guard(m_exportLock);
        if (m_exportRunning) {
            m_waitingExports.push_back(std::move(start));
            return;
        }
        m_exportRunning = true;
    }
    start();
}

void JZQPImageManager::finishVideoExport()
{
    std::function<void()> next;
    {
        std::lock_guard guard(m_exportLock);
        if (m_waitingExports.empty()) {
            m_exportRunning = false;
            return;
        }
        next = std::move(m_waitingExports.front());
        m_waitingExports.pop_front();
    }
    // Not from inside the answer: a long queue of exports that answer at once would otherwise
    // nest one start inside the other.
    dsp::Queue::global().async(std::move(next));
}

// ---- Loading.

void JZQPImageManager::getVideoOutputPathWithAsset(
    const rt::Object* asset, VideoSuccess success, VideoFailure failure)
{
    getVideoOutputPathWithAsset(asset, AVAssetExportPreset960x540, std::move(success), std::move(failure));
}

void JZQPImageManager::getVideoOutputPathWithAsset(
    const rt::Object* asset, std::string_view, VideoSuccess success, VideoFailure failure)
{
    rt::Ref<JZQPImageManager> self(this);
    // Named copies rather than a structured binding, which a lambda may not capture before C++20's
    // later compilers.
    auto answers = jzqpAnswerOnce(std::move(success), std::move(failure), jzqpExportFailedText(),
        videoFormatError(), [self] { self->finishVideoExport(); });
    auto answerSuccess = std::move(answers.first);
    auto answerFailure = std::move(answers.second);
    rt::Ref<PHAsset> video(dynamic_cast<PHAsset*>(const_cast<rt::Object*>(asset)));
    enqueueVideoExport([self, video, answerSuccess, answerFailure] {
        // Anything that is no library asset has no video to load, and its caller still waits. The
        // answer is posted: the caller may hold a lock its failure block takes.
        if (!video) {
            dsp::Queue::global().async(
                [answerFailure] { answerFailure(jzqpExportFailedText().get(), videoFormatError().get()); });
            return;
        }
        auto options = rt::make<PHVideoRequestOptions>();
        options->version = PHVideoRequestOptionsVersionCurrent;
        options->deliveryMode = PHVideoRequestOptionsDeliveryModeHighQualityFormat;
        options->progressHandler = [](double, NSError*, bool*, NSDictionary*) {};
        options->networkAccessAllowed = true;
        auto requested = PHImageManager::defaultManager()->requestAVAssetForVideo(video.get(), options.get(),
            [self, video, answerSuccess, answerFailure](AVAsset* playable, AVAudioMix*, NSDictionary*) {
                self->setFilename(rt::dynamicCast<NSString>(valueForKey(video.get(), "filename")));
                if (auto composition = rt::dynamicCast<AVComposition>(rt::Ref<AVAsset>(playable))) {
                    self->convertAVCompositionToAvasset(
                        composition, [self, answerSuccess, answerFailure](AVURLAsset* rendered) {
                            if (!rendered) {
                                answerFailure(jzqpExportFailedText().get(), videoFormatError().get());
                                return;
                            }
                            // The rendering answers on main; the copy or compression is no
                            // work for the main thread.
                            rt::Ref<AVURLAsset> movie(rendered);
                            dsp::Queue::global().async([self, movie, answerSuccess, answerFailure] {
                                self->jzExportAssetVideo(movie, answerSuccess, answerFailure);
                            });
                        });
                    return;
                }
                if (auto movie = rt::dynamicCast<AVURLAsset>(rt::Ref<AVAsset>(playable))) {
                    self->jzExportAssetVideo(movie, answerSuccess, answerFailure);
                    return;
                }
                answerFailure(jzqpExportFailedText().get(), videoFormatError().get());
            });
        // An asset the library no longer holds is not asked for at all.
        if (requested == PHInvalidImageRequestID) {
            dsp::Queue::global().async(
                [answerFailure] { answerFailure(jzqpExportFailedText().get(), videoFormatError().get()); });
        }
    });
}

// ---- Slow-motion rendering.

void JZQPImageManager::convertAVCompositionToAvasset(
    rt::Ref<AVComposition> composition, std::function<void(AVURLAsset*)> completion)
{
    auto session
        = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetHighestQuality);
    if (!session) {
        dsp::Queue::main().async([completion] {
            if (completion)
                completion(nullptr);
        });
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%ldvideo.mp4", static_cast<long>(jzqpExportRandom()));
    auto output = NSURL::fileURLWithPath(NSTemporaryDirectory()->utf8() + name);
    session->setOutputURL(output);
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setShouldOptimizeForNetworkUse(true);
    session->exportAsynchronouslyWithCompletionHandler([session, output, completion] {
        bool completed = session->status() == AVAssetExportSessionStatus::Completed;
        dsp::Queue::main().async([completed, output, completion] {
            auto movie = completed ? AVURLAsset::URLAssetWithURL(output) : nullptr;
            if (completion)
                completion(movie.get());
        });
    });
}

// ---- Writing.

void JZQPImageManager::jzExportAssetVideo(
    rt::Ref<AVURLAsset> asset, VideoSuccess success, VideoFailure failure)
{
    auto options = option();
    bool compress = options && options->videoCompress();
    // A compressor that lets its completion go unanswered is a failed compression.
    auto answers = compress && asset
        ? jzqpAnswerOnce(std::move(success), std::move(failure), nsstr(kJZQPCompressFailedText), nullptr)
        : jzqpAnswerOnce(std::move(success), std::move(failure), jzqpExportFailedText(), nullptr);
    auto answerSuccess = std::move(answers.first);
    auto answerFailure = std::move(answers.second);
    auto name = videoOutputFileName(filename().get(), compress);
    std::string savePath = options && options->savePath() ? options->savePath()->utf8() : std::string();
    // Any name is cut to one safe component; a save path outside where the page may write gives
    // none. Both read the page's application (none: the running one).
    auto app = exportAppContext();
    auto path = PTPathUtil::absolutePathSuggestedFilename(
        savePath, name->utf8(), {}, {}, PTSameName::MakeUnique, app.get());
    if (path && !PTPathUtil::allowsWritePath(*path, app.get()))
        path.reset();
    rt::Ref<NSURL> source = asset ? asset->URL() : nullptr;

    if (compress && asset) {
        if (!path) {
            answerFailure(nsstr(kJZQPCompressFailedText).get(), nullptr);
            return;
        }
        JZVideoInfoModel::compressVideoWithVideoUrl(source, nsstr(*path), nullptr, nullptr, nullptr, nullptr,
            [answerSuccess, answerFailure](rt::Ref<NSDictionary> result) {
                if (!result || !result->objectForKey("tempFilePath")) {
                    answerFailure(nsstr(kJZQPCompressFailedText).get(), nullptr);
                    return;
                }
                auto written = rt::dynamicCast<NSString>(result->objectForKey("tempFilePath"));
                answerSuccess(written ? written.get() : nsstr("").get());
            });
        return;
    }

    rt::Ref<NSError> error;
    if (path && source && source->isFileURL()) {
        auto destination = NSURL::fileURLWithPath(*path);
        if (NSFileManager::defaultManager()->copyItemAtPath(source->path(), destination->path(), &error)
            && !error) {
            answerSuccess(nsstr(destination->absoluteString()).get());
            return;
        }
    }
    answerFailure(jzqpExportFailedText().get(), error.get());
}
