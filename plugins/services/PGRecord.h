// The audio recorder that the audio plug-in makes by class name ("PGRecord"), over the platform's
// AVAudioRecorder, and the record-permission and audio-session helpers that the plug-in and the
// navigator plug-in ask by class name. It conforms to JZKivRecordProtocol:
//     getAuthorizationStatus, createWithUrl:settings:error:, requestPermission:, start,
//     prepareToStart, pause, stop, isRecording
// Each instance method answers NO or does nothing while no recorder has been made.
#pragma once

#include "platform/avfoundation/AVAudioRecorder.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

// The protocol, declared once with its eight required methods.
rt::Protocol* JZKivRecordProtocol();

class PGRecord final : public rt::Object {
    RT_CLASS(PGRecord, rt::Object)
public:
    PGRecord() = default;

    rt::Ref<NSString> getAuthorizationStatus();
    // Makes the recorder; false (and the platform's error) when it refuses the settings.
    bool createWithUrl(
        const rt::Ref<NSURL>& url, const NSDictionary* settings, rt::Ref<NSError>* error = nullptr);
    // Asks the shared audio session; the block ("v@?B") hears the granted flag.
    void requestPermission(rt::Ref<rt::Block> block);
    bool start();
    bool prepareToStart();
    void pause();
    void stop();
    bool isRecording();

    // The engine's text for the record permission: "authorized", "denied" or "undetermined".
    static rt::Ref<NSString> authorizationStatusForRecord();
    // YES: the play-and-record category; NO: the record category.
    static rt::Ref<NSString> getAudioSessionCategory(bool playAndRecord);
    static bool setCategoryWithOptions(
        bool playAndRecord, unsigned long options, rt::Ref<NSError>* error = nullptr);
    static bool setCategory(bool playAndRecord, rt::Ref<NSError>* error = nullptr);

private:
    rt::Ref<AVAudioRecorder> pAURecorder;
};
