// The typed-script runtime and the compiled typed-script modules are loaded at launch, not linked:
// the program binds none of their symbols, so it runs (and typed-script calls answer "undefined
// class") without them. Their classes register themselves as each library loads.
#pragma once

#include <string>
#include <vector>

struct TypedScriptLoad final {
    bool foundationLoaded { false };
    // The modules loaded, by file path, in the order they were loaded.
    std::vector<std::string> modules;
    // One line for each library that could not be loaded, saying which and why.
    std::vector<std::string> problems;
};

// Loads the runtime library from `foundationPath` (a bare file name is looked for where the dynamic
// loader looks), then every "*.so" file of `modulesFolder` in name order. Without the runtime no
// module is loaded, since each would bring the runtime in with it. An empty folder name, or a
// folder that does not exist, loads no module. Libraries stay loaded for the life of the process.
TypedScriptLoad loadTypedScriptLibraries(const std::string& foundationPath, const std::string& modulesFolder);
