// A running application whose feature "File" is the file plug-in, and calls to it as a page makes
// them: a message text through the launch frame, answered by callback id.
#pragma once

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "plugins/services/PGFile.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

// One answer to a call, decoded.
struct FileAnswer final {
    int status { 0 };
    rt::Id message;
    std::string json;

    // The answer whose JSON text (a QNDPluginResult's) is `text`.
    static FileAnswer fromJSON(std::string text)
    {
        FileAnswer answer;
        answer.json = std::move(text);
        auto parsed = NSJSONSerialization::JSONObjectWithData(answer.json);
        auto result = parsed ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        if (result) {
            auto status = rt::dynamicCast<NSNumber>(result->objectForKey("status"));
            answer.status = status ? status->intValue() : 0;
            answer.message = result->objectForKey("message");
        }
        return answer;
    }

    bool ok() const { return status == 1; }
    long long code() const { return integer("code"); }
    std::string errorText() const { return text("message"); }
    // The message itself as text (an empty text when it is none).
    std::string asText() const
    {
        auto value = rt::dynamicCast<NSString>(message);
        return value ? value->utf8() : std::string();
    }
    long long asInteger() const
    {
        auto value = rt::dynamicCast<NSNumber>(message);
        return value ? value->longLongValue() : -1;
    }
    rt::Ref<NSDictionary> dictionary() const { return rt::dynamicCast<NSDictionary>(message); }
    std::string text(std::string_view key) const
    {
        auto dict = dictionary();
        auto value = dict ? rt::dynamicCast<NSString>(dict->objectForKey(key)) : nullptr;
        return value ? value->utf8() : std::string();
    }
    long long integer(std::string_view key) const
    {
        auto dict = dictionary();
        auto value = dict ? rt::dynamicCast<NSNumber>(dict->objectForKey(key)) : nullptr;
        return value ? value->longLongValue() : -1;
    }
    double number(std::string_view key) const
    {
        auto dict = dictionary();
        auto value = dict ? rt::dynamicCast<NSNumber>(dict->objectForKey(key)) : nullptr;
        return value ? value->doubleValue() : -1;
    }
};

// A path as a JSON text (quotes and backslashes escaped).
inline std::string jsonQuoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

class PGFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("app/manifest.json",
            R"({"id": "files", "name": "Files", "version": "1.0", "launch_path": "pages/index.html", "features": {"File": "PGFile"}})");
        m_folder.write("app/pages/index.html", "<html><title>files</title></html>");
        m_folder.write("app/pages/notes.txt", "package notes");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "H5WEWebEngine");
        ASSERT_TRUE(m_frame);
        m_plugin = rt::dynamicCast<PGFile>(m_frame->pluginForFeature("File"));
        ASSERT_TRUE(m_plugin);
        setAnswerObserver([this](const std::string&, const std::string& callbackId, const std::string& json) {
            std::lock_guard guard(m_lock);
            m_answers.emplace(callbackId, json);
            if (!dsp::isMainThread())
                ++m_answersOffMain;
            if (callbackId == m_awaited)
                dsp::stopMainLoop();
        });
        m_www = PTPathUtil::standardizingPath(m_folder / "app");
        m_doc = m_www.substr(0, m_www.size() - 3) + "data/apps/files/doc";
        m_documents = m_www.substr(0, m_www.size() - 3) + "data/Documents";
        m_downloads = m_www.substr(0, m_www.size() - 3) + "data/Downloads";
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
        UIDocumentPickerViewController::resetForTests();
    }

    // Calls script method `method` with a fresh callback id followed by `arguments` (JSON texts
    // separated by commas, as they follow the callback id in the message) and waits for its answer.
    FileAnswer call(std::string_view method, std::string_view arguments)
    {
        std::string callbackId = send(method, arguments);
        for (;;) {
            if (auto answer = answerOf(callbackId))
                return *answer;
            dsp::runMainLoop();
        }
    }

    // Sends the call and answers its callback id without waiting.
    std::string send(std::string_view method, std::string_view arguments)
    {
        std::string callbackId = "cb" + std::to_string(++m_calls);
        {
            std::lock_guard guard(m_lock);
            m_awaited = callbackId;
        }
        std::string message = "[\"File\",\"" + std::string(method) + "\",[\"" + callbackId + "\"";
        if (!arguments.empty())
            message += "," + std::string(arguments);
        m_frame->handleScriptMessage(message + "]]");
        return callbackId;
    }

    std::optional<FileAnswer> answerOf(const std::string& callbackId)
    {
        std::lock_guard guard(m_lock);
        auto found = m_answers.find(callbackId);
        if (found == m_answers.end())
            return std::nullopt;
        return FileAnswer::fromJSON(found->second);
    }

    // How many answers were sent from another thread than the main thread.
    int answersOffMain()
    {
        std::lock_guard guard(m_lock);
        return m_answersOffMain;
    }

    // How many answers were sent at all.
    size_t answerTotal()
    {
        std::lock_guard guard(m_lock);
        return m_answers.size();
    }

    // How many answers a callback id received.
    size_t answerCount(const std::string& callbackId)
    {
        std::lock_guard guard(m_lock);
        return m_answers.count(callbackId);
    }

    // The result data of a synchronous call.
    std::string callSync(std::string_view method, std::string_view arguments)
    {
        auto data = m_frame->handleSyncScriptMessage(
            "[\"File\",\"" + std::string(method) + "\",[" + std::string(arguments) + "]]");
        return data ? std::string(data->view()) : std::string("(none)");
    }

    // A system path as a JSON text.
    static std::string quoted(std::string_view text) { return jsonQuoted(text); }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<PGFile> m_plugin;
    // The roots as the plug-in sees them.
    std::string m_www, m_doc, m_documents, m_downloads;

private:
    std::mutex m_lock;
    std::multimap<std::string, std::string> m_answers;
    std::string m_awaited;
    int m_calls { 0 };
    int m_answersOffMain { 0 };
};
