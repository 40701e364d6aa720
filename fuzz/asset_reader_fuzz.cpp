// Arbitrary bytes as a media file, read through an asset and a reader with an output for each of
// its video tracks ('420v' and 'BGRA' in turn) and audio tracks (16-bit stereo at 44.1 kHz, and the
// source's own layout), a sample from each in turn. Every input must end: the asset fails to load,
// the reader fails to start, or every output reaches its end, with the reader completed or failed
// in AVFoundationErrorDomain. Samples must be what their outputs promise.
#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/base/NSNumber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& assetReaderFuzzFile()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "asset-reader-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/input";
    }();
    return path;
}

// Far more samples than an input of a fuzzer's size can hold; reaching it means samples are made
// of nothing.
constexpr size_t kSampleLimit = 20000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = assetReaderFuzzFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    rt::Ref<NSError> error;
    auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    if (!reader) {
        if (!error || error->domain()->utf8() != AVFoundationErrorDomain)
            std::abort();
        return 0;
    }
    size_t videoTracks = 0, audioTracks = 0;
    auto tracks = asset->tracks();
    for (auto& item : *tracks) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        rt::Ref<NSDictionary> settings;
        if (track->mediaTypeText() == AVMediaTypeVideo) {
            OSType format = videoTracks++ % 2 ? kCVPixelFormatType_32BGRA
                                              : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
            settings = NSDictionary::dictionary(
                { { nsstr(kCVPixelBufferPixelFormatTypeKey), NSNumber::numberWithUnsignedInt(format) } });
        } else if (track->mediaTypeText() == AVMediaTypeAudio) {
            if (audioTracks++ % 2 == 0)
                settings
                    = NSDictionary::dictionary({ { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
                        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) } });
        } else {
            continue;
        }
        auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, settings);
        if (!output)
            std::abort();
        reader->addOutput(output);
    }
    if (!reader->startReading()) {
        if (reader->status() != AVAssetReaderStatus::Failed || !reader->error()
            || reader->error()->domain()->utf8() != AVFoundationErrorDomain)
            std::abort();
        return 0;
    }
    auto outputs = reader->outputs();
    size_t taken = 0;
    for (bool any = true; any;) {
        any = false;
        for (auto& item : *outputs) {
            auto output = rt::dynamicCast<AVAssetReaderOutput>(item);
            auto sample = output->copyNextSampleBuffer();
            if (!sample)
                continue;
            any = true;
            if (++taken > kSampleLimit)
                std::abort();
            bool video = output->mediaTypeText() == AVMediaTypeVideo;
            CVPixelBuffer* pixels = CMSampleBufferGetImageBuffer(sample.get());
            if (video != (pixels != nullptr) || video == sample->isAudio()
                || !CMTIME_IS_NUMERIC(CMSampleBufferGetPresentationTimeStamp(sample.get())))
                std::abort();
            if (!video && (sample->numSamples() <= 0 || sample->audioFormat().channels <= 0))
                std::abort();
        }
    }
    auto status = reader->status();
    if (status == AVAssetReaderStatus::Failed) {
        if (!reader->error() || reader->error()->domain()->utf8() != AVFoundationErrorDomain)
            std::abort();
    } else if (status != AVAssetReaderStatus::Completed) {
        std::abort();
    }
    return 0;
}
