// The plug-in behind the page scripts' cache API: `clear` empties everything the application
// caches (the shared cookie store, the shared URL cache and the caches directory), `calculate`
// answers the size of the caches directory in bytes.
//
//     clear:      [callback id]  answers the text "sucess"
//     calculate:  [callback id]  answers the size (measured on a background queue)
// A call without arguments gets no answer.
#pragma once

#include "platform/kivbase/PGPlugin.h"

#include <string>

class PGCache final : public PGPlugin {
    RT_CLASS(PGCache, PGPlugin)
public:
    PGCache() = default;

    void clear(PGMethod*);
    void calculate(PGMethod*);
    // The caches directory: the user library directory's "Caches", worked out once.
    const std::string& getCacheFile();

private:
    std::string m_cacheFileName;
};
