// The engine bridge's answers to the foundation library.
#pragma once

class JZKivBridge final {
public:
    // Whether the application runs as the base package (the debugging playground), in which the
    // foundation library leaves failure texts for the console. Off unless the engine turns it on.
    static bool isBaseIpa();
    static void setIsBaseIpa(bool value);
};
