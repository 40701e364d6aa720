#include "platform/avfoundation/AVComposition.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <algorithm>
#include <limits>

namespace {

using av::SourceSegment;
using Segments = std::vector<SourceSegment>;

bool isNonNegativeNumeric(CMTime time)
{
    return CMTIME_IS_NUMERIC(time) && CMTimeCompare(time, kCMTimeZero) >= 0;
}

// A range an edit can take: numeric, starting at or after zero, not empty.
bool isEditableRange(CMTimeRange range)
{
    return CMTIMERANGE_IS_VALID(range) && isNonNegativeNumeric(range.start)
        && CMTIME_IS_NUMERIC(range.duration) && CMTimeCompare(range.duration, kCMTimeZero) > 0
        && CMTIME_IS_NUMERIC(CMTimeRangeGetEnd(range));
}

SourceSegment emptySegment(CMTime duration)
{
    return { nullptr, 0, kCMTimeRangeInvalid, CMTimeRangeMake(kCMTimeZero, duration) };
}

CMTime endOf(const Segments& segments)
{
    return segments.empty() ? kCMTimeZero : CMTimeRangeGetEnd(segments.back().target);
}

// Lays the segments end to end from zero, drops those that last nothing and joins neighbouring
// empty ones. False when a time does not fit (the edit is then dropped).
bool normalize(Segments& segments)
{
    Segments laid;
    laid.reserve(segments.size());
    CMTime cursor = kCMTimeZero;
    for (auto& segment : segments) {
        if (!CMTIME_IS_NUMERIC(segment.target.duration)
            || CMTimeCompare(segment.target.duration, kCMTimeZero) < 0)
            return false;
        if (CMTimeCompare(segment.target.duration, kCMTimeZero) == 0)
            continue;
        if (segment.isEmpty() && !laid.empty() && laid.back().isEmpty()) {
            CMTime joined = CMTimeAdd(laid.back().target.duration, segment.target.duration);
            if (!CMTIME_IS_NUMERIC(joined))
                return false;
            laid.back().target.duration = joined;
        } else {
            segment.target.start = cursor;
            laid.push_back(segment);
        }
        // The next segment starts where a reader finds this one's end. A joined segment's length and
        // a running sum of the pieces' lengths can round apart when the timescales have no common
        // multiple fine enough, and would leave a gap or an overlap.
        cursor = CMTimeRangeGetEnd(laid.back().target);
        if (!CMTIME_IS_NUMERIC(cursor))
            return false;
    }
    segments = std::move(laid);
    return true;
}

// Cuts the segment under `time` in two there. Answers the index of the first segment that starts at
// or after `time` (the count when none does); nothing when the cut cannot be represented.
std::optional<size_t> splitAt(Segments& segments, CMTime time)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const SourceSegment& segment = segments[i];
        int atStart = CMTimeCompare(time, segment.target.start);
        if (atStart <= 0)
            return i;
        CMTime end = CMTimeRangeGetEnd(segment.target);
        if (CMTimeCompare(time, end) >= 0)
            continue;
        SourceSegment left = segment, right = segment;
        left.target = CMTimeRangeFromTimeToTime(segment.target.start, time);
        right.target = CMTimeRangeFromTimeToTime(time, end);
        if (!segment.isEmpty()) {
            auto first = av::clipSegment(segment, left.target);
            auto second = av::clipSegment(segment, right.target);
            if (!first || !second)
                return std::nullopt;
            left = *first;
            right = *second;
        }
        if (!CMTIME_IS_NUMERIC(left.target.duration) || !CMTIME_IS_NUMERIC(right.target.duration))
            return std::nullopt;
        segments[i] = left;
        segments.insert(segments.begin() + static_cast<long>(i) + 1, right);
        return i + 1;
    }
    return segments.size();
}

// Makes the timeline reach `time`, with an empty segment over any gap.
bool extendTo(Segments& segments, CMTime time)
{
    CMTime end = endOf(segments);
    if (CMTimeCompare(time, end) <= 0)
        return true;
    CMTime gap = CMTimeSubtract(time, end);
    if (!CMTIME_IS_NUMERIC(gap))
        return false;
    segments.push_back(emptySegment(gap));
    return normalize(segments);
}

rt::Ref<NSError> editError(std::string_view reason)
{
    return NSError::error(AVFoundationErrorDomain, AVErrorUnknown,
        NSDictionary::dictionary(
            { { nsstr(NSLocalizedDescriptionKey), nsstr("The operation could not be completed") },
                { nsstr(NSDebugDescriptionErrorKey), nsstr(reason) } }));
}

rt::Ref<NSArray> arrayOfTracks(const std::vector<rt::Ref<AVCompositionTrack>>& tracks)
{
    std::vector<rt::Id> items(tracks.begin(), tracks.end());
    return rt::make<NSArray>(std::move(items));
}

} // namespace

// ---- AVCompositionTrackSegment

rt::Ref<AVCompositionTrackSegment> AVCompositionTrackSegment::compositionTrackSegmentWithURL(
    rt::Ref<NSURL> url, CMPersistentTrackID trackID, CMTimeRange sourceTimeRange, CMTimeRange targetTimeRange)
{
    auto segment = rt::make<AVCompositionTrackSegment>();
    segment->m_url = std::move(url);
    segment->m_trackID = trackID;
    segment->m_mapping = CMTimeMappingMake(sourceTimeRange, targetTimeRange);
    return segment;
}

rt::Ref<AVCompositionTrackSegment> AVCompositionTrackSegment::compositionTrackSegmentWithTimeRange(
    CMTimeRange timeRange)
{
    auto segment = rt::make<AVCompositionTrackSegment>();
    segment->m_mapping = CMTimeMappingMakeEmpty(timeRange);
    return segment;
}

RT_IMPLEMENT(AVCompositionTrackSegment)
{
    cls.classMethod<&AVCompositionTrackSegment::compositionTrackSegmentWithURL>(
        "compositionTrackSegmentWithURL:trackID:sourceTimeRange:targetTimeRange:");
    cls.classMethod<&AVCompositionTrackSegment::compositionTrackSegmentWithTimeRange>(
        "compositionTrackSegmentWithTimeRange:");
    cls.method<&AVCompositionTrackSegment::sourceURL>("sourceURL");
    cls.method<&AVCompositionTrackSegment::sourceTrackID>("sourceTrackID");
}

// ---- AVCompositionTrack

CMTimeRange AVCompositionTrack::timeRange() const
{
    std::lock_guard guard(m_lock);
    return CMTimeRangeMake(kCMTimeZero, endOf(m_segments));
}

rt::Ref<NSArray> AVCompositionTrack::segments() const
{
    std::vector<rt::Id> items;
    for (auto& segment : sourceSegmentList()) {
        if (segment.isEmpty())
            items.push_back(AVCompositionTrackSegment::compositionTrackSegmentWithTimeRange(segment.target));
        else
            items.push_back(AVCompositionTrackSegment::compositionTrackSegmentWithURL(
                segment.url, segment.sourceTrackID, segment.source, segment.target));
    }
    return rt::make<NSArray>(std::move(items));
}

CGSize AVCompositionTrack::naturalSize() const
{
    std::lock_guard guard(m_lock);
    return m_naturalSize;
}

CGAffineTransform AVCompositionTrack::preferredTransform() const
{
    std::lock_guard guard(m_lock);
    return m_description.preferredTransform;
}

bool AVCompositionTrack::isPlayable() const
{
    std::lock_guard guard(m_lock);
    return m_playable;
}

std::vector<av::SourceSegment> AVCompositionTrack::sourceSegmentList() const
{
    std::lock_guard guard(m_lock);
    return m_segments;
}

void AVCompositionTrack::adoptDescription(Description description, AVAsset* owner)
{
    std::lock_guard guard(m_lock);
    m_description = std::move(description);
    m_asset = rt::Weak<AVAsset>(owner);
}

void AVCompositionTrack::adoptContent(const AVCompositionTrack& other, AVAsset* owner)
{
    std::scoped_lock guard(m_lock, other.m_lock);
    m_description = other.m_description;
    m_segments = other.m_segments;
    m_naturalSize = other.m_naturalSize;
    m_playable = other.m_playable;
    m_asset = rt::Weak<AVAsset>(owner);
}

RT_IMPLEMENT(AVCompositionTrack) { }

// ---- AVMutableCompositionTrack

bool AVMutableCompositionTrack::edit(const std::function<bool(Segments&)>& change)
{
    std::lock_guard guard(m_lock);
    Segments copy = m_segments;
    if (!change(copy) || !normalize(copy) || copy.size() > kMaximumSegmentCount)
        return false;
    m_segments = std::move(copy);
    return true;
}

bool AVMutableCompositionTrack::insertTimeRange(
    CMTimeRange timeRange, const rt::Ref<AVAssetTrack>& track, CMTime startTime, rt::Ref<NSError>* error)
{
    if (!track) {
        setError(error, editError("No source track"));
        return false;
    }
    if (!isEditableRange(timeRange) || !isNonNegativeNumeric(startTime)) {
        setError(error, editError("The time range or the insertion time is not valid"));
        return false;
    }
    if (track->mediaTypeText() != mediaTypeText()) {
        setError(error, editError("The source track has another media type"));
        return false;
    }
    // The source covers its track's range; a file's duration may reach a little further than the
    // track's own (the container's rounding), and that is still the source.
    CMTimeRange covered = track->timeRange();
    if (auto asset = track->asset(); asset && !dynamic_cast<const AVCompositionTrack*>(track.get())) {
        CMTime assetEnd = asset->duration();
        if (CMTIME_IS_NUMERIC(assetEnd))
            covered = CMTimeRangeGetUnion(covered, CMTimeRangeMake(kCMTimeZero, assetEnd));
    }
    if (!CMTimeRangeContainsTimeRange(covered, timeRange)) {
        setError(error, editError("The time range is outside the source track"));
        return false;
    }
    // Read before the edit takes the lock: the source may be this very track.
    std::vector<SourceSegment> sources = av::sourceSegments(*track);
    if (sources.empty()) {
        setError(error, editError("The source track has no media"));
        return false;
    }
    // The range as pieces of files, with empty pieces where the source has nothing.
    Segments inserted;
    inserted.reserve(sources.size() + 1);
    CMTime cursor = timeRange.start;
    CMTime rangeEnd = CMTimeRangeGetEnd(timeRange);
    for (auto& source : sources) {
        auto piece = av::clipSegment(source, timeRange);
        if (!piece)
            continue;
        if (CMTimeCompare(piece->target.start, cursor) > 0)
            inserted.push_back(emptySegment(CMTimeSubtract(piece->target.start, cursor)));
        cursor = CMTimeRangeGetEnd(piece->target);
        inserted.push_back(*piece);
    }
    if (CMTimeCompare(cursor, rangeEnd) < 0)
        inserted.push_back(emptySegment(CMTimeSubtract(rangeEnd, cursor)));

    bool changed = edit([&](Segments& segments) {
        if (!extendTo(segments, startTime))
            return false;
        auto at = splitAt(segments, startTime);
        if (!at)
            return false;
        segments.insert(segments.begin() + static_cast<long>(*at), inserted.begin(), inserted.end());
        return true;
    });
    if (!changed) {
        setError(error, editError("The edit does not fit the track's timeline"));
        return false;
    }
    // Read before taking the lock: the source may be this very track.
    CGSize sourceSize = track->naturalSize();
    bool sourcePlayable = track->isPlayable();
    std::lock_guard guard(m_lock);
    if (m_naturalSize.width == 0 && m_naturalSize.height == 0)
        m_naturalSize = sourceSize;
    m_playable = m_playable || sourcePlayable;
    return true;
}

void AVMutableCompositionTrack::insertEmptyTimeRange(CMTimeRange timeRange)
{
    if (!isEditableRange(timeRange))
        return;
    edit([&](Segments& segments) {
        if (!extendTo(segments, timeRange.start))
            return false;
        auto at = splitAt(segments, timeRange.start);
        if (!at)
            return false;
        segments.insert(segments.begin() + static_cast<long>(*at), emptySegment(timeRange.duration));
        return true;
    });
}

void AVMutableCompositionTrack::removeTimeRange(CMTimeRange timeRange)
{
    if (!isEditableRange(timeRange))
        return;
    edit([&](Segments& segments) {
        auto first = splitAt(segments, timeRange.start);
        if (!first)
            return false;
        auto last = splitAt(segments, CMTimeRangeGetEnd(timeRange));
        if (!last)
            return false;
        segments.erase(
            segments.begin() + static_cast<long>(*first), segments.begin() + static_cast<long>(*last));
        return true;
    });
}

void AVMutableCompositionTrack::scaleTimeRange(CMTimeRange timeRange, CMTime duration)
{
    if (!isEditableRange(timeRange) || !CMTIME_IS_NUMERIC(duration)
        || CMTimeCompare(duration, kCMTimeZero) <= 0)
        return;
    CMTimeRange scaled = CMTimeRangeMake(timeRange.start, duration);
    edit([&](Segments& segments) {
        auto first = splitAt(segments, timeRange.start);
        if (!first)
            return false;
        auto last = splitAt(segments, CMTimeRangeGetEnd(timeRange));
        if (!last)
            return false;
        // Each boundary maps through the range, so neighbours stay adjacent whatever the rounding.
        std::vector<CMTime> boundaries;
        for (size_t i = *first; i < *last; ++i)
            boundaries.push_back(CMTimeMapTimeFromRangeToRange(segments[i].target.start, timeRange, scaled));
        if (*last > *first)
            boundaries.push_back(CMTimeMapTimeFromRangeToRange(
                CMTimeRangeGetEnd(segments[*last - 1].target), timeRange, scaled));
        for (size_t i = *first; i < *last; ++i) {
            CMTime length = CMTimeSubtract(boundaries[i - *first + 1], boundaries[i - *first]);
            if (!CMTIME_IS_NUMERIC(length))
                return false;
            segments[i].target.duration = length;
        }
        return true;
    });
}

void AVMutableCompositionTrack::setPreferredTransform(CGAffineTransform transform)
{
    std::lock_guard guard(m_lock);
    m_description.preferredTransform = transform;
}

RT_IMPLEMENT(AVMutableCompositionTrack)
{
    cls.method<&AVMutableCompositionTrack::setPreferredTransform>("setPreferredTransform:");
    cls.method<&AVMutableCompositionTrack::insertEmptyTimeRange>("insertEmptyTimeRange:");
    cls.method<&AVMutableCompositionTrack::removeTimeRange>("removeTimeRange:");
    cls.method<&AVMutableCompositionTrack::scaleTimeRange>("scaleTimeRange:toDuration:");
}

// ---- AVComposition

AVComposition::~AVComposition() = default;

CMTime AVComposition::duration() const
{
    CMTime end = kCMTimeZero;
    auto list = tracks();
    for (auto& item : *list) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        end = CMTimeMaximum(end, CMTimeRangeGetEnd(track->timeRange()));
    }
    return end;
}

rt::Ref<NSArray> AVComposition::tracks() const
{
    std::lock_guard guard(m_lock);
    return arrayOfTracks(m_tracks);
}

CGSize AVComposition::naturalSize() const
{
    {
        std::lock_guard guard(m_lock);
        if (m_naturalSize)
            return *m_naturalSize;
    }
    return AVAsset::naturalSize();
}

namespace {

// A track of the same kind and content as `track`, belonging to `owner`.
template <class Track> rt::Ref<Track> copyTrack(const AVCompositionTrack& track, AVAsset* owner)
{
    auto copy = rt::make<Track>();
    copy->adoptContent(track, owner);
    return copy;
}

} // namespace

rt::Ref<AVComposition> AVComposition::copy() const
{
    auto copy = rt::make<AVComposition>();
    std::lock_guard guard(m_lock);
    copy->m_naturalSize = m_naturalSize;
    for (auto& track : m_tracks)
        copy->m_tracks.push_back(copyTrack<AVCompositionTrack>(*track, copy.get()));
    return copy;
}

rt::Ref<AVMutableComposition> AVComposition::mutableCopy() const
{
    auto copy = rt::make<AVMutableComposition>();
    std::lock_guard guard(m_lock);
    copy->m_naturalSize = m_naturalSize;
    for (auto& track : m_tracks)
        copy->m_tracks.push_back(copyTrack<AVMutableCompositionTrack>(*track, copy.get()));
    return copy;
}

RT_IMPLEMENT(AVComposition)
{
    cls.method<&AVComposition::copy>("copy");
    cls.method<&AVComposition::mutableCopy>("mutableCopy");
}

// ---- AVMutableComposition

rt::Ref<AVMutableComposition> AVMutableComposition::composition()
{
    return rt::make<AVMutableComposition>();
}

rt::Ref<AVMutableCompositionTrack> AVMutableComposition::addMutableTrackWithMediaType(
    std::string_view mediaType, CMPersistentTrackID preferredTrackID)
{
    if (preferredTrackID < 0)
        return nullptr;
    std::lock_guard guard(m_lock);
    CMPersistentTrackID highest = 0;
    std::vector<CMPersistentTrackID> taken;
    for (auto& track : m_tracks) {
        if (track->trackID() == preferredTrackID)
            return nullptr;
        highest = std::max(highest, track->trackID());
        taken.push_back(track->trackID());
    }
    CMPersistentTrackID trackID = preferredTrackID;
    if (trackID == kCMPersistentTrackID_Invalid) {
        if (highest < std::numeric_limits<CMPersistentTrackID>::max()) {
            trackID = highest + 1;
        } else {
            // A track holding the largest id leaves no next one; the lowest id nobody holds is as
            // good, and there always is one (a composition cannot hold two billion tracks).
            std::sort(taken.begin(), taken.end());
            trackID = 1;
            for (CMPersistentTrackID id : taken) {
                if (id > trackID)
                    break;
                if (id == trackID)
                    ++trackID;
            }
        }
    }
    auto track = rt::make<AVMutableCompositionTrack>();
    AVAssetTrack::Description description;
    description.trackID = trackID;
    description.mediaType = std::string(mediaType);
    track->adoptDescription(std::move(description), this);
    m_tracks.push_back(track);
    return track;
}

void AVMutableComposition::removeTrack(const rt::Ref<AVCompositionTrack>& track)
{
    std::lock_guard guard(m_lock);
    std::erase(m_tracks, track);
}

void AVMutableComposition::setNaturalSize(CGSize size)
{
    std::lock_guard guard(m_lock);
    m_naturalSize = size;
}

rt::Ref<AVMutableCompositionTrack> AVMutableComposition::mutableTrackCompatibleWithTrack(
    const rt::Ref<AVAssetTrack>& track) const
{
    if (!track)
        return nullptr;
    std::lock_guard guard(m_lock);
    for (auto& own : m_tracks) {
        auto mutableTrack = rt::dynamicCast<AVMutableCompositionTrack>(own);
        if (mutableTrack && own->mediaTypeText() == track->mediaTypeText())
            return mutableTrack;
    }
    return nullptr;
}

RT_IMPLEMENT(AVMutableComposition)
{
    cls.classMethod<&AVMutableComposition::composition>("composition");
    cls.method<&AVMutableComposition::addMutableTrackWithMediaType>(
        "addMutableTrackWithMediaType:preferredTrackID:");
    cls.method<&AVMutableComposition::removeTrack>("removeTrack:");
    cls.method<&AVMutableComposition::setNaturalSize>("setNaturalSize:");
    cls.method<&AVMutableComposition::mutableTrackCompatibleWithTrack>("mutableTrackCompatibleWithTrack:");
}
