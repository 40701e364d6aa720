#include "shell/TypedScriptLibraries.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace {

// Loads one library for good; the loader's own message when it cannot.
std::string openLibrary(const std::string& path)
{
    // Global, so a module's symbols resolve against the very runtime the program loaded.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
        return {};
    const char* why = dlerror();
    return why ? why : "the library could not be loaded";
}

} // namespace

TypedScriptLoad loadTypedScriptLibraries(const std::string& foundationPath, const std::string& modulesFolder)
{
    TypedScriptLoad load;
    if (auto problem = openLibrary(foundationPath); !problem.empty()) {
        load.problems.push_back("the typed-script runtime was not loaded (" + problem
            + "); typed-script calls answer \"undefined class\"");
        return load;
    }
    load.foundationLoaded = true;
    if (modulesFolder.empty())
        return load;

    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(modulesFolder, error))
        return load;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(modulesFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".so" && it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (error)
        load.problems.push_back(
            "the modules folder \"" + modulesFolder + "\" could not be read: " + error.message());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        if (auto problem = openLibrary(file.string()); !problem.empty())
            load.problems.push_back(
                "the typed-script module \"" + file.string() + "\" was not loaded: " + problem);
        else
            load.modules.push_back(file.string());
    }
    return load;
}
