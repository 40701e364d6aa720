// The clip the media engine's rows and the rows built on it play, made once per run with ffmpeg:
// 4 s of testsrc2 at 1080p and 25 frames a second, a key frame every 2 s, and a tone.
#pragma once

#include "bench/ToolRun.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace bench {

struct EngineClip {
    std::string folder;
    std::string path;
    bool ok { false };
};

inline const EngineClip& clip1080p()
{
    static const EngineClip clip = [] {
        EngineClip made;
        auto folder
            = std::filesystem::temp_directory_path() / ("mediaengine-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        made.folder = folder.string();
        made.path = (folder / "clip.mp4").string();
        made.ok = runTool(
            { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f",
                "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "4", "-c:v", "libx264",
                "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac", made.path })
                      .ok;
        return made;
    }();
    return clip;
}

} // namespace bench
