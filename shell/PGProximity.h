// The proximity plug-in: `getCurrentProximity` answers the sensor's state once (0 an object is
// near, -1 none), `start` streams its changes with keep-callback to the callback id of argument 0,
// `stop` (also the frame's close and the plug-in's end) ends the stream. A device without a sensor
// answers the failure -3.
#pragma once

#include "platform/kivbase/PGPlugin.h"

class NSNotification;

class PGProximity final : public PGPlugin {
    RT_CLASS(PGProximity, PGPlugin)
public:
    PGProximity() = default;
    ~PGProximity() override;

    void getCurrentProximity(PGMethod*);
    void start(PGMethod*);
    void stop(PGMethod*);
    void onAppFrameWillClose(QNDCoreAppFrame*);
    void proximityChanged(NSNotification*);
    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    bool started() const { return m_started; }
    static constexpr long long kNoSensor = -3;

private:
    void startObserving();
    void stopObserving();

    bool m_started { false };
    rt::Ref<NSString> m_callBackID;
};
