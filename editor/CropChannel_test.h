// The crop hand-over as a capture plug-in sets it up: the asset manager's three callbacks,
// counting the calls and noting the queue of each, for the editor's tests.
#pragma once

#include "picker/JZQPImageManager.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Block.h"

#include <memory>
#include <mutex>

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
    static void clear()
    {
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
