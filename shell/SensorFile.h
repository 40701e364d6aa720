// A sensor file: what the device's sensors feel during a run of shellapp (--sensors FILE). One
// event a line, blank lines and lines starting with "#" aside:
//     SECONDS accel X Y Z          the acceleration from then on, in g (lying face up: 0 0 -1)
//     SECONDS proximity near|far   an object comes near the proximity sensor, or goes
//     no proximity sensor          the device has none
// SECONDS counts from when the first page has loaded (0 or more, in order or not), so that a slow
// start on a busy machine does not take events away from the page before it could read them.
#pragma once

#include "platform/base/ErrorOr.h"

#include <string>
#include <string_view>
#include <vector>

struct SensorEvent final {
    enum class Kind { Acceleration, Near, Far, NoProximitySensor };
    Kind kind;
    double seconds { 0 };
    double x { 0 }, y { 0 }, z { 0 };
};

// Reads a sensor file's text, or says which line is wrong.
ErrorOr<std::vector<SensorEvent>> parseSensorFile(std::string_view text);
// Reads and parses the file.
ErrorOr<std::vector<SensorEvent>> loadSensorFile(const std::string& path);
// Applies events due at 0 now and the others at their time on the main queue, counted from the first
// post of `startNotification` (from now when it is empty).
void playSensorEvents(const std::vector<SensorEvent>& events, std::string_view startNotification = {});
