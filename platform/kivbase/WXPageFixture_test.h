// The ground of a weex page test: a folder of its own for bundles, the SDK's instances forgotten
// when it ends, and the pages' console captured.
#pragma once

#include "platform/base/NSURL.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPage.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/uikit/web/WebConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

class WXPageFixture : public ::testing::Test {
protected:
    explicit WXPageFixture(const std::string& folderName)
        : m_folder { std::filesystem::temp_directory_path()
            / (folderName + "-" + std::to_string(::getpid())) }
    {
        std::filesystem::create_directories(m_folder);
    }
    ~WXPageFixture() override
    {
        // A dropped page lets its context go in a later turn.
        dsp::runUntilIdle();
        WXSDKManager::reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // A page of `script`, written as the folder's "page.weex.js", made but not run.
    std::shared_ptr<WXPage> makePage(const std::string& script)
    {
        auto path = m_folder / "page.weex.js";
        std::ofstream(path) << script;
        return WXPage::create(NSURL::fileURLWithPath(path.string()), "app");
    }

    // Opens `m_page` of `script` with a root view of `size` points, runs it and lets it settle.
    void open(const std::string& script, CGSize size = { 375, 600 })
    {
        m_page = makePage(script);
        m_page->instance()->componentManager()->rootView()->setFrame(CGRect { {}, size });
        m_page->run();
        dsp::runUntilIdle();
    }
    // Runs more script in the open page and lets it settle.
    void run(const std::string& script)
    {
        m_page->page().runScript(script, "test", 1);
        dsp::runUntilIdle();
    }
    // Closes the open page, if any; fixtures call it before they take their engine down.
    void closePage()
    {
        if (m_page)
            m_page->close();
        m_page = nullptr;
    }

    std::filesystem::path m_folder;
    webconsole::Capture m_console;
    std::shared_ptr<WXPage> m_page;
};
