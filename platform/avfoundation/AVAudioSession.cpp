#include "platform/avfoundation/AVAudioSession.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Block.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The platform's code for a parameter it does not take (kAudio_ParamError).
constexpr long kParamError = -50;

std::mutex& listenerLock()
{
    static std::mutex lock;
    return lock;
}
std::function<void(AVAudioSessionRecordPermission)>& permissionListener()
{
    static std::function<void(AVAudioSessionRecordPermission)> listener;
    return listener;
}
void tellListener(AVAudioSessionRecordPermission permission)
{
    std::function<void(AVAudioSessionRecordPermission)> listener;
    {
        std::lock_guard guard(listenerLock());
        listener = permissionListener();
    }
    if (listener)
        listener(permission);
}

bool isKnownCategory(std::string_view category)
{
    static constexpr std::array<std::string_view, 5> known { AVAudioSessionCategoryAmbient,
        AVAudioSessionCategorySoloAmbient, AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
        AVAudioSessionCategoryPlayAndRecord };
    for (auto k : known) {
        if (k == category)
            return true;
    }
    return false;
}

bool refuse(rt::Ref<NSError>* error)
{
    if (error)
        *error = NSError::error("NSOSStatusErrorDomain", kParamError);
    return false;
}

} // namespace

rt::Ref<AVAudioSession> AVAudioSession::sharedInstance()
{
    static rt::Ref<AVAudioSession> shared = rt::make<AVAudioSession>();
    return shared;
}

rt::Ref<NSString> AVAudioSession::category() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_category);
}

unsigned long AVAudioSession::categoryOptions() const
{
    std::lock_guard guard(m_lock);
    return m_options;
}

bool AVAudioSession::setCategory(const NSString* category, rt::Ref<NSError>* error)
{
    return setCategoryWithOptions(category, 0, error);
}

bool AVAudioSession::setCategoryWithOptions(
    const NSString* category, unsigned long options, rt::Ref<NSError>* error)
{
    std::string name = category ? category->utf8() : std::string();
    if (!isKnownCategory(name))
        return refuse(error);
    std::lock_guard guard(m_lock);
    m_category = name;
    m_options = options;
    m_history.push_back(name);
    return true;
}

bool AVAudioSession::isActive() const
{
    std::lock_guard guard(m_lock);
    return m_active;
}

bool AVAudioSession::setActive(bool active, rt::Ref<NSError>*)
{
    std::lock_guard guard(m_lock);
    m_active = active;
    return true;
}

bool AVAudioSession::setActiveWithOptions(bool active, unsigned long options, rt::Ref<NSError>*)
{
    std::lock_guard guard(m_lock);
    m_active = active;
    m_activeOptions = options;
    return true;
}

unsigned long AVAudioSession::lastSetActiveOptions() const
{
    std::lock_guard guard(m_lock);
    return m_activeOptions;
}

unsigned long AVAudioSession::outputOverride() const
{
    std::lock_guard guard(m_lock);
    return m_override;
}

bool AVAudioSession::overrideOutputAudioPort(unsigned long port, rt::Ref<NSError>* error)
{
    if (port != AVAudioSessionPortOverrideNone && port != AVAudioSessionPortOverrideSpeaker)
        return refuse(error);
    std::lock_guard guard(m_lock);
    m_override = port;
    return true;
}

float AVAudioSession::outputVolume() const
{
    std::lock_guard guard(m_lock);
    return m_outputVolume;
}

void AVAudioSession::setOutputVolume(double volume)
{
    if (std::isnan(volume))
        return;
    auto level = static_cast<float>(std::clamp(volume, 0.0, 1.0));
    if (outputVolume() == level)
        return;
    // Observers read the volume while they hear of it: the lock is not held across the notice.
    KeyValueChangeScope change(this, "outputVolume");
    std::lock_guard guard(m_lock);
    m_outputVolume = level;
}

AVAudioSessionRecordPermission AVAudioSession::recordPermission() const
{
    std::lock_guard guard(m_lock);
    return m_permission;
}

void AVAudioSession::requestRecordPermission(rt::Ref<rt::Block> response)
{
    bool granted;
    bool changed = false;
    AVAudioSessionRecordPermission now;
    {
        std::lock_guard guard(m_lock);
        if (m_permission == AVAudioSessionRecordPermissionUndetermined) {
            ++m_prompts;
            m_permission = m_promptGrants ? AVAudioSessionRecordPermissionGranted
                                          : AVAudioSessionRecordPermissionDenied;
            changed = true;
        }
        now = m_permission;
        granted = m_permission == AVAudioSessionRecordPermissionGranted;
    }
    // The user answers the prompt later than the request returns.
    dsp::Queue::main().async([response = std::move(response), granted, changed, now] {
        if (changed)
            tellListener(now);
        if (response)
            response->call<void>(granted);
    });
}

void AVAudioSession::setRecordPermission(AVAudioSessionRecordPermission permission)
{
    {
        std::lock_guard guard(m_lock);
        m_permission = permission;
    }
    tellListener(permission);
}

void AVAudioSession::setPermissionPromptAnswer(bool granted)
{
    std::lock_guard guard(m_lock);
    m_promptGrants = granted;
}

size_t AVAudioSession::permissionPromptCount() const
{
    std::lock_guard guard(m_lock);
    return m_prompts;
}

std::vector<std::string> AVAudioSession::categoryHistory() const
{
    std::lock_guard guard(m_lock);
    return m_history;
}

void AVAudioSession::postInterruption(AVAudioSessionInterruptionType type)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(AVAudioSessionInterruptionNotification,
        rt::Id(this),
        NSDictionary::dictionary(
            { { nsstr(AVAudioSessionInterruptionTypeKey), NSNumber::numberWithUnsignedLongLong(type) } }));
}

void AVAudioSession::postRouteChange(AVAudioSessionRouteChangeReason reason)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(AVAudioSessionRouteChangeNotification,
        rt::Id(this),
        NSDictionary::dictionary(
            { { nsstr(AVAudioSessionRouteChangeReasonKey), NSNumber::numberWithUnsignedLongLong(reason) } }));
}

void AVAudioSession::reset()
{
    setOutputVolume(1);
    {
        std::lock_guard guard(m_lock);
        m_category = AVAudioSessionCategorySoloAmbient;
        m_options = 0;
        m_active = false;
        m_activeOptions = 0;
        m_override = AVAudioSessionPortOverrideNone;
        m_permission = AVAudioSessionRecordPermissionUndetermined;
        m_promptGrants = true;
        m_prompts = 0;
        m_history.clear();
    }
    tellListener(AVAudioSessionRecordPermissionUndetermined);
}

void AVAudioSession::setPermissionListener(std::function<void(AVAudioSessionRecordPermission)> listener)
{
    std::lock_guard guard(listenerLock());
    permissionListener() = std::move(listener);
}

RT_IMPLEMENT(AVAudioSession)
{
    cls.classMethod<&AVAudioSession::sharedInstance>("sharedInstance");
    cls.method<&AVAudioSession::category>("category");
    cls.method<&AVAudioSession::categoryOptions>("categoryOptions");
    cls.method<&AVAudioSession::isActive>("isActive");
    cls.method<&AVAudioSession::outputVolume>("outputVolume");
    cls.method<&AVAudioSession::recordPermission>("recordPermission");
    cls.method<&AVAudioSession::requestRecordPermission>("requestRecordPermission:");
}
