// Large buffers that are filled once, front to back (a response body as it arrives).
#pragma once

#include <cstddef>

namespace largebuffer {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages, for a
// buffer of at least a few MiB; smaller ones are left alone. Filling hundreds of MiB page by page
// costs more in page faults than the copying itself. Only a hint: nothing changes when the kernel
// declines it.
void adviseHugePages(void* data, size_t size);

} // namespace largebuffer
