// Runs the built shellapp (SHELLAPP_PATH, given by the build) on a packaged application, as a
// person would: `--exit-on-idle` to run a page to its end, or until the test kills it. Its
// standard output and error come back through one pipe.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Writes a packaged application: its manifest (id and features) and its launch page.
inline void writePackagedApp(
    const std::string& folder, std::string_view id, std::string_view featuresJSON, std::string_view page)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/manifest.json")
        << "{\"id\":\"" << id << "\",\"name\":\"" << id
        << "\",\"version\":\"1.0\",\"launch_path\":\"index.html\",\"features\":" << featuresJSON << "}";
    std::ofstream(folder + "/index.html")
        << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>\n"
        << page << "\n</script></body></html>";
}

enum class ShellappEnd : uint8_t { OnIdle, WhenKilled };

class ShellappProcess final {
public:
    ShellappProcess(const std::string& app, const std::string& data, ShellappEnd end)
    {
        std::vector<std::string> arguments { SHELLAPP_PATH, "--app", app, "--data", data };
        if (end == ShellappEnd::OnIdle) {
            arguments.insert(arguments.end(), { "--exit-on-idle", "--timeout", "60" });
        }
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        m_read = pipeFds[0];
    }
    ~ShellappProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_read >= 0)
            ::close(m_read);
    }
    ShellappProcess(const ShellappProcess&) = delete;
    ShellappProcess& operator=(const ShellappProcess&) = delete;

    // Reads until an output line contains `fragment`; false when the output ended first.
    bool waitForLine(std::string_view fragment)
    {
        while (true) {
            size_t end;
            while ((end = m_output.find('\n', m_scanned)) != std::string::npos) {
                std::string_view line(m_output.data() + m_scanned, end - m_scanned);
                m_scanned = end + 1;
                if (line.find(fragment) != std::string_view::npos)
                    return true;
            }
            if (!readMore())
                return false;
        }
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        finish();
    }
    // Reads everything and answers the exit status (-1 when a signal ended it).
    int wait()
    {
        while (readMore()) { }
        return finish();
    }
    const std::string& output() const { return m_output; }

private:
    bool readMore()
    {
        char buffer[4096];
        ssize_t got = ::read(m_read, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_output.append(buffer, static_cast<size_t>(got));
        return true;
    }
    int finish()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_status;
    }

    pid_t m_pid { -1 };
    int m_read { -1 };
    int m_status { -1 };
    std::string m_output;
    size_t m_scanned { 0 };
};

// The output lines of a run that ended on idle; fails the test when it did not end well.
inline std::vector<std::string> runToIdle(const std::string& app, const std::string& data)
{
    ShellappProcess process(app, data, ShellappEnd::OnIdle);
    int status = process.wait();
    EXPECT_EQ(status, 0) << process.output();
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string& text = process.output();
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}
