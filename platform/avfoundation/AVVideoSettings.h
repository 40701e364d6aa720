// The keys and values of video settings dictionaries and pixel buffer attributes, as the platform
// spells them: readers, writers and their pixel-buffer adaptors read the same dictionaries.
#pragma once

#include <string_view>

inline constexpr std::string_view AVVideoCodecKey = "AVVideoCodecKey";
inline constexpr std::string_view AVVideoWidthKey = "AVVideoWidthKey";
inline constexpr std::string_view AVVideoHeightKey = "AVVideoHeightKey";
inline constexpr std::string_view AVVideoScalingModeKey = "AVVideoScalingModeKey";
inline constexpr std::string_view AVVideoCompressionPropertiesKey = "AVVideoCompressionPropertiesKey";

// Inside the compression properties.
inline constexpr std::string_view AVVideoAverageBitRateKey = "AverageBitRate";
inline constexpr std::string_view AVVideoQualityKey = "Quality";
inline constexpr std::string_view AVVideoMaxKeyFrameIntervalKey = "MaxKeyFrameInterval";
inline constexpr std::string_view AVVideoProfileLevelKey = "ProfileLevel";
inline constexpr std::string_view AVVideoAllowFrameReorderingKey = "AllowFrameReordering";
inline constexpr std::string_view AVVideoExpectedSourceFrameRateKey = "ExpectedFrameRate";
inline constexpr std::string_view AVVideoAverageNonDroppableFrameRateKey = "AverageNonDroppableFrameRate";

// Codecs.
inline constexpr std::string_view AVVideoCodecTypeH264 = "avc1";
inline constexpr std::string_view AVVideoCodecTypeHEVC = "hvc1";
inline constexpr std::string_view AVVideoCodecTypeJPEG = "jpeg";

// H.264 profiles.
inline constexpr std::string_view AVVideoProfileLevelH264BaselineAutoLevel = "H264_Baseline_AutoLevel";
inline constexpr std::string_view AVVideoProfileLevelH264MainAutoLevel = "H264_Main_AutoLevel";
inline constexpr std::string_view AVVideoProfileLevelH264HighAutoLevel = "H264_High_AutoLevel";

// Scaling modes: how a picture of another size goes into the output size.
inline constexpr std::string_view AVVideoScalingModeFit = "AVVideoScalingModeFit";
inline constexpr std::string_view AVVideoScalingModeResize = "AVVideoScalingModeResize";
inline constexpr std::string_view AVVideoScalingModeResizeAspect = "AVVideoScalingModeResizeAspect";
inline constexpr std::string_view AVVideoScalingModeResizeAspectFill = "AVVideoScalingModeResizeAspectFill";

// Pixel buffer attributes (also the video settings of reader outputs). The pixel format is an
// OSType stored as an unsigned number, or an array of them of which the first is taken.
inline constexpr std::string_view kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr std::string_view kCVPixelBufferWidthKey = "Width";
inline constexpr std::string_view kCVPixelBufferHeightKey = "Height";
// Attributes that only describe how a buffer may be shared with other parts of the system; the
// buffers here are plain memory, so they are accepted and not read.
inline constexpr std::string_view kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";
inline constexpr std::string_view kCVPixelFormatOpenGLESCompatibility = "OpenGLESCompatibility";
