// The process entry. The engine is not part of this build yet: the program checks the application
// folder it was given and reports what the platform layer offers, so the build and run path is
// exercised end to end.
#include "platform/runtime/Class.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    std::filesystem::path app = argc > 1 ? argv[1] : "apps/demo";
    if (!std::filesystem::is_directory(app)) {
        std::fprintf(stderr, "shellapp: no application folder at %s\n", app.c_str());
        return 1;
    }
    std::printf("shellapp: application folder %s\n", std::filesystem::absolute(app).c_str());
    std::printf("shellapp: %zu runtime classes registered; the engine is not built yet, nothing to run\n",
        rt::Class::all().size());
    return 0;
}
