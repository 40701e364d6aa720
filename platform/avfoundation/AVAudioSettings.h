// The keys and values of audio settings dictionaries, as the platform spells them: recorders,
// readers and writers all read the same dictionaries. Numbers are NSNumber values; format ids are
// four-character codes stored as unsigned numbers.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view AVFormatIDKey = "AVFormatIDKey";
inline constexpr std::string_view AVSampleRateKey = "AVSampleRateKey";
inline constexpr std::string_view AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr std::string_view AVChannelLayoutKey = "AVChannelLayoutKey";
inline constexpr std::string_view AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr std::string_view AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
inline constexpr std::string_view AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr std::string_view AVLinearPCMIsNonInterleaved = "AVLinearPCMIsNonInterleaved";
inline constexpr std::string_view AVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
inline constexpr std::string_view AVEncoderBitRateKey = "AVEncoderBitRateKey";

enum : unsigned int {
    kAudioFormatLinearPCM = 0x6C70636D, // 'lpcm'
    kAudioFormatMPEG4AAC = 0x61616320, // 'aac '
};

// Channel layout tags (the layout's channel count in the low 16 bits).
enum : uint32_t {
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,
};
