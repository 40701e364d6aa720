// What an engine posts, as short texts in order: "prepared", "load playable|playthroughOK",
// "state playing", "finished ended", "finished error: why", "first frame".
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/mediaengine/MediaEngine.h"

#include <string>
#include <vector>

namespace enginetest {

class EngineEvents final {
public:
    explicit EngineEvents(MediaEngine* engine)
        : m_engine(engine)
    {
        auto* center = NSNotificationCenter::defaultCenter();
        auto listen = [&](std::string_view name, auto describe) {
            m_tokens.push_back(center->addObserverForName(nsstr(name), engine,
                [this, describe](NSNotification* note) { heard.push_back(describe(note)); }));
        };
        listen(kMediaEnginePreparedToPlayDidChangeNotification,
            [](NSNotification*) { return std::string("prepared"); });
        listen(kMediaEngineLoadStateDidChangeNotification,
            [engine](NSNotification*) { return "load " + loadStateText(engine->loadState()); });
        listen(kMediaEnginePlaybackStateDidChangeNotification,
            [engine](NSNotification*) { return "state " + std::string(toString(engine->playbackState())); });
        listen(kMediaEnginePlaybackDidFinishNotification, [](NSNotification* note) {
            auto* info = note->userInfo().get();
            auto* reason = info
                ? dynamic_cast<NSNumber*>(info->objectForKey(kMediaEngineFinishReasonKey).get())
                : nullptr;
            if (!reason)
                return std::string("finished without a reason");
            std::string text
                = "finished " + std::string(toString(MediaFinishReason(reason->longLongValue())));
            if (auto* error = dynamic_cast<NSString*>(info->objectForKey(kMediaEngineFinishErrorKey).get()))
                text += ": " + error->utf8();
            return text;
        });
        listen(kMediaEngineFirstVideoFrameRenderedNotification,
            [](NSNotification*) { return std::string("first frame"); });
    }
    ~EngineEvents()
    {
        for (const auto& token : m_tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
    EngineEvents(const EngineEvents&) = delete;
    EngineEvents& operator=(const EngineEvents&) = delete;

    // The texts heard so far, then forgets them.
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(heard);
        return taken;
    }
    // The same without "first frame", which comes whenever the picture is ready.
    std::vector<std::string> takeWithoutFrames()
    {
        std::vector<std::string> taken;
        for (auto& one : take())
            if (one != "first frame")
                taken.push_back(std::move(one));
        return taken;
    }
    bool has(std::string_view text) const
    {
        for (const auto& one : heard)
            if (one == text)
                return true;
        return false;
    }

    std::vector<std::string> heard;

private:
    MediaEngine* m_engine;
    std::vector<rt::Id> m_tokens;
};

} // namespace enginetest
