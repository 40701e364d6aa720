// The video edit record: which video it measures (the exported file, else the source asset), its
// length, first picture and poster, and records of nothing or of a file that does not load.
#include "editor/unopened/video/KWVideoEdit.h"

#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class VideoEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("noaudio.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    static rt::Ref<NSURL> videoEditClipURL(const std::string& name)
    {
        return NSURL::fileURLWithPath(unopened_test::unopenedClip(name));
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(VideoEditTest, TheExportedFileIsMeasuredWhenThereIsOneElseTheSourceAsset)
{
    auto source = AVURLAsset::URLAssetWithURL(videoEditClipURL("testsrc10.mp4"));
    auto data = NSDictionary::dictionary({ { nsstr("KWVideoEditingViewData"), NSNumber::numberWithInt(1) } });
    struct Case {
        const char* exported; // none: a record of a nil URL
        double duration;
        CGSize preview;
        CGSize poster;
    } cases[] = {
        { "noaudio.mp4", 1, { 64, 48 }, { 214, 160 } },
        { "display-270.mp4", 1, { 64, 96 }, { 160, 240 } },
        { nullptr, 10, { 96, 64 }, { 240, 160 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exported ? c.exported : "nil URL");
        auto url = c.exported ? videoEditClipURL(c.exported) : nullptr;
        auto edit = KWVideoEdit::initWithEditAsset(source, url, data);
        EXPECT_EQ(edit->editAsset().get(), source.get());
        EXPECT_EQ(edit->editFinalURL().get(), url.get());
        EXPECT_EQ(edit->editData().get(), data.get());
        EXPECT_NEAR(edit->duration(), c.duration, 0.05);
        ASSERT_TRUE(edit->editPreviewImage());
        EXPECT_EQ(edit->editPreviewImage()->size().width, c.preview.width);
        EXPECT_EQ(edit->editPreviewImage()->size().height, c.preview.height);
        ASSERT_TRUE(edit->editPosterImage());
        EXPECT_EQ(edit->editPosterImage()->size().width, c.poster.width);
        EXPECT_EQ(edit->editPosterImage()->size().height, c.poster.height);
    }
}

TEST_F(VideoEditTest, ARecordOfNothingOrOfAFileThatDoesNotLoadHasNoPictureAndNoLength)
{
    TemporaryFolder folder;
    auto missing = NSURL::fileURLWithPath(folder / "missing.mp4");
    auto garbage = NSURL::fileURLWithPath(folder.write("garbage.mp4", "not a movie"));
    struct Case {
        const char* name;
        rt::Ref<AVAsset> asset;
        rt::Ref<NSURL> url;
    } cases[] = {
        { "nothing", nullptr, nullptr },
        { "missing file", nullptr, missing },
        { "garbage file", nullptr, garbage },
        { "asset without video", AVURLAsset::URLAssetWithURL(videoEditClipURL("novideo.m4a")), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto edit = KWVideoEdit::initWithEditAsset(c.asset, c.url, nullptr);
        EXPECT_FALSE(edit->editPreviewImage());
        EXPECT_FALSE(edit->editPosterImage());
        EXPECT_TRUE(std::isfinite(edit->duration()));
    }
    EXPECT_EQ(KWVideoEdit::initWithEditAsset(nullptr, nullptr, nullptr)->duration(), 0);
}

} // namespace
