// What --photos and --photos-permission do at launch: the photo library is built from the folder
// (when one is given) and takes the permission, before any page can ask for it.
#pragma once

#include "shell/CommandLine.h"

#include <string>

// Builds the library and sets its permission (ask-grant when none is given); answers why the
// folder cannot be used, or nothing. The folder is only read.
std::string applyPhotosOptions(const CommandLine& line);
