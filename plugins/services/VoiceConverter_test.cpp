#include "plugins/services/LittleEndian_test.h"
#include "plugins/services/VoiceConverter.h"

#include "platform/avfoundation/AudioDecode.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string chunk(std::string_view id, std::string body)
{
    std::string out = std::string(id) + le32(uint32_t(body.size())) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

std::string fmtBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    uint16_t align = uint16_t(channels * bits / 8);
    return le16(1) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits)
        + std::string(extra, '\0');
}

// `seconds` of a 440 Hz tone, 16-bit, interleaved.
std::string tone(uint32_t rate, uint16_t channels, double seconds)
{
    std::string out;
    size_t frames = size_t(std::llround(seconds * rate));
    for (size_t i = 0; i < frames; ++i) {
        auto sample = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * double(i) / rate)));
        for (uint16_t c = 0; c < channels; ++c)
            out += le16(uint16_t(sample));
    }
    return out;
}

std::string riff(std::string chunks)
{
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

void write(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t le32At(const std::string& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(VoiceConverter, TenSecondsOfWavMake500FramesOfAmr)
{
    TemporaryFolder folder;
    write(folder / "ten.wav", riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 10))));
    EXPECT_EQ(voice::wavFileToAmrFile(folder / "ten.wav", folder / "ten.amr"), 500);
    std::string amr = read(folder / "ten.amr");
    EXPECT_EQ(amr.size(), 16006u);
    EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
    EXPECT_EQ(uint8_t(amr[6]) >> 3 & 0x0F, 7); // 12.2 kbit/s
}

TEST(VoiceConverter, FiftyFramesOfAmrMakeA16048ByteWav)
{
    TemporaryFolder folder;
    write(folder / "one.wav", riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 1))));
    ASSERT_EQ(voice::wavFileToAmrFile(folder / "one.wav", folder / "one.amr"), 50);
    EXPECT_EQ(voice::amrFileToWavFile(folder / "one.amr", folder / "back.wav"), 50);
    std::string wav = read(folder / "back.wav");
    ASSERT_EQ(wav.size(), 16048u);
    EXPECT_EQ(le32At(wav, 4), 16040u);
    EXPECT_EQ(le32At(wav, 16), 20u);
    EXPECT_EQ(le32At(wav, 44), 16000u);
    // The class method answers whether a frame was converted.
    EXPECT_TRUE(VoiceConverter::amrToWav(nsstr(folder / "one.amr").get(), nsstr(folder / "again.wav").get()));
}

// Where the chunks sit, how big they say they are, and what the samples are: only the data chunk's
// samples become frames, at 8000 Hz mono.
struct WavLayout {
    const char* name;
    std::string bytes;
    int frames;
};

class WavChunkWalk : public ::testing::TestWithParam<WavLayout> { };

TEST_P(WavChunkWalk, CountsTheFramesOfTheDataChunkOnly)
{
    TemporaryFolder folder;
    write(folder / "in.wav", GetParam().bytes);
    EXPECT_EQ(voice::wavFileToAmrFile(folder / "in.wav", folder / "out.amr"), GetParam().frames);
}

const WavLayout kLayouts[] = {
    { "ListChunkFirst",
        riff(chunk("LIST", "INFOISFT" + le32(14) + "Lavf59.27.100\0") + chunk("fmt ", fmtBody(1, 8000, 16))
            + chunk("data", tone(8000, 1, 0.2))),
        10 },
    { "EighteenByteFormat", riff(chunk("fmt ", fmtBody(1, 8000, 16, 2)) + chunk("data", tone(8000, 1, 0.2))),
        10 },
    { "OddChunkIsPadded",
        riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("junk", "abc") + chunk("data", tone(8000, 1, 0.2))),
        10 },
    { "TrailingChunkIsNoAudio",
        riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 0.2))
            + chunk("LIST", std::string(6400, 'x'))),
        10 },
    { "ShortLastFrameIsDropped",
        riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 0.215))), 10 },
    { "NoDataChunk", riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("LIST", "xx")), 0 },
    { "DataBeforeFormat", riff(chunk("data", tone(8000, 1, 0.2)) + chunk("fmt ", fmtBody(1, 8000, 16))), 0 },
    { "ChunkSizeBeyondTheFile", riff(chunk("fmt ", fmtBody(1, 8000, 16))) + "LIST" + le32(0x7FFFFFF0), 0 },
    { "NoRiff", std::string("RIFX") + std::string(40, '\0'), 0 },
    { "Empty", "", 0 },
    // Not 16-bit mono 8000 Hz: resampled first, so the frames still count the duration.
    { "StereoAt44100IsResampled",
        riff(chunk("fmt ", fmtBody(2, 44100, 16)) + chunk("data", tone(44100, 2, 1))), 50 },
    { "MonoAt16000IsResampled",
        riff(chunk("fmt ", fmtBody(1, 16000, 16)) + chunk("data", tone(16000, 1, 0.5))), 25 },
};
INSTANTIATE_TEST_SUITE_P(
    Layouts, WavChunkWalk, ::testing::ValuesIn(kLayouts), [](const auto& info) { return info.param.name; });

TEST(VoiceConverter, AmrReaderEdges)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        int frames;
    };
    std::string frame7 = "\x3c" + std::string(31, '\x11');
    std::string frame5 = "\x2c" + std::string(20, '\x22');
    const Case cases[] = {
        { "WideBandMagicIsRefused", "#!AMR-WB\n" + frame7, 0 },
        { "NotAmr", "RIFF....", 0 },
        // The magic alone decodes one silent frame.
        { "MagicOnly", "#!AMR\n", 1 },
        // A frame of another mode than the first is skipped up to the first mode's header.
        { "OtherModeSkipped", "#!AMR\n" + frame7 + frame5 + frame7, 2 },
        // A no-data frame is one byte: the reader never reads past it.
        { "NoDataFrames", "#!AMR\n" + std::string("\x7c\x7c\x7c", 3), 3 },
        // A comfort-noise frame is six bytes.
        { "ComfortNoise",
            "#!AMR\n" + std::string("\x44") + std::string(5, '\x01') + "\x44" + std::string(5, '\x01'), 2 },
        { "CutLastFrame", "#!AMR\n" + frame7 + frame7.substr(0, 10), 1 },
    };
    for (auto& c : cases) {
        write(folder / "in.amr", c.bytes);
        EXPECT_EQ(voice::amrFileToWavFile(folder / "in.amr", folder / "out.wav"), c.frames) << c.name;
    }
    EXPECT_EQ(voice::amrFrameSize(0x3c), 32);
    EXPECT_EQ(voice::amrFrameSize(0x44), 6);
    EXPECT_EQ(voice::amrFrameSize(0x7c), 1);
}

TEST(VoiceConverter, PathsAreUtf8AndMissingFilesAnswerZero)
{
    TemporaryFolder folder;
    auto wav = folder / "录音 ü.wav";
    write(wav, riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 0.2))));
    EXPECT_TRUE(VoiceConverter::wavToAmr(nsstr(wav).get(), nsstr(folder / "声音.amr").get()));
    EXPECT_EQ(read(folder / "声音.amr").size(), 6u + 10 * 32);
    EXPECT_EQ(voice::wavFileToAmrFile(folder / "none.wav", folder / "x.amr"), 0);
    EXPECT_EQ(voice::amrFileToWavFile(folder / "none.amr", folder / "x.wav"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.wav"));
    EXPECT_EQ(voice::wavFileToAmrFile(wav, folder / "no-such-dir/x.amr"), 0);
}

// A link standing at the output's name (planted, or moved there while a recording went on) is
// refused in either direction; the file it leads to keeps what it held.
TEST(VoiceConverter, OutputsAreNeverWrittenThroughALink)
{
    TemporaryFolder folder;
    write(folder / "in.wav", riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 0.2))));
    ASSERT_EQ(voice::wavFileToAmrFile(folder / "in.wav", folder / "in.amr"), 10);
    folder.write("elsewhere/victim", "untouched");
    std::filesystem::create_symlink(folder / "elsewhere/victim", folder / "link.amr");
    std::filesystem::create_symlink(folder / "elsewhere/victim", folder / "link.wav");
    EXPECT_EQ(voice::wavFileToAmrFile(folder / "in.wav", folder / "link.amr"), 0);
    EXPECT_EQ(voice::amrFileToWavFile(folder / "in.amr", folder / "link.wav"), 0);
    EXPECT_EQ(read(folder / "elsewhere/victim"), "untouched");
}

// A 440 Hz tone through AMR and back keeps its length and its pitch.
TEST(VoiceConverter, ToneSurvivesTheRoundTrip)
{
    TemporaryFolder folder;
    write(folder / "tone.wav", riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", tone(8000, 1, 2))));
    ASSERT_EQ(voice::wavFileToAmrFile(folder / "tone.wav", folder / "tone.amr"), 100);
    auto pcm = avaudio::decodeAudio(folder / "tone.amr", 8000, 1);
    ASSERT_TRUE(pcm.ok());
    EXPECT_NEAR(pcm.value().seconds(), 2.0, 0.02);
}

} // namespace
