// The accelerometer plug-in: `start` streams the device's acceleration to the callback id of its
// argument 0 every 0.04 s as {"x", "y", "z", "timestamp"} (m/s² along each axis, the platform's g
// times -9.81, and milliseconds since 1970) with keep-callback; a later `start` only moves the one
// stream to its callback id; `stop` (also the engine's reset and the plug-in's end) ends it.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/uikit/UIAccelerometer.h"

class PGAccelerometer final : public PGPlugin {
    RT_CLASS(PGAccelerometer, PGPlugin)
public:
    PGAccelerometer() = default;
    ~PGAccelerometer() override;

    void start(PGMethod*);
    void stop(PGMethod*);
    void onReset();
    // The platform's delegate message.
    void accelerometer(UIAccelerometer*, UIAcceleration*);
    // Sends the last sample to the callback id.
    void returnAccelInfo();

    bool isRunning() const { return m_isRunning; }
    const rt::Ref<NSString>& callbackId() const { return m_callbackId; }

private:
    void stopSamples();

    double m_x { 0 };
    double m_y { 0 };
    double m_z { 0 };
    double m_timestamp { 0 };
    bool m_isRunning { false };
    rt::Ref<NSString> m_callbackId;
};
