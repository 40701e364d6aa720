// System sounds: short sounds made from audio files, played by id, and the vibration. Nothing
// sounds and nothing vibrates here: every play is recorded with the dispatch clock's time, so tests
// and the UI driver can tell what the user would have heard or felt, and when.
//
// Any thread may call these; plays from several threads are recorded in the order they happened.
#pragma once

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class NSURL;

using SystemSoundID = uint32_t;
using OSStatus = int32_t;

// Playing this id vibrates the device; it is never made or disposed.
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

inline constexpr OSStatus kAudioServicesNoError = 0;
// The file is no sound these services can play, or the id names no sound.
inline constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;
// A required argument is missing.
inline constexpr OSStatus kAudioServicesParamError = -50;

// Makes a sound of the audio file `fileURL` names (any format the media decoder reads) and stores
// its new id in `*outSystemSoundID`. A URL that is no file URL, or a file with no decodable audio,
// answers kAudioServicesSystemSoundUnspecifiedError and leaves `*outSystemSoundID` as it was. The
// file is checked now but not kept open.
OSStatus AudioServicesCreateSystemSoundID(const NSURL* fileURL, SystemSoundID* outSystemSoundID);
// Plays a made sound, or vibrates for kSystemSoundID_Vibrate; returns at once. An id that names
// no sound (never made, or disposed) plays nothing, as on the device.
void AudioServicesPlaySystemSound(SystemSoundID soundID);
// Forgets a made sound; kAudioServicesSystemSoundUnspecifiedError for an id that names none.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID);

namespace av {

// Test side.
struct SystemSoundPlay final {
    SystemSoundID soundID { 0 };
    // The file the sound was made of; empty for the vibration.
    std::string file;
    bool vibration { false };
    // When it was played, on the dispatch clock, and the calendar time then.
    dsp::Clock::time_point at;
    std::chrono::system_clock::time_point wallTime;
};

// Every play since the start or the last clear, oldest first.
std::vector<SystemSoundPlay> systemSoundPlays();
void clearSystemSoundPlays();
// The file a made sound plays; nothing for an id that names no sound now.
std::optional<std::string> systemSoundFile(SystemSoundID soundID);

} // namespace av
