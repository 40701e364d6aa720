#include "shell/SensorFile.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIAccelerometer.h"
#include "platform/uikit/UIDevice.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::vector<std::string> wordsOf(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in { std::string(line) };
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A finite number, the whole word; nothing otherwise.
std::optional<double> numberOf(const std::string& word)
{
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void applySensorEvent(const SensorEvent& event)
{
    switch (event.kind) {
    case SensorEvent::Kind::Acceleration:
        UIAccelerometer::sharedAccelerometer()->setAcceleration(event.x, event.y, event.z);
        break;
    case SensorEvent::Kind::Near:
    case SensorEvent::Kind::Far:
        UIDevice::currentDevice()->setObjectNear(event.kind == SensorEvent::Kind::Near);
        break;
    case SensorEvent::Kind::NoProximitySensor:
        UIDevice::currentDevice()->setHasProximitySensor(false);
        break;
    }
}

} // namespace

ErrorOr<std::vector<SensorEvent>> parseSensorFile(std::string_view text)
{
    std::vector<SensorEvent> events;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        std::string_view line
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        auto words = wordsOf(line);
        if (words.empty() || words[0].starts_with("#"))
            continue;
        auto wrong = [&](const std::string& why) {
            return Error { "sensor file line " + std::to_string(number) + ": " + why };
        };
        if (words == std::vector<std::string> { "no", "proximity", "sensor" }) {
            events.push_back({ SensorEvent::Kind::NoProximitySensor });
            continue;
        }
        auto seconds = numberOf(words[0]);
        if (!seconds || *seconds < 0 || *seconds > 86400 * 365)
            return wrong("\"" + words[0] + "\" is no time in seconds");
        if (words.size() == 5 && words[1] == "accel") {
            auto x = numberOf(words[2]), y = numberOf(words[3]), z = numberOf(words[4]);
            if (!x || !y || !z)
                return wrong("accel needs three numbers");
            events.push_back({ SensorEvent::Kind::Acceleration, *seconds, *x, *y, *z });
        } else if (words.size() == 3 && words[1] == "proximity"
            && (words[2] == "near" || words[2] == "far")) {
            events.push_back(
                { words[2] == "near" ? SensorEvent::Kind::Near : SensorEvent::Kind::Far, *seconds });
        } else {
            return wrong("expected \"SECONDS accel X Y Z\", \"SECONDS proximity near|far\" or \"no proximity "
                         "sensor\"");
        }
    }
    return events;
}

ErrorOr<std::vector<SensorEvent>> loadSensorFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error { "cannot read the sensor file " + path };
    std::ostringstream text;
    text << in.rdbuf();
    return parseSensorFile(text.str());
}

void playSensorEvents(const std::vector<SensorEvent>& events, std::string_view startNotification)
{
    std::vector<SensorEvent> later;
    for (auto& event : events) {
        if (event.seconds <= 0)
            applySensorEvent(event);
        else
            later.push_back(event);
    }
    if (later.empty())
        return;
    auto schedule = [later] {
        for (auto& event : later) {
            auto delay = std::chrono::duration_cast<dsp::Clock::duration>(
                std::chrono::duration<double>(event.seconds));
            dsp::Queue::main().after(delay, [event] { applySensorEvent(event); });
        }
    };
    if (startNotification.empty()) {
        schedule();
        return;
    }
    // The clock starts with the first such notification; the registration goes with it.
    auto* center = NSNotificationCenter::defaultCenter();
    auto token = std::make_shared<rt::Id>();
    *token
        = center->addObserverForName(nsstr(startNotification), nullptr, [token, schedule](NSNotification*) {
              if (!*token)
                  return;
              NSNotificationCenter::defaultCenter()->removeObserver(token->get());
              *token = nullptr;
              schedule();
          });
}
