#include "plugins/capture/ScanLuminance.h"

ScanLuminance ScanLuminance::fromImage(const CGImage&)
{
    return {};
}
ScanLuminance ScanLuminance::inverted() const
{
    return *this;
}
rt::Ref<CGImage> ScanLuminance::image() const
{
    return nullptr;
}
ScanLuminance scanHybridBinarize(const ScanLuminance& source)
{
    return source;
}
