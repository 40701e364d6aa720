// Runs one packaged application with shellapp --exit-on-idle and checks its standard output: every
// line of the application's expected.txt must appear, in that order, among the output lines.
// "@APP_URL@" in an expected line stands for the file URL of the application folder the program
// runs (the pages' own addresses begin with it; the copy, for an application served a page).
//     e2e_runner SHELLAPP APP_FOLDER DATA_FOLDER [OPTIONS]
// Options (an application lists its own, one a line, in its runner-args file):
//     --timeout S       shellapp's --timeout (default 30)
//     --status N        the exit status expected (default 0)
//     --stderr          expected lines are looked for in standard output and error together
//     --serve-delay MS  serves GET /slow on 127.0.0.1, answering "slow answer" after MS ms; the
//                       application runs from a copy whose index.html has @SERVER@ replaced by
//                       the server's origin
//     --shellapp-arg A  one more argument for shellapp (repeatable); "@APP@" in it becomes the
//                       application folder (say, a fixture the microphone hears)
#include "platform/uikit/LocalServer_test.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string textOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A server whose one page answers late. A handler still waiting when the run is over is let go at
// once, so a run that ends early does not wait out the delay.
class SlowServer final {
public:
    explicit SlowServer(std::chrono::milliseconds delay)
    {
        m_server.server().Get("/slow", [this, delay](const httplib::Request&, httplib::Response& response) {
            std::unique_lock guard(m_lock);
            m_stopping.wait_for(guard, delay, [this] { return m_stopped; });
            response.set_content("slow answer", "text/plain");
        });
    }
    ~SlowServer()
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        m_stopping.notify_all();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }

private:
    std::mutex m_lock;
    std::condition_variable m_stopping;
    bool m_stopped { false };
    // Last: it stops (and waits for its handlers) before the state they use goes.
    LocalServer m_server;
};

// The application copied into `to`, with @SERVER@ in its page replaced by `origin`.
std::string copyServedApp(const std::string& app, const std::string& to, const std::string& origin)
{
    std::filesystem::copy(app, to, std::filesystem::copy_options::recursive);
    auto page = std::filesystem::path(to) / "index.html";
    std::string text = textOf(page);
    for (size_t at; (at = text.find("@SERVER@")) != std::string::npos;)
        text.replace(at, 8, origin);
    std::ofstream(page, std::ios::binary | std::ios::trunc) << text;
    return to;
}

// The file URL of a folder, as pages see their address: its absolute path, percent-encoded.
std::string fileURLOf(const std::string& folder)
{
    std::string path = std::filesystem::absolute(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: e2e_runner SHELLAPP APP_FOLDER DATA_FOLDER [OPTIONS]\n");
        return 2;
    }
    std::string shellapp = argv[1], app = argv[2], data = argv[3];
    std::string timeout = "30";
    int wantedStatus = 0;
    bool withErrors = false;
    std::optional<std::chrono::milliseconds> serveDelay;
    std::string extraArguments;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--timeout" && hasValue) {
            timeout = argv[++i];
        } else if (option == "--status" && hasValue) {
            wantedStatus = std::atoi(argv[++i]);
        } else if (option == "--stderr") {
            withErrors = true;
        } else if (option == "--serve-delay" && hasValue) {
            serveDelay = std::chrono::milliseconds(std::atol(argv[++i]));
        } else if (option == "--shellapp-arg" && hasValue) {
            std::string argument = argv[++i];
            for (size_t at; (at = argument.find("@APP@")) != std::string::npos;)
                argument.replace(at, 5, app);
            extraArguments += " " + shellQuoted(argument);
        } else {
            std::fprintf(stderr, "e2e_runner: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    std::unique_ptr<SlowServer> server;
    std::string runApp = app;
    if (serveDelay) {
        server = std::make_unique<SlowServer>(*serveDelay);
        std::filesystem::create_directories(data);
        runApp = copyServedApp(app, data + "/served-app", server->origin());
    }
    std::string command = shellQuoted(shellapp) + " --app " + shellQuoted(runApp) + " --data "
        + shellQuoted(data) + " --exit-on-idle --timeout " + shellQuoted(timeout) + extraArguments
        + (withErrors ? " 2>&1" : "");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        std::perror("popen");
        return 2;
    }
    std::string output;
    char buffer[4096];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != wantedStatus) {
        std::fprintf(stderr, "shellapp ended with status %d\n--- stdout\n%s",
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.c_str());
        return 1;
    }
    std::string expectedText = textOf(std::filesystem::path(app) / "expected.txt");
    auto lines = linesOf(output);
    size_t position = 0;
    std::string appURL = fileURLOf(runApp);
    for (auto want : linesOf(expectedText)) {
        for (size_t at; (at = want.find("@APP_URL@")) != std::string::npos;)
            want.replace(at, 9, appURL);
        while (position < lines.size() && lines[position] != want)
            ++position;
        if (position == lines.size()) {
            std::fprintf(
                stderr, "missing (or out of order): %s\n--- stdout\n%s", want.c_str(), output.c_str());
            return 1;
        }
        ++position;
    }
    std::printf("%s: every expected line appeared\n", app.c_str());
    return 0;
}
