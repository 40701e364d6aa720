// Where the uikit tests find their fixture files.
#pragma once

#include <filesystem>
#include <string>

// The path of `name` in this folder's testdata/.
inline std::string testdata(const char* name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
}
