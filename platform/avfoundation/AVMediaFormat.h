// The platform's media-type texts, asset-loading states, error domain and metadata common keys.
#pragma once

// NSURLRequest.h needs NSURL complete.
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"

#include <string_view>

inline constexpr std::string_view AVMediaTypeVideo = "vide";
inline constexpr std::string_view AVMediaTypeAudio = "soun";
inline constexpr std::string_view AVMediaTypeText = "text";
inline constexpr std::string_view AVMediaTypeSubtitle = "sbtl";
inline constexpr std::string_view AVMediaTypeMetadata = "meta";

inline constexpr std::string_view AVFoundationErrorDomain = "AVFoundationErrorDomain";

// The platform's codes in AVFoundationErrorDomain that the stand-in answers.
enum : long {
    AVErrorUnknown = -11800,
    AVErrorFileFormatNotRecognized = -11828,
    AVErrorFailedToParse = -11853,
};

// The codes the frame decoder, the image generator and video compositions answer.
enum : long {
    AVErrorOutOfMemory = -11801,
    AVErrorDecodeFailed = -11821,
    AVErrorInvalidSourceMedia = -11822,
    AVErrorNoImageAtTime = -11832,
    AVErrorDecoderNotFound = -11833,
    AVErrorInvalidVideoComposition = -11841,
};

// Where a value of an asset stands after loadValuesAsynchronouslyForKeys.
enum class AVKeyValueStatus : long { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

// Metadata formats the stand-in reports (the identifiers of the platform where it has one).
inline constexpr std::string_view AVMetadataFormatID3Metadata = "org.id3";
inline constexpr std::string_view AVMetadataFormatiTunesMetadata = "com.apple.itunes";
inline constexpr std::string_view AVMetadataFormatQuickTimeUserData = "com.apple.quicktime.udta";
inline constexpr std::string_view AVMetadataFormatQuickTimeMetadata = "com.apple.quicktime.mdta";
inline constexpr std::string_view AVMetadataFormatVorbisComment = "org.xiph.vorbis-comment";

inline constexpr std::string_view AVMetadataCommonKeyTitle = "title";
inline constexpr std::string_view AVMetadataCommonKeyCreator = "creator";
inline constexpr std::string_view AVMetadataCommonKeySubject = "subject";
inline constexpr std::string_view AVMetadataCommonKeyDescription = "description";
inline constexpr std::string_view AVMetadataCommonKeyPublisher = "publisher";
inline constexpr std::string_view AVMetadataCommonKeyCreationDate = "creationDate";
inline constexpr std::string_view AVMetadataCommonKeyType = "type";
inline constexpr std::string_view AVMetadataCommonKeyLanguage = "language";
inline constexpr std::string_view AVMetadataCommonKeyCopyrights = "copyrights";
inline constexpr std::string_view AVMetadataCommonKeyAlbumName = "albumName";
inline constexpr std::string_view AVMetadataCommonKeyAuthor = "author";
inline constexpr std::string_view AVMetadataCommonKeyArtist = "artist";
inline constexpr std::string_view AVMetadataCommonKeyLocation = "location";
inline constexpr std::string_view AVMetadataCommonKeyMake = "make";
inline constexpr std::string_view AVMetadataCommonKeyModel = "model";
inline constexpr std::string_view AVMetadataCommonKeySoftware = "software";
