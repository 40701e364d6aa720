#include "platform/uikit/UIViewAnimationRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

struct UIViewAnimationRecorder::Live final {
    UIViewAnimationRecord record;
    std::function<void(bool)> completion;
    dsp::PerformToken token;
};

namespace {

struct RecorderState final {
    std::vector<std::shared_ptr<UIViewAnimationRecorder::Live>> all;
    // Animation blocks being run, innermost last; changes go to the innermost.
    std::vector<std::shared_ptr<UIViewAnimationRecorder::Live>> open;
    int disabledDepth { 0 };
    uint64_t nextSerial { 1 };
};

RecorderState& recorderState()
{
    static RecorderState recorder;
    return recorder;
}

dsp::Clock::duration clampedSecondsToDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return dsp::Clock::duration::zero();
    // A day is longer than any animation; the cap keeps the nanosecond count from overflowing.
    seconds = std::min(seconds, 86400.0);
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
}

bool touches(const UIViewAnimationRecord& record, const UIView& view)
{
    return std::ranges::any_of(record.changes, [&](const UIViewAnimationChange& change) {
        return !change.removed && change.view.lock().get() == &view;
    });
}

void prune()
{
    auto& all = recorderState().all;
    if (all.size() <= UIViewAnimationRecorder::kKeptRecords)
        return;
    size_t excess = all.size() - UIViewAnimationRecorder::kKeptRecords;
    std::erase_if(all, [&](const auto& live) {
        if (excess == 0 || !live->record.completed)
            return false;
        --excess;
        return true;
    });
}

} // namespace

void UIViewAnimationRecorder::animate(
    const Timing& timing, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    auto live = std::make_shared<Live>();
    live->record.serial = recorderState().nextSerial++;
    live->record.duration = std::isfinite(timing.duration) ? std::max(timing.duration, 0.0) : 0;
    live->record.delay = std::isfinite(timing.delay) ? std::max(timing.delay, 0.0) : 0;
    live->record.options = timing.options;
    live->record.spring = timing.spring;
    live->record.springDamping = timing.damping;
    live->record.springVelocity = timing.velocity;
    live->completion = std::move(completion);
    prune();
    recorderState().all.push_back(live);

    recorderState().open.push_back(live);
    struct Close {
        ~Close() { recorderState().open.pop_back(); }
    } close;
    if (animations)
        animations();

    for (auto& change : live->record.changes) {
        if (auto view = change.view.lock()) {
            change.finalFrame = view->frame();
            change.finalAlpha = view->alpha();
        }
    }
    // Without a change nothing animates and the platform answers on the next turn; otherwise the
    // completion waits for the delay and the duration.
    auto wait = live->record.changes.empty()
        ? dsp::Clock::duration::zero()
        : clampedSecondsToDuration(live->record.delay) + clampedSecondsToDuration(live->record.duration);
    std::weak_ptr<Live> weak = live;
    live->token = dsp::performAfter(wait, [weak] {
        if (auto alive = weak.lock())
            finish(alive, alive->record.state != UIViewAnimationState::Interrupted);
    });
}

void UIViewAnimationRecorder::finish(const std::shared_ptr<Live>& live, bool finished)
{
    if (live->record.completed)
        return;
    live->record.completed = true;
    if (live->record.state == UIViewAnimationState::Running)
        live->record.state = finished ? UIViewAnimationState::Finished : UIViewAnimationState::Interrupted;
    if (auto completion = std::move(live->completion))
        completion(finished);
}

void UIViewAnimationRecorder::withoutAnimation(const std::function<void()>& actions)
{
    ++recorderState().disabledDepth;
    struct Restore {
        ~Restore() { --recorderState().disabledDepth; }
    } restore;
    if (actions)
        actions();
}

bool UIViewAnimationRecorder::animationsEnabled()
{
    return recorderState().disabledDepth == 0;
}

void UIViewAnimationRecorder::noteChange(UIView& view, const char* key)
{
    auto& recorder = recorderState();
    if (recorder.open.empty() || recorder.disabledDepth > 0)
        return;
    auto& changes = recorder.open.back()->record.changes;
    auto found = std::ranges::find_if(
        changes, [&](const UIViewAnimationChange& c) { return c.view.lock().get() == &view; });
    if (found == changes.end()) {
        changes.push_back({ rt::Weak<UIView>(rt::Ref<UIView>(&view)), {}, {}, 1, false });
        found = changes.end() - 1;
    }
    if (std::ranges::find(found->keys, key) == found->keys.end())
        found->keys.emplace_back(key);
}

void UIViewAnimationRecorder::removeAnimations(UIView& view)
{
    for (auto& live : std::vector(recorderState().all)) {
        if (live->record.state != UIViewAnimationState::Running || !touches(live->record, view))
            continue;
        // The platform reports the whole animation as not finished once any of its parts is removed.
        live->record.state = UIViewAnimationState::Interrupted;
        for (auto& change : live->record.changes) {
            if (change.view.lock().get() == &view)
                change.removed = true;
        }
        if (std::ranges::any_of(
                live->record.changes, [](const UIViewAnimationChange& c) { return !c.removed; }))
            continue;
        dsp::cancelPerform(live->token);
        std::weak_ptr<Live> weak = live;
        live->token = dsp::performAfter(dsp::Clock::duration::zero(), [weak] {
            if (auto alive = weak.lock())
                finish(alive, false);
        });
    }
}

bool UIViewAnimationRecorder::isAnimating(const UIView& view)
{
    return std::ranges::any_of(recorderState().all, [&](const std::shared_ptr<Live>& live) {
        return live->record.state == UIViewAnimationState::Running && touches(live->record, view);
    });
}

std::vector<UIViewAnimationRecord> UIViewAnimationRecorder::records()
{
    std::vector<UIViewAnimationRecord> out;
    out.reserve(recorderState().all.size());
    for (auto& live : recorderState().all)
        out.push_back(live->record);
    return out;
}

void UIViewAnimationRecorder::clear()
{
    for (auto& live : recorderState().all)
        dsp::cancelPerform(live->token);
    recorderState().all.clear();
}
