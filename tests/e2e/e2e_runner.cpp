// Runs one packaged application with shellapp --exit-on-idle and checks its standard output: every
// line of the application's expected.txt must appear, in that order, among the output lines.
//     e2e_runner SHELLAPP APP_FOLDER DATA_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_runner SHELLAPP APP_FOLDER DATA_FOLDER\n");
        return 2;
    }
    std::string shellapp = argv[1], app = argv[2], data = argv[3];
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    std::string command = shellQuoted(shellapp) + " --app " + shellQuoted(app) + " --data " + shellQuoted(data) + " --exit-on-idle --timeout 30";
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "shellapp ended with status %d\n--- stdout\n%s", WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.c_str());
        return 1;
    }
    std::ifstream expectedFile(std::filesystem::path(app) / "expected.txt");
    std::string expectedText((std::istreambuf_iterator<char>(expectedFile)), std::istreambuf_iterator<char>());
    auto lines = linesOf(output);
    size_t position = 0;
    for (auto& want : linesOf(expectedText)) {
        while (position < lines.size() && lines[position] != want)
            ++position;
        if (position == lines.size()) {
            std::fprintf(stderr, "missing (or out of order): %s\n--- stdout\n%s", want.c_str(), output.c_str());
            return 1;
        }
        ++position;
    }
    std::printf("%s: every expected line appeared\n", app.c_str());
    return 0;
}
