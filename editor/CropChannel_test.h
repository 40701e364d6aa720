// The crop hand-over as a capture plug-in sets it up: the asset manager's three callbacks,
// counting the calls and noting the queue of each, for the editor's tests.
#pragma once

#include "picker/JZQPImageManager.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/runtime/Block.h"

#include <chrono>
#include <memory>
#include <mutex>

// How long a test waits for the crop road's render on the global queue. It is virtual time, which
// moves on only after the worker pool had its moment, so a sanitizer build's slow render still ends
// inside it (a full editor's render with its drawing layers takes minutes under ThreadSanitizer on a
// loaded machine); a wait that is answered ends at once.
inline constexpr std::chrono::seconds kCropRenderDeadline { 480 };

struct CropChannel final {
    struct Record final {
        std::mutex lock;
        int successes { 0 };
        int failures { 0 };
        int cancels { 0 };
        bool successOnGlobal { false };
        bool failureOnMain { false };
        bool failureOnGlobal { false };
        rt::Ref<UIImage> image;
        rt::Ref<NSError> error;
        rt::Id cancelled;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();

    void install() const
    {
        auto manager = JZQPImageManager::manager();
        auto r = record;
        manager->setCropSuccessCallback(rt::Block::make([r](rt::Ref<UIImage> image) {
            std::lock_guard guard(r->lock);
            ++r->successes;
            r->successOnGlobal = dsp::Queue::global().isCurrent();
            r->image = image;
        }));
        manager->setCropFailCallback(rt::Block::make([r](rt::Ref<NSError> error) {
            std::lock_guard guard(r->lock);
            ++r->failures;
            r->failureOnMain = dsp::Queue::main().isCurrent();
            r->failureOnGlobal = dsp::Queue::global().isCurrent();
            r->error = error;
        }));
        manager->setCropCancelCallback(rt::Block::make([r](rt::Id controller) {
            std::lock_guard guard(r->lock);
            ++r->cancels;
            r->cancelled = controller;
        }));
    }
    // Takes the callbacks, the original image and the options out of the manager again.
    // A render still running would answer the next test's callbacks: it is waited for first.
    static void clear()
    {
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        auto manager = JZQPImageManager::manager();
        manager->setCropSuccessCallback(nullptr);
        manager->setCropFailCallback(nullptr);
        manager->setCropCancelCallback(nullptr);
        manager->setOriginalEditImage(nullptr);
        manager->setOption(nullptr);
    }
    int answers() const
    {
        std::lock_guard guard(record->lock);
        return record->successes + record->failures;
    }
};
