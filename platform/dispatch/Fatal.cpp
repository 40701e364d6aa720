#include "platform/dispatch/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace dsp::detail {

void fatal(const char* message)
{
    std::fprintf(stderr, "dispatch: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

} // namespace dsp::detail
