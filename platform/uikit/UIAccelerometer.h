// The device's accelerometer: one shared object that, while it has a delegate (held weakly) and an
// update interval above 0, sends the delegate `accelerometer:didAccelerate:` with the current
// acceleration (in g along x, y and z; a device lying face up reads z = -1) once every interval,
// on the main queue and so on the clock. What the device feels is set by tests and by the
// program's sensor file (`setAcceleration`). Main thread.
#pragma once

#include "platform/runtime/Declare.h"

class UIAcceleration final : public rt::Object {
    RT_CLASS(UIAcceleration, rt::Object)
public:
    UIAcceleration() = default;
    UIAcceleration(double x, double y, double z, double timestamp)
        : m_x(x)
        , m_y(y)
        , m_z(z)
        , m_timestamp(timestamp)
    {
    }
    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    // Seconds on the clock's monotonic time line.
    double timestamp() const { return m_timestamp; }

private:
    double m_x { 0 }, m_y { 0 }, m_z { 0 }, m_timestamp { 0 };
};

class UIAccelerometer final : public rt::Object {
    RT_CLASS(UIAccelerometer, rt::Object)
public:
    UIAccelerometer() = default;

    static rt::Ref<UIAccelerometer> sharedAccelerometer();

    double updateInterval() const { return m_interval; }
    // Seconds between samples; the platform's floor is 0.01 s (a smaller positive interval takes it).
    void setUpdateInterval(double seconds);
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate);

    // Test side: what the device feels from now on, and how many samples were sent.
    void setAcceleration(double x, double y, double z);
    size_t sampleCount() const { return m_samples; }
    // A fresh accelerometer (no delegate, interval 0, at rest face up).
    static void resetForTests();

private:
    void schedule();
    void tick(unsigned long long generation);

    double m_interval { 0 };
    rt::Weak<rt::Object> m_delegate;
    double m_x { 0 }, m_y { 0 }, m_z { -1 };
    unsigned long long m_generation { 0 };
    bool m_scheduled { false };
    size_t m_samples { 0 };
};
