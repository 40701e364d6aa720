// What the gallery plug-in's tests share: an application with the "Gallery" feature whose one frame
// ("page") runs over the web engine without pages, calls made from arguments written as JSON, and
// every answer the plug-in sends, heard from construction to destruction.
//
//     gallerytest::GalleryPage page("gallerypick", folder / "www");
//     page.gallery()->execMethod(page.method("pick", R"([{...}, "cb"])"));
//     gallerytest::GalleryPage::settle();
//     page.answersTo("cb");
#pragma once

#include "plugins/capture/PGGallery.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/PagelessWebEngine_test.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/photos/PhotosFixture_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gallerytest {

class GalleryPage final {
public:
    // The application's pages live in `www`, which gets an empty index page.
    GalleryPage(const std::string& appID, const std::filesystem::path& www)
    {
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_lock);
            m_answers.push_back({ callbackId, json });
        });
        std::filesystem::create_directories(www);
        std::ofstream(www / "index.html", std::ios::binary);
        AppManifest manifest;
        manifest.id = appID;
        manifest.folder = www;
        manifest.features.push_back({ "Gallery", "PGGallery", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PagelessWebEngine");
        m_page = QNDCoreAppFrame::frameWithID(nsstr("page"), m_app, "PagelessWebEngine");
        m_app->appWindow()->addFrame(m_page);
    }
    ~GalleryPage()
    {
        settle();
        setAnswerObserver(nullptr);
        QNDCore::setWebEngineClassName(m_engineClass);
    }
    GalleryPage(const GalleryPage&) = delete;
    GalleryPage& operator=(const GalleryPage&) = delete;

    const rt::Ref<QNDCoreAppContext>& app() const { return m_app; }
    const rt::Ref<QNDCoreAppFrame>& page() const { return m_page; }
    rt::Ref<PGGallery> gallery() const
    {
        return rt::dynamicCast<PGGallery>(m_page->pluginForFeature("Gallery"));
    }

    // A call of `selector` from the page with the arguments `json` (an array).
    rt::Ref<PGMethod> method(std::string_view selector, std::string_view json) const
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        EXPECT_TRUE(parsed.ok()) << json;
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        return PGMethod::method(nsstr("Gallery"), nsstr(std::string(selector)), arguments, m_page->frameID());
    }

    // Work on the pool and the library's queue has ended, and what it posted to main has run (a
    // few rounds, as each may post to the others).
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
            phototest::drainLibraryQueue();
            dsp::runUntilIdle();
        }
    }

    // The answers' JSON texts to `callbackId`, in the order they came.
    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        std::lock_guard guard(m_lock);
        std::vector<std::string> out;
        for (auto& answer : m_answers)
            if (answer.callbackId == callbackId)
                out.push_back(answer.json);
        return out;
    }
    size_t answerCount()
    {
        std::lock_guard guard(m_lock);
        return m_answers.size();
    }

private:
    struct Answer {
        std::string callbackId;
        std::string json;
    };

    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<QNDCoreAppFrame> m_page;
    std::string m_engineClass;
    std::mutex m_lock;
    std::vector<Answer> m_answers;
};

} // namespace gallerytest
