#include "plugins/capture/ScanReader.h"

std::shared_ptr<ScanReader> ScanReader::multiFormat()
{
    return nullptr;
}
