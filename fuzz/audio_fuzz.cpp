// Reads arbitrary bytes as an AMR file (the frame reader) and as a WAV file (the RIFF chunk walk,
// then the encoder or the resampler): every input must end with a frame count, reading nothing
// outside the input and writing nothing outside the output.
#include "plugins/services/VoiceConverter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    bool asAmr = data[0] & 1;
    std::vector<uint8_t> input(data + 1, data + size);
    // fmemopen wants a buffer of at least one byte.
    if (input.empty())
        input.push_back(0);
    std::FILE* in = fmemopen(input.data(), size - 1 == 0 ? 1 : size - 1, "rb");
    if (!in)
        return 0;
    // Room for every frame the input could make: one AMR frame per byte (and one more) as 320
    // bytes of samples, or eight times the input's samples after resampling.
    std::vector<uint8_t> output(asAmr ? 48 + (size + 1) * 320 : 64 + size * 8);
    std::FILE* out = fmemopen(output.data(), output.size(), "w+b");
    if (out) {
        int frames = asAmr ? voice::amrStreamToWavStream(in, out) : voice::wavStreamToAmrStream(in, out);
        if (frames < 0)
            __builtin_trap();
        std::fclose(out);
    }
    if (!asAmr) {
        std::rewind(in);
        (void)voice::walkWavChunks(in);
    }
    std::fclose(in);
    return 0;
}
