// What the service plug-ins' tests share: an application context under a fresh home directory,
// plug-ins made by class name as the engine makes them (without a frame), script calls with
// arguments written as JSON, and every answer heard through the answer observer.
#pragma once

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Every answer plug-ins send while it lives, in order.
class AnswerRecorder final {
public:
    struct Answer {
        std::string callbackId;
        std::string json;
    };

    AnswerRecorder()
    {
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::function<void()> heard;
            {
                std::lock_guard guard(m_lock);
                m_answers.push_back({ callbackId, json });
                m_changed.notify_all();
                heard = m_onAnswer;
            }
            if (heard)
                heard();
        });
    }
    ~AnswerRecorder() { setAnswerObserver(nullptr); }
    AnswerRecorder(const AnswerRecorder&) = delete;
    AnswerRecorder& operator=(const AnswerRecorder&) = delete;

    // Called after each answer (on the answering thread), e.g. to stop the main loop.
    void setOnAnswer(std::function<void()> heard)
    {
        std::lock_guard guard(m_lock);
        m_onAnswer = std::move(heard);
    }
    // The answers to one callback id so far.
    std::vector<std::string> to(const std::string& callbackId)
    {
        std::lock_guard guard(m_lock);
        std::vector<std::string> out;
        for (auto& answer : m_answers) {
            if (answer.callbackId == callbackId)
                out.push_back(answer.json);
        }
        return out;
    }
    // Waits until the callback id has an answer that ends it (keepCallback false), then answers all
    // of its answers.
    std::vector<std::string> waitForLast(const std::string& callbackId)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] {
            for (auto& answer : m_answers) {
                if (answer.callbackId == callbackId && answer.json.ends_with("\"keepCallback\":false}"))
                    return true;
            }
            return false;
        });
        guard.unlock();
        return to(callbackId);
    }
    // Waits until the callback id has at least `count` answers.
    void waitForCount(const std::string& callbackId, size_t count)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] {
            size_t seen = 0;
            for (auto& answer : m_answers)
                seen += answer.callbackId == callbackId;
            return seen >= count;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
    std::function<void()> m_onAnswer;
};

// An application "app" whose directories live under a fresh home directory.
class ServicePluginHarness final {
public:
    ServicePluginHarness()
    {
        paths::setHomeDirectory(m_folder / "home");
        m_manifest.folder = m_folder / "www";
        m_manifest.id = "app";
        m_manifest.launchPath = "index.html";
        m_app = QNDCoreAppContext::contextWithManifest(m_manifest);
        auto& info = *m_app->appInfo();
        for (auto* directory : { &info.m_documentPath, &info.m_dataPath, &info.m_logPath, &info.m_tmpPath })
            paths::makeDirectories(*directory);
    }
    ~ServicePluginHarness() { paths::setHomeDirectory(""); }
    ServicePluginHarness(const ServicePluginHarness&) = delete;
    ServicePluginHarness& operator=(const ServicePluginHarness&) = delete;

    const TemporaryFolder& folder() const { return m_folder; }
    const rt::Ref<QNDCoreAppContext>& app() const { return m_app; }
    // The same application as a later start of the program sees it (same directories).
    rt::Ref<QNDCoreAppContext> restartedApp() const
    {
        return QNDCoreAppContext::contextWithManifest(m_manifest);
    }
    std::string dataPath() const { return m_app->appInfo()->dataPath()->utf8(); }
    std::string logPath() const { return m_app->appInfo()->logPath()->utf8(); }

    // A plug-in as the engine makes one for a feature (here without a frame).
    template <class Plugin> rt::Ref<Plugin> make(rt::Ref<QNDCoreAppContext> app = nullptr) const
    {
        auto made = Plugin::staticClass()->alloc();
        return rt::dynamicCast<Plugin>(rt::send<rt::Id>(made, rt::sel("initWithWebView:withAppContxt:"),
            static_cast<QNDCoreAppFrame*>(nullptr), (app ? app : m_app).get()));
    }

    // A script call: the method name and its arguments as a JSON array.
    static rt::Ref<PGMethod> call(std::string_view method, std::string_view argumentsJSON)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(argumentsJSON);
        EXPECT_TRUE(parsed.ok()) << argumentsJSON;
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        return PGMethod::method(nsstr("Test"), nsstr(method), arguments, nsstr("frame"));
    }
    // The result data of a synchronous call as text; "(none)" when there is none.
    static std::string syncCall(PGPlugin& plugin, std::string_view method, std::string_view argumentsJSON)
    {
        auto data = plugin.syncExecMethod(call(method, argumentsJSON));
        return data ? std::string(data->view()) : std::string("(none)");
    }
    static bool asyncCall(PGPlugin& plugin, std::string_view method, std::string_view argumentsJSON)
    {
        return plugin.execMethod(call(method, argumentsJSON));
    }

private:
    TemporaryFolder m_folder;
    AppManifest m_manifest;
    rt::Ref<QNDCoreAppContext> m_app;
};
