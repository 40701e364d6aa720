// Arbitrary bytes as a movie file through the editor's reader-writer export session. Every export
// must answer exactly once, and end either completed with a whole movie at the output name or with
// an error and no file there; no file of the export's own may be left beside it.
//
// Input: a settings byte (bits 0-2 the preset, 3 optimised for the network, 4 a range from 0.1 s,
// 5 a delegate that draws every picture, 6 a cancel right after the start), then the file's bytes.
#include "QuietLog.h"

#include "editor/unopened/filters/KWAssetExportSession.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kwexportfuzz {

// Fills every picture it is handed, as the filtered export's drawing would.
class KWExportFuzzPainter : public rt::Object {
    RT_CLASS(KWExportFuzzPainter, rt::Object)
public:
    bool renderFrame(rt::Id, rt::Id, CMTime, rt::Id target)
    {
        if (auto buffer = rt::dynamicCast<CVPixelBuffer>(target))
            std::memset(buffer->baseAddress(), 0x80, buffer->bytesPerRow() * buffer->height());
        return true;
    }
};

} // namespace kwexportfuzz

RT_IMPLEMENT(kwexportfuzz::KWExportFuzzPainter)
{
    cls.method<&kwexportfuzz::KWExportFuzzPainter::renderFrame>(
        "assetExportSession:renderFrame:withPresentationTime:toBuffer:");
}

namespace {

namespace fs = std::filesystem;

// Only an export that never answers reaches this.
constexpr auto kKWExportFuzzHang = std::chrono::seconds(120);

[[noreturn]] void kwExportFuzzFail(const std::string& what)
{
    std::fprintf(
        stderr, "kw_asset_export_fuzz: %s (last log: %s)\n", what.c_str(), quietLogLastLine().c_str());
    std::abort();
}

const std::string& kwExportFuzzFolder()
{
    static std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kw-export-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            kwExportFuzzFail("no temporary folder");
        fs::create_directories(pattern + "/out");
        return pattern;
    }();
    return folder;
}

// Whether the file starts with the MPEG-4 type box and holds an index: what a finished movie has
// and a half-written one lacks.
bool kwExportFuzzWholeMovie(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes { std::istreambuf_iterator<char>(in), {} };
    return bytes.size() > 8 && bytes.compare(4, 4, "ftyp") == 0 && bytes.find("moov") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)quietLogLastLine();
    if (size < 1)
        return 0;
    const uint8_t settings = data[0];
    std::string source = kwExportFuzzFolder() + "/source.mp4";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    std::string outFolder = kwExportFuzzFolder() + "/out";
    std::string output = outFolder + "/movie.mp4";
    std::error_code ignored;
    fs::remove(output, ignored);

    auto session = KWAssetExportSession::exportSessionWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(source)), settings & 7);
    session->setOutputURL(NSURL::fileURLWithPath(output));
    session->setOutputFileType(nsstr(AVFileTypeMPEG4));
    session->setShouldOptimizeForNetworkUse(settings & 8);
    if (settings & 16)
        session->setTimeRange(CMTimeRangeMake(CMTimeMake(1, 10), kCMTimePositiveInfinity));
    auto painter = rt::make<kwexportfuzz::KWExportFuzzPainter>();
    if (settings & 32)
        session->setDelegate(painter);

    int answers = 0;
    long status = -1;
    bool hasError = false;
    session->exportAsynchronouslyWithCompletionHandler([&, raw = session.get()] {
        ++answers;
        status = raw->status();
        hasError = static_cast<bool>(raw->error());
    });
    if (settings & 64)
        session->cancelExport();
    if (!dsp::runUntil(dsp::Clock::now() + kKWExportFuzzHang, [&] { return answers > 0; }))
        kwExportFuzzFail("an export never answered");
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(1));
    dsp::runUntilIdle();

    if (answers != 1)
        kwExportFuzzFail("an export answered " + std::to_string(answers) + " times");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outFolder))
        left.push_back(entry.path().filename().string());
    if (status == 3) {
        if (left.size() != 1 || left.front() != "movie.mp4")
            kwExportFuzzFail("a completed export left " + std::to_string(left.size()) + " files");
        if (!kwExportFuzzWholeMovie(output))
            kwExportFuzzFail("a completed export wrote no whole movie");
    } else {
        if (!hasError && status != 5)
            kwExportFuzzFail("an export ended with status " + std::to_string(status) + " and no error");
        if (!left.empty())
            kwExportFuzzFail("an export that did not complete left " + left.front());
    }
    return 0;
}
