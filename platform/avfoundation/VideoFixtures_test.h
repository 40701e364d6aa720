// Video clips for the media tests, made by the ffmpeg command line into one temporary folder per
// test program, each the first time a test asks for it; and ffprobe's view of what a test wrote.
//
// The clips (names as `videoFixture` takes them):
//   "testsrc.mp4"       testsrc2 at 320 × 240, 30 frames a second, 2 s, with a 440 Hz sine (AAC, 44.1 kHz)
//   "frameindex.mp4"    64 × 48 at 30 frames a second, 4 s, lossless (x264 -qp 0): frame n has Y = 2n
//                       (chroma 128), a key frame every 30 frames, B-frames on
//   "frameindex.mkv", "frameindex.ts"
//                       the frame-index clip's stream copied into Matroska and an MPEG transport stream
//   "marked.mp4"        frame-index clip whose top-left 8 × 8 pixels are white (Y = 255)
//   "marked-90.mp4", "marked-180.mp4", "marked-270.mp4"
//                       its copies with a rotation in the file (-c copy -metadata:s:v:0 rotate=R);
//                       rotate=270 gives the platform's preferred transform (0, 1, −1, 0)
//   "videoonly.mp4"     testsrc2 at 160 × 120, 25 frames a second, 1 s, no audio
//   "audioonly.m4a"     1 s of a 440 Hz sine (AAC)
//   "odd.mp4"           frame-index picture at 33 × 17 (4:4:4, since 4:2:0 needs even sides), 1 s
//   "odd-90.mp4"        its copy with rotate=90
//   "fullrange.mp4"     the frame-index picture stored in the full range (yuvj420p, flagged so):
//                       frame n has Y = (2n − 16) × 255 / 219 of 0–255, 30 frames
//   "odd.mkv"           the same picture coded with FFV1 in Matroska
//   "strip.mkv"         a grey 320 × 16 strip, FFV1 in Matroska, 0.2 s (its width takes two bytes in
//                       the header, for tests that patch it)
#pragma once

#include "platform/base/TemporaryFolder_test.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace avtest {

inline bool haveFFmpegTools()
{
    static const bool have = std::system("ffmpeg -version >/dev/null 2>&1") == 0
        && std::system("ffprobe -version >/dev/null 2>&1") == 0;
    return have;
}

// Runs the ffmpeg command line with `arguments` inside `folder`; true when it succeeded.
inline bool runFFmpegIn(const std::string& folder, const std::string& arguments)
{
    std::string command = "cd '" + folder + "' && ffmpeg -nostdin -v error -y " + arguments + " </dev/null";
    return std::system(command.c_str()) == 0;
}

// The ffmpeg arguments that make each clip (its name last, as the output).
inline std::string videoFixtureRecipe(std::string_view name)
{
    const std::string frameIndex = "-f lavfi -i \"color=s=64x48:r=30:d=4,format=yuv420p,"
                                   "geq=lum='N*2':cb=128:cr=128\" ";
    const std::string x264Lossless = "-c:v libx264 -qp 0 -g 30 -pix_fmt yuv420p ";
    std::string n(name);
    if (n == "testsrc.mp4")
        return "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 "
               "-t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 96k "
            + n;
    if (n == "frameindex.mp4")
        return frameIndex + x264Lossless + n;
    if (n == "frameindex-vga.mp4")
        return "-f lavfi -i \"color=s=640x480:r=30:d=1,format=yuv420p,geq=lum='N*8':cb=128:cr=128\" "
            + x264Lossless + n;
    // One picture a second on a track clock of one tick a second: times between two pictures are
    // also between two ticks.
    if (n == "frameindex-1fps.mp4")
        return "-f lavfi -i \"color=s=64x48:r=1:d=4,format=yuv420p,geq=lum='N*2':cb=128:cr=128\" "
               "-c:v libx264 -qp 0 -g 1 -pix_fmt yuv420p -video_track_timescale 1 "
            + n;
    if (n == "frameindex.mkv" || n == "frameindex.ts")
        return "-i frameindex.mp4 -c copy " + n;
    if (n == "marked.mp4")
        return "-f lavfi -i \"color=s=64x48:r=30:d=4,format=yuv420p,"
               "geq=lum='if(lt(X,8)*lt(Y,8),255,N*2)':cb=128:cr=128\" "
            + x264Lossless + n;
    if (n == "marked-90.mp4" || n == "marked-180.mp4" || n == "marked-270.mp4") {
        std::string degrees = n.substr(7, n.size() - 11);
        return "-i marked.mp4 -c copy -metadata:s:v:0 rotate=" + degrees + " " + n;
    }
    if (n == "odd-90.mp4")
        return "-i odd.mp4 -c copy -metadata:s:v:0 rotate=90 " + n;
    if (n == "fullrange.mp4")
        return "-f lavfi -i \"color=s=64x48:r=30:d=1,format=yuvj420p,geq=lum='N*2':cb=128:cr=128\" "
               "-c:v libx264 -qp 0 -pix_fmt yuvj420p "
            + n;
    if (n == "videoonly.mp4")
        return "-f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p " + n;
    if (n == "audioonly.m4a")
        return "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a aac " + n;
    if (n == "odd.mp4")
        return "-f lavfi -i \"color=s=33x17:r=30:d=1,format=yuv444p,geq=lum='N*2':cb=128:cr=128\" "
               "-c:v libx264 -qp 0 -pix_fmt yuv444p "
            + n;
    if (n == "odd.mkv")
        return "-f lavfi -i \"color=s=33x17:r=30:d=1,format=yuv444p,geq=lum='N*2':cb=128:cr=128\" "
               "-c:v ffv1 "
            + n;
    if (n == "strip.mkv")
        return "-f lavfi -i color=c=gray:s=320x16:r=30:d=0.2 -c:v ffv1 " + n;
    return {};
}

// Clips made on first use by ffmpeg into one temporary folder, each remembered whether it could be
// made or not. `recipe` gives a clip's ffmpeg arguments (empty: no such clip); `source` names the
// clip another is copied from, made first (empty: none).
class MadeClips {
public:
    using Rule = std::string (*)(std::string_view name);
    MadeClips(Rule recipe, Rule source)
        : m_recipe(recipe)
        , m_source(source)
    {
    }

    // The path of a clip; empty when the tools are missing or it could not be made.
    std::string path(std::string_view name)
    {
        std::lock_guard guard(m_lock);
        if (auto found = m_made.find(name); found != m_made.end())
            return found->second;
        std::string made;
        if (haveFFmpegTools()) {
            if (!m_folder)
                m_folder = std::make_unique<TemporaryFolder>();
            std::string source = m_source(name);
            if (!source.empty() && !m_made.contains(source))
                m_made.emplace(source, make(source));
            made = make(name);
        }
        m_made.emplace(std::string(name), made);
        return made;
    }

private:
    std::string make(std::string_view name)
    {
        std::string recipe = m_recipe(name);
        return !recipe.empty() && runFFmpegIn(m_folder->path(), recipe) ? *m_folder / name : std::string();
    }

    Rule m_recipe;
    Rule m_source;
    std::mutex m_lock;
    std::unique_ptr<TemporaryFolder> m_folder;
    std::map<std::string, std::string, std::less<>> m_made;
};

// The clip a fixture is copied from, which must be there first.
inline std::string videoFixtureSource(std::string_view name)
{
    if (name.starts_with("marked-"))
        return "marked.mp4";
    if (name.starts_with("frameindex.") && name != "frameindex.mp4")
        return "frameindex.mp4";
    return {};
}

// The path of a clip, made on first use; empty when the tools are missing or it could not be made.
inline std::string videoFixture(std::string_view name)
{
    static MadeClips clips(videoFixtureRecipe, videoFixtureSource);
    return clips.path(name);
}

// What ffprobe reports of a file: one map of key → value per stream (codec_type, codec_name, width,
// height, pix_fmt, profile, has_b_frames, nb_frames, sample_rate, channels, …) and one for the
// container (format_name, duration, …). Empty when ffprobe fails.
struct ProbedMedia {
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;

    // The first stream of a type ("video", "audio"); null when there is none.
    const std::map<std::string, std::string>* stream(std::string_view type) const
    {
        for (auto& entry : streams) {
            auto found = entry.find("codec_type");
            if (found != entry.end() && found->second == type)
                return &entry;
        }
        return nullptr;
    }
};

// The standard output of a command; empty when it fails.
inline std::string commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {};
    std::string output;
    char buffer[4096];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, read);
    return output;
}

inline std::map<std::string, std::string> parseProbeLine(std::string_view line)
{
    std::map<std::string, std::string> fields;
    while (!line.empty()) {
        size_t bar = line.find('|');
        std::string_view field = line.substr(0, bar);
        if (size_t equals = field.find('='); equals != std::string_view::npos)
            fields.emplace(std::string(field.substr(0, equals)), std::string(field.substr(equals + 1)));
        if (bar == std::string_view::npos)
            break;
        line.remove_prefix(bar + 1);
    }
    return fields;
}

inline ProbedMedia ffprobe(const std::string& path)
{
    ProbedMedia media;
    if (!haveFFmpegTools())
        return media;
    auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                result.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return result;
    };
    std::string quoted = "'" + path + "'";
    for (auto& line : lines(commandOutput("ffprobe -v error -show_streams -of compact=p=0 " + quoted)))
        media.streams.push_back(parseProbeLine(line));
    auto format = lines(commandOutput("ffprobe -v error -show_format -of compact=p=0 " + quoted));
    if (!format.empty())
        media.format = parseProbeLine(format.front());
    return media;
}

} // namespace avtest
