// The process arguments as the engine keeps them: written once by the process entry before the
// application runs, read by the engine and its plug-ins.
#pragma once

extern int _kivArgc;
extern char** _kivArgv;
