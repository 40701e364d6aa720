// What the tests that run shellapp and the media CLIs as child processes share: words quoted for
// the shell, a command's standard output, and the short clip most video pages play.
#pragma once

#include <cstdio>
#include <string>

namespace e2etest {

// `text` as one word of a POSIX shell command, whatever it holds.
inline std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The standard output of a shell command (add " 2>&1" to have its errors too); empty when it
// cannot start.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, read);
        ::pclose(pipe);
    }
    return out;
}

// The ffmpeg command that makes three seconds of a test picture (160 x 90, 25 frames a second) and
// a 440 Hz tone as an H.264/AAC file at `path`.
inline std::string threeSecondClipCommand(const std::string& path)
{
    return "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=3 -f lavfi -i "
           "sine=frequency=440:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "
        + shellQuoted(path);
}

} // namespace e2etest
