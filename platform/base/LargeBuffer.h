// Large buffers that are filled once, front to back (a response body as it arrives, a decoded
// picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace largebuffer {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages, for a
// buffer of at least a few MiB; smaller ones are left alone. Filling hundreds of MiB page by page
// costs more in page faults than the copying itself. Only a hint: nothing changes when the kernel
// declines it.
void adviseHugePages(void* data, size_t size);

// `size` zero bytes, given huge pages before the first write when they hold enough of them: the
// page faults of a fresh 48 MB picture took ten times as long as with huge pages on a virtual
// machine, where every 4 KiB page faulted in costs a trip through the host.
std::vector<uint8_t> zeroedBytes(size_t size);

} // namespace largebuffer
