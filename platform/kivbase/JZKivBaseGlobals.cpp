#include "platform/kivbase/JZKivBaseGlobals.h"

int _kivArgc = 0;
char** _kivArgv = nullptr;
