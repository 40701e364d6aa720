// The application's own directories. Everything the system keeps lives under one home (data)
// directory: $XDG_DATA_HOME/shellapp, else ~/.local/share/shellapp, unless a test or the command
// line chose another. The derived directories are made on demand, each time they are asked for.
#pragma once

#include "platform/runtime/Object.h"

#include <cstdio>
#include <string>
#include <string_view>

class NSArray;
class NSString;

namespace paths {

// The home directory that applies when none was set.
std::string defaultHomeDirectory();
// Moves the home directory (made absolute); the empty text restores the default. Thread-safe.
void setHomeDirectory(std::string_view path);
// The current home directory, created when missing.
std::string homeDirectory();
// home/Documents
std::string documentsDirectory();
// home/Library
std::string libraryDirectory();
// home/Library/Caches
std::string cachesDirectory();
// home/Library/Preferences
std::string preferencesDirectory();
// home/tmp
std::string temporaryDirectory();

// `base` + "/" + `component` without doubling the slash.
std::string join(std::string_view base, std::string_view component);
// Makes `path` and any missing parents; true when it is a directory afterwards.
bool makeDirectories(std::string_view path);

// `path` opened with open(2) `flags` (a file O_CREAT makes gets mode 0666 less the umask), never
// through a symbolic link at its last component: a link planted or moved there by a page would
// carry a write to wherever it points. Writers of files named by pages (working and temporary files
// included) open them so, after the path was checked. -1 with errno set (ELOOP for a link).
int openWithoutFollowing(std::string_view path, int flags);
// The same as a stdio stream: "r" / "r+" open what is there, "w" / "w+" make or empty it (any "b"
// is ignored). Nothing with errno set.
std::FILE* fopenWithoutFollowing(std::string_view path, std::string_view mode);

} // namespace paths

// The platform's NSHomeDirectory().
rt::Ref<NSString> NSHomeDirectory();
// The platform's NSTemporaryDirectory(): the tmp directory with a trailing "/".
rt::Ref<NSString> NSTemporaryDirectory();

enum NSSearchPathDirectory : unsigned long {
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
};
enum NSSearchPathDomainMask : unsigned long { NSUserDomainMask = 1 };

// The one user-domain directory of that kind (created), as an array of one text like the platform's;
// the empty array for other domains.
rt::Ref<NSArray> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, NSSearchPathDomainMask domains);
