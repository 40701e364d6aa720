#include "plugins/services/PGAudioMp3.h"

#include "platform/avfoundation/AVAudioRecorder.h"

#include <cstdio>
#include <lame/lame.h>
#include <vector>

namespace pgaudio {

bool encodeGrowingCaf(const Mp3Job& job)
{
    std::FILE* in = job.caf;
    std::FILE* out = job.mp3;
    bool ok = in && out && (job.channels == 1 || job.channels == 2);
    lame_t lame = ok ? lame_init() : nullptr;
    if (lame) {
        lame_set_in_samplerate(lame, job.sampleRate);
        lame_set_num_channels(lame, job.channels);
        lame_set_VBR(lame, vbr_mtrh);
        ok = lame_init_params(lame) >= 0;
    } else {
        ok = false;
    }
    const int channels = job.channels;
    constexpr int kBlockFrames = 8192;
    std::vector<short> pcm(size_t(kBlockFrames) * size_t(channels));
    // LAME's worst case for a block: 1.25 × samples + 7200 bytes.
    std::vector<unsigned char> mp3(size_t(kBlockFrames) * 5 / 4 + 7200);
    bool skipped = false;
    auto encode = [&](size_t frames) -> bool {
        int bytes = channels == 2
            ? lame_encode_buffer_interleaved(lame, pcm.data(), int(frames), mp3.data(), int(mp3.size()))
            : lame_encode_buffer(lame, pcm.data(), pcm.data(), int(frames), mp3.data(), int(mp3.size()));
        return bytes >= 0 && std::fwrite(mp3.data(), 1, size_t(bytes), out) == size_t(bytes);
    };
    auto readBlock = [&]() -> size_t {
        if (!skipped) {
            // The header area of the recorded file.
            skipped = true;
            std::fseek(in, AVAudioRecorder::kCAFDataOffset, SEEK_SET);
        }
        size_t got = std::fread(pcm.data(), size_t(channels) * 2, kBlockFrames, in);
        std::clearerr(in); // the file grows: a short read now is no end for good
        return got;
    };
    auto abandoned = [&] { return job.abandoned && job.abandoned->load(); };
    while (ok && !abandoned()) {
        long here = std::ftell(in);
        std::fseek(in, 0, SEEK_END);
        long end = std::ftell(in);
        std::fseek(in, here, SEEK_SET);
        long unread = end - (skipped ? here : AVAudioRecorder::kCAFDataOffset);
        if (unread > long(channels) * 16384) {
            size_t frames = readBlock();
            if (frames && !encode(frames))
                ok = false;
        } else if (!job.stopped->load()) {
            job.waitForMore();
        } else {
            // The recorder has finished the file: what is left is read to its end.
            while (ok) {
                size_t frames = readBlock();
                if (frames == 0)
                    break;
                ok = encode(frames);
            }
            break;
        }
    }
    if (ok && !abandoned()) {
        int bytes = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
        ok = bytes >= 0 && std::fwrite(mp3.data(), 1, size_t(bytes), out) == size_t(bytes);
        ok = ok && std::fflush(out) == 0;
        if (ok)
            lame_mp3_tags_fid(lame, out);
    }
    if (lame)
        lame_close(lame);
    return ok && !abandoned();
}

} // namespace pgaudio
