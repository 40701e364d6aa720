// The "engine" step of the fuzz targets that put players on fake media engines: the newest fake
// engine reports one of the things a real one reports, picked by a number.
#pragma once

#include "platform/mediaengine/FakeMediaEngine.h"

// The newest fake engine, unless it is shut down, reports report `which` (modulo the nine):
// prepared, stalled, play-through, playing, paused, interrupted, ended, error, exited.
inline void reportOnNewestEngine(long long which)
{
    auto engine = FakeMediaEngine::last();
    if (!engine || engine->isShutDown())
        return;
    switch (static_cast<unsigned long long>(which) % 9) {
    case 0:
        engine->reportPrepared();
        break;
    case 1:
        engine->reportStalled();
        break;
    case 2:
        engine->reportPlaythrough();
        break;
    case 3:
        engine->reportPlaybackState(MediaPlaybackState::Playing);
        break;
    case 4:
        engine->reportPlaybackState(MediaPlaybackState::Paused);
        break;
    case 5:
        engine->reportPlaybackState(MediaPlaybackState::Interrupted);
        break;
    case 6:
        engine->reportFinished(MediaFinishReason::Ended);
        break;
    case 7:
        engine->reportError();
        break;
    default:
        engine->reportFinished(MediaFinishReason::UserExited);
        break;
    }
}
