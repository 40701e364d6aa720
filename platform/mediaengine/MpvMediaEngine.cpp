#include "platform/mediaengine/MpvMediaEngine.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Schemes handed to libmpv; everything else would reach its own sources (lavfi graphs, edl and
// memory sources, playlists of other files), which no page should.
constexpr std::string_view kNetworkSchemes[]
    = { "http", "https", "rtmp", "rtmps", "rtmpt", "rtsp", "rtsps", "mms", "mmsh" };

// The largest picture drawn: a video whose display size is absurd (a huge sample aspect ratio,
// say) is drawn scaled down into this box instead of allocating for its full size.
constexpr double kMaximumSide = 4096;

std::pair<int, int> drawingSize(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return { 0, 0 };
    double scale = std::min({ 1.0, kMaximumSide / double(width), kMaximumSide / double(height) });
    return { std::max(1, int(std::lround(double(width) * scale))),
        std::max(1, int(std::lround(double(height) * scale))) };
}

// The size the video's first frame will likely be drawn at: libmpv's display size once a frame was
// decoded, else the container's size. Only a guess, to draw a frame that comes before its size is
// known; the size read at the video's reconfiguration decides.
std::pair<int, int> expectedDrawingSize(mpv_handle* mpv)
{
    int64_t width = 0, height = 0;
    if (mpv_get_property(mpv, "dwidth", MPV_FORMAT_INT64, &width) >= 0
        && mpv_get_property(mpv, "dheight", MPV_FORMAT_INT64, &height) >= 0 && width > 0 && height > 0)
        return drawingSize(width, height);
    width = height = 0;
    mpv_get_property(mpv, "width", MPV_FORMAT_INT64, &width);
    mpv_get_property(mpv, "height", MPV_FORMAT_INT64, &height);
    return drawingSize(width, height);
}

// The clockwise quarter turns the video's container asks for (phone clips carry them), 0 for none
// or for an angle that is no whole quarter turn, which is shown as decoded. libmpv never turns the
// picture itself (its software drawing cannot), so this is the engine's to do.
int quarterTurns(mpv_handle* mpv)
{
    int64_t degrees = 0;
    if (mpv_get_property(mpv, "current-tracks/video/demux-rotation", MPV_FORMAT_INT64, &degrees) < 0
        || degrees % 90 != 0)
        return 0;
    return int((degrees / 90 % 4 + 4) % 4);
}

std::string optionText(const MediaEngineOptions::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::to_string(std::get<int64_t>(value));
}

std::optional<std::string> formatOption(const MediaEngineOptions& options, std::string_view key)
{
    const auto& map = options.formatOptions();
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return optionText(found->second);
}

// Header lines: split at CR LF, empty lines dropped, and a line still holding a lone CR or LF
// dropped too (it would start a header line of its own on the wire).
std::vector<std::string> headerLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.find_first_of("\r\n") == std::string_view::npos)
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 2);
    }
    return lines;
}

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The cookies of a Cookie header ("a=1; b=2") as libavformat's own cookie lines, each bound to the
// host (and port) of the address: libavformat sends a cookie only to a request whose host ends in
// its domain, where a header line would follow every redirect to any other host. Nothing for an
// address that is no http(s) URL or a text that would break a line.
std::string cookieLines(std::string_view cookies, const NSURL* address)
{
    if (!address || (address->scheme() != "http" && address->scheme() != "https") || address->host().empty()
        || holdsLineBreak(cookies) || holdsLineBreak(address->host()))
        return {};
    // As libavformat names the host it compares with: "host:port" when the URL gives a port.
    std::string domain = address->host().find(':') != std::string::npos && !address->host().starts_with('[')
        ? "[" + address->host() + "]"
        : address->host();
    if (auto port = address->port())
        domain += ":" + std::to_string(*port);
    std::string lines;
    while (!cookies.empty()) {
        size_t end = cookies.find(';');
        std::string_view pair = cookies.substr(0, end);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        while (!pair.empty() && pair.back() == ' ')
            pair.remove_suffix(1);
        if (pair.find('=') != std::string_view::npos && pair.front() != '=') {
            if (!lines.empty())
                lines += '\n';
            lines += std::string(pair) + "; path=/; domain=" + domain;
        }
        if (end == std::string_view::npos)
            break;
        cookies.remove_prefix(end + 1);
    }
    return lines;
}

// Sets a list of texts as one value, so that commas inside a text stay in it.
int setStringList(mpv_handle* mpv, const char* name, const std::vector<std::string>& texts)
{
    std::vector<mpv_node> values(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char*>(texts[i].c_str());
    }
    mpv_node_list list { int(values.size()), values.data(), nullptr };
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    return mpv_set_option(mpv, name, MPV_FORMAT_NODE, &node);
}

int setKeyValues(
    mpv_handle* mpv, const char* name, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<mpv_node> values(pairs.size());
    std::vector<char*> keys(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        keys[i] = const_cast<char*>(pairs[i].first.c_str());
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char*>(pairs[i].second.c_str());
    }
    mpv_node_list list { int(values.size()), values.data(), keys.data() };
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &list;
    return mpv_set_option(mpv, name, MPV_FORMAT_NODE, &node);
}

std::string seekTarget(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string text;
    for (const auto& one : texts) {
        if (!text.empty())
            text += separator;
        text += one;
    }
    return text;
}

} // namespace

// What libmpv's callbacks reach: they run on libmpv's threads, so they only queue work for the
// main loop, which finds the engine (if it still lives) through the weak reference.
struct MpvMediaEngine::Shared final : std::enable_shared_from_this<Shared> {
    rt::Weak<MpvMediaEngine> engine;
    std::atomic<bool> eventsQueued { false };
    std::mutex frameLock;
    rt::Ref<CGImage> newestFrame;
    bool frameQueued { false };

    static void wakeup(void* context)
    {
        auto* self = static_cast<Shared*>(context);
        if (self->eventsQueued.exchange(true))
            return;
        dsp::Queue::main().async([weak = self->weak_from_this()] {
            auto shared = weak.lock();
            if (!shared)
                return;
            shared->eventsQueued = false;
            if (auto engine = shared->engine.lock())
                engine->drainEvents();
        });
    }

    // Render thread: keeps only the newest frame until the main loop takes it.
    void hand(rt::Ref<CGImage> frame)
    {
        {
            std::lock_guard guard(frameLock);
            newestFrame = std::move(frame);
            if (frameQueued)
                return;
            frameQueued = true;
        }
        dsp::Queue::main().async([weak = weak_from_this()] {
            auto shared = weak.lock();
            if (!shared)
                return;
            rt::Ref<CGImage> frame;
            {
                std::lock_guard guard(shared->frameLock);
                frame = std::move(shared->newestFrame);
                shared->frameQueued = false;
            }
            if (auto engine = shared->engine.lock())
                engine->showFrame(std::move(frame));
        });
    }
};

// The render thread: the only thread that calls libmpv's render functions (besides the free at
// shutdown, after it ended), and one that calls nothing else of libmpv, as its render API asks.
class MpvMediaEngine::Renderer final {
public:
    Renderer(mpv_render_context* context, std::shared_ptr<Shared> shared)
        : m_context(context)
        , m_shared(std::move(shared))
        , m_thread([this] { run(); })
    {
    }
    ~Renderer() { stop(); }

    static void updated(void* context) { static_cast<Renderer*>(context)->notify(true, 0, 0, 0); }
    // The size to draw at (the picture as decoded) and the clockwise quarter turns to show it with.
    void setSize(int width, int height, int turns) { notify(false, width, height, turns); }
    // The size the coming frames will likely have (from the container, before any is decoded).
    void expectSize(int width, int height)
    {
        std::lock_guard guard(m_lock);
        m_expectedWidth = width;
        m_expectedHeight = height;
    }

    void stop()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void notify(bool update, int width, int height, int turns)
    {
        {
            std::lock_guard guard(m_lock);
            if (update)
                m_update = true;
            else if (width != m_width || height != m_height || turns != m_turns) {
                m_width = width;
                m_height = height;
                m_turns = turns;
                m_resized = true;
            }
        }
        m_wake.notify_one();
    }

    void run()
    {
        for (;;) {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [&] { return m_update || m_resized || m_stopping; });
            if (m_stopping)
                return;
            bool update = std::exchange(m_update, false);
            bool resized = std::exchange(m_resized, false);
            int width = m_width, height = m_height, turns = m_turns;
            int expectedWidth = m_expectedWidth, expectedHeight = m_expectedHeight;
            guard.unlock();
            // libmpv also asks for redraws: of the frame shown (after a pause, say), or of nothing
            // at all while a seek has dropped the old frame and the new one is still decoding.
            // They are drawn, since its video output waits for that, but only a new frame is
            // shown, or the picture shown drawn again at a new size: a view never flashes black
            // during a seek, and each picture handed on is a frame after the ones before it.
            // What the update announced is read at once: a frame that waits for the size (the
            // main loop reads it from libmpv's events, which may come after the first frame)
            // becomes libmpv's current frame when its output stops waiting, and no longer says
            // whether it is new.
            if (update && (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)) {
                bool fresh = true;
                mpv_render_frame_info info {};
                if (mpv_render_context_get_info(m_context, { MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info }) >= 0)
                    fresh = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT)
                        && !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
                m_framePending = true;
                m_pendingFresh = m_pendingFresh || fresh;
            }
            if (!(m_framePending || resized))
                continue;
            if (width <= 0 || height <= 0) {
                // libmpv's video output holds its core until an announced frame is drawn (giving
                // up only after 200 ms), and the main loop, reading the size from the core, waits
                // with it. So a frame announced before the size is drawn at once, unseen, at the
                // size the container gave (a pixel without one), and shown once the size is
                // known: as drawn when the sizes agree, else drawn again.
                if (m_framePending) {
                    m_awaitingSize = m_awaitingSize || m_pendingFresh;
                    m_framePending = false;
                    m_pendingFresh = false;
                    bool expected = expectedWidth > 0 && expectedHeight > 0;
                    int drawWidth = expected ? expectedWidth : 1, drawHeight = expected ? expectedHeight : 1;
                    if (draw(drawWidth, drawHeight)) {
                        m_unseenWidth = drawWidth;
                        m_unseenHeight = drawHeight;
                    }
                }
                continue;
            }
            bool show = (m_framePending && m_pendingFresh) || (resized && (m_shownBefore || m_awaitingSize));
            // A new size before any picture has nothing to draw: drawing there would take the
            // coming first frame for a redraw, and it would never be shown.
            if (!m_framePending && !show)
                continue;
            // Nothing announced since the picture drawn unseen: it is libmpv's current frame, and
            // at this size it need not be drawn again.
            if (!m_framePending && m_unseenWidth == width && m_unseenHeight == height) {
                m_unseenWidth = m_unseenHeight = 0;
                handOn(width, height, turns);
                continue;
            }
            m_framePending = false;
            m_pendingFresh = false;
            if (draw(width, height) && show)
                handOn(width, height, turns);
        }
    }

    // Draws libmpv's frame into the surface (and forgets any picture drawn unseen there).
    bool draw(int width, int height)
    {
        m_unseenWidth = m_unseenHeight = 0;
        size_t row = size_t(width) * 4;
        size_t stride = (row + 63) / 64 * 64;
        size_t bytes = stride * size_t(height);
        if (m_surfaceBytes < bytes) {
            m_surface.reset(static_cast<uint8_t*>(std::aligned_alloc(64, bytes)));
            m_surfaceBytes = m_surface ? bytes : 0;
            if (!m_surface)
                return false;
        }
        int size[2] = { width, height };
        char format[] = "bgr0";
        mpv_render_param params[] = {
            { MPV_RENDER_PARAM_SW_SIZE, size },
            { MPV_RENDER_PARAM_SW_FORMAT, format },
            { MPV_RENDER_PARAM_SW_STRIDE, &stride },
            { MPV_RENDER_PARAM_SW_POINTER, m_surface.get() },
            { MPV_RENDER_PARAM_INVALID, nullptr },
        };
        return mpv_render_context_render(m_context, params) >= 0;
    }

    // Hands the picture in the surface (width × height) on to the main queue as an opaque image,
    // turned clockwise by `turns` quarter turns.
    void handOn(int width, int height, int turns)
    {
        size_t row = size_t(width) * 4;
        size_t stride = (row + 63) / 64 * 64;
        m_shownBefore = true;
        m_awaitingSize = false;
        // bgr0 is the bitmap's byte order (B, G, R, A) but for the fourth byte, which libmpv
        // leaves unset: an opaque picture needs it at 255.
        std::vector<uint8_t> pixels(row * size_t(height));
        if (turns == 0) {
            for (int y = 0; y < height; ++y) {
                const uint8_t* from = m_surface.get() + stride * size_t(y);
                uint8_t* to = pixels.data() + row * size_t(y);
                std::memcpy(to, from, row);
                for (size_t x = 3; x < row; x += 4)
                    to[x] = 255;
            }
        } else {
            turnInto(pixels.data(), width, height, turns);
        }
        size_t shownWidth = size_t(turns % 2 ? height : width),
               shownHeight = size_t(turns % 2 ? width : height);
        if (auto frame
            = CGImage::create(shownWidth, shownHeight, std::move(pixels), ImageOpacity::Opaque, true))
            m_shared->hand(std::move(frame));
    }

    // Copies the surface into `to`, turned clockwise by 1 to 3 quarter turns, each pixel opaque.
    void turnInto(uint8_t* to, int width, int height, int turns) const
    {
        size_t row = size_t(width) * 4;
        size_t stride = (row + 63) / 64 * 64;
        size_t w = size_t(width), h = size_t(height);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* from = m_surface.get() + stride * y;
            for (size_t x = 0; x < w; ++x) {
                // Where the pixel (x, y) of the picture as decoded lands in the turned one; a
                // quarter turn makes it h wide, its left column the top row (clockwise) or its top
                // row the left column (three quarters).
                size_t index = (h - 1 - y) * w + (w - 1 - x);
                if (turns == 1)
                    index = x * h + (h - 1 - y);
                else if (turns == 3)
                    index = (w - 1 - x) * h + y;
                uint8_t* pixel = to + index * 4;
                std::memcpy(pixel, from + x * 4, 3);
                pixel[3] = 255;
            }
        }
    }

    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };

    mpv_render_context* m_context;
    std::shared_ptr<Shared> m_shared;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_update { false };
    bool m_resized { false };
    bool m_stopping { false };
    int m_width { 0 };
    int m_height { 0 };
    int m_turns { 0 };
    int m_expectedWidth { 0 };
    int m_expectedHeight { 0 };
    // Render thread only: an update announced a frame not drawn yet; a picture was handed on.
    bool m_framePending { false };
    bool m_pendingFresh { false };
    bool m_shownBefore { false };
    // A new frame was drawn unseen while the size was unknown: the size's arrival shows it.
    bool m_awaitingSize { false };
    // The size of a picture drawn unseen that the surface still holds (0 when none).
    int m_unseenWidth { 0 };
    int m_unseenHeight { 0 };
    std::unique_ptr<uint8_t, Free> m_surface;
    size_t m_surfaceBytes { 0 };
    std::thread m_thread; // last: it starts running at construction
};

MpvMediaEngine::MpvMediaEngine(rt::Ref<NSURL> url, const MediaEngineOptions& options)
    : MediaEngine(std::move(url), options)
    , m_view(rt::make<MediaEngineView>())
    , m_shared(std::make_shared<Shared>())
{
    if (const auto& address = URL()) {
        if (address->isFileURL()) {
            m_source = address->path();
            m_localFile = true;
        } else if (std::find(std::begin(kNetworkSchemes), std::end(kNetworkSchemes), address->scheme())
            != std::end(kNetworkSchemes))
            m_source = address->absoluteString();
    }
}

MpvMediaEngine::~MpvMediaEngine()
{
    shutdown();
}

rt::Ref<MpvMediaEngine> MpvMediaEngine::make(const rt::Ref<NSURL>& url, const MediaEngineOptions& options)
{
    auto engine = rt::make<MpvMediaEngine>(url, options);
    engine->m_shared->engine = engine;
    if (!engine->start()) {
        engine->shutdown();
        return nullptr;
    }
    return engine;
}

bool MpvMediaEngine::start()
{
    m_mpv = mpv_create();
    if (!m_mpv)
        return false;
    const std::pair<const char*, const char*> fixed[] = {
        { "vo", "libmpv" }, // pictures only through the render context below
        { "ao", "null" },
        { "terminal", "no" },
        { "config", "no" },
        { "load-scripts", "no" },
        // libmpv's built-in scripts (statistics overlay, console, conditional profiles) each start a
        // Lua interpreter of their own, and loadfile waits until they are up; headless, without
        // key bindings or configuration, they would never do anything.
        { "load-stats-overlay", "no" },
        { "load-osd-console", "no" },
        { "load-auto-profiles", "no" },
        { "ytdl", "no" },
        { "osc", "no" },
        { "input-default-bindings", "no" },
        { "input-vo-keyboard", "no" },
        { "hwdec", "no" },
        { "audio-display", "no" }, // cover art is not a video
        // libmpv would hand its software drawing a turned picture (a phone clip's), which it cannot
        // draw: a quarter turn fails an assertion that ends the process, a half turn comes out upside
        // down. libmpv draws the picture as decoded, and the render thread turns it.
        { "video-rotate", "no" },
        { "idle", "yes" },
        { "keep-open", "no" },
        { "pause", "yes" },
    };
    for (const auto& [name, value] : fixed)
        mpv_set_option_string(m_mpv, name, value);
    // A playlist read from the network never names a local file (libmpv's default, made sure).
    mpv_set_option_string(m_mpv, "load-unsafe-playlists", "no");
    // A local file is read as the one media file the page named. Its contents must not name other
    // files: libmpv would follow an edit list, a playlist, an HLS index, a folder, ordered chapters
    // or a reference movie to any file of the machine, whatever the file is called. (Streams keep
    // their references: an HLS stream over http is such a list.)
    if (m_localFile)
        mpv_set_option_string(m_mpv, "access-references", "no");
    // Warnings and errors always come, and are dropped while logging is silent: the switch is
    // engine-wide and may be turned after an engine was made. (The module levels bound what
    // libmpv hands out as log messages too, not only its terminal, which is off.)
    mpv_set_option_string(m_mpv, "msg-level", "all=warn");
    applyOptions();
    if (mpv_initialize(m_mpv) < 0)
        return false;
    mpv_request_log_messages(m_mpv, "warn");

    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_API_TYPE, apiType },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        m_render = nullptr;
        return false;
    }
    m_renderer = std::make_unique<Renderer>(m_render, m_shared);
    mpv_render_context_set_update_callback(m_render, &Renderer::updated, m_renderer.get());
    mpv_observe_property(m_mpv, 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(m_mpv, &Shared::wakeup, m_shared.get());
    return true;
}

void MpvMediaEngine::applyOptions()
{
    const auto& given = options();

    // One User-Agent: a page's own beats the application's, which beats the engine's default.
    std::string agent(kMediaEngineDefaultUserAgent);
    auto named = formatOption(given, "user-agent");
    auto application = formatOption(given, "user_agent");
    // An agent that holds a line break would add request header lines of its own: not sent.
    auto usable = [](const std::optional<std::string>& text) {
        return text && !text->empty() && !holdsLineBreak(*text);
    };
    if (usable(named) && *named != kMediaEngineDefaultUserAgent)
        agent = *named;
    else if (usable(application))
        agent = *application;
    else if (usable(named))
        agent = *named;
    mpv_set_option_string(m_mpv, "user-agent", agent.c_str());
    m_applied["user-agent"] = agent;

    if (auto headers = formatOption(given, "headers")) {
        auto lines = headerLines(*headers);
        if (!lines.empty() && setStringList(m_mpv, "http-header-fields", lines) >= 0)
            m_applied["http-header-fields"] = joined(lines, "\n");
    }
    if (auto transport = formatOption(given, "rtsp_transport")) {
        if (setKeyValues(m_mpv, "demuxer-lavf-o", { { "rtsp_transport", *transport } }) >= 0)
            m_applied["demuxer-lavf-o"] = "rtsp_transport=" + *transport;
    }
    // One list for the network protocol: each setting of the option replaces the whole list.
    std::vector<std::pair<std::string, std::string>> protocol;
    if (auto reconnect = formatOption(given, "reconnect"))
        protocol.emplace_back("reconnect", *reconnect);
    if (auto cookies = formatOption(given, "cookies")) {
        if (auto lines = cookieLines(*cookies, URL().get()); !lines.empty())
            protocol.emplace_back("cookies", std::move(lines));
    }
    if (!protocol.empty() && setKeyValues(m_mpv, "stream-lavf-o", protocol) >= 0) {
        std::vector<std::string> pairs;
        for (const auto& [key, value] : protocol)
            pairs.push_back(key + "=" + value);
        m_applied["stream-lavf-o"] = joined(pairs, ",");
    }

    const auto& player = given.options(MediaOptionCategory::Player);
    auto accurate = player.find("enable-accurate-seek");
    m_exactSeek = accurate != player.end() && optionText(accurate->second) == "1";
    mpv_set_option_string(m_mpv, "hr-seek", m_exactSeek ? "yes" : "no");
    m_applied["hr-seek"] = m_exactSeek ? "yes" : "no";
}

std::optional<std::string> MpvMediaEngine::appliedOption(std::string_view name) const
{
    auto found = m_applied.find(name);
    if (found == m_applied.end())
        return std::nullopt;
    return found->second;
}

void MpvMediaEngine::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_state = MediaPlaybackState::Stopped;
    // The render thread ends first, then the render context goes, and only then the handle:
    // libmpv's video output must not outlive the context it draws through.
    if (m_renderer)
        m_renderer->stop();
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    m_renderer.reset();
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
}

// ---- Calls

void MpvMediaEngine::fail(std::string_view error)
{
    // The engine stays opening until the report goes out, so that a play() meanwhile does not try
    // the same address again and a second error follows the first.
    owe(MediaFinishReason::Error, std::string(error), false, m_openings);
}

void MpvMediaEngine::owe(
    MediaFinishReason reason, std::string error, bool announceState, std::optional<uint64_t> opening)
{
    m_owed.push_back({ reason, std::move(error), announceState, opening });
    rt::Weak<MpvMediaEngine> weak(this);
    dsp::Queue::main().async([weak] {
        if (auto self = weak.lock())
            self->deliverOwedReports();
    });
}

void MpvMediaEngine::deliverOwedReports()
{
    rt::Ref<MpvMediaEngine> keep(this); // an observer may let go of the engine meanwhile
    // One at a time from the front: an observer may call stop() and owe one more, which then
    // comes after those owed before it.
    while (!m_shutDown && !m_owed.empty()) {
        OwedReport owed = std::move(m_owed.front());
        m_owed.pop_front();
        if (owed.opening && *owed.opening == m_openings && m_opening) {
            m_opening = false;
            m_wantPlay = false;
            owed.announceState = m_state != MediaPlaybackState::Stopped;
            m_state = MediaPlaybackState::Stopped;
        }
        if (owed.announceState)
            post(kMediaEnginePlaybackStateDidChangeNotification);
        if (!m_shutDown)
            postFinished(owed.reason, owed.error);
    }
}

void MpvMediaEngine::load()
{
    if (m_shutDown || m_opening)
        return;
    m_opening = true;
    ++m_openings;
    if (!m_source) {
        fail("unsupported address");
        return;
    }
    mpv_set_property_string(m_mpv, "pause", m_wantPlay ? "no" : "yes");
    // A position asked before opening is where this file starts (an option of this file only).
    std::string start = m_pendingSeek ? "start=" + seekTarget(*m_pendingSeek) : "";
    const char* command[]
        = { "loadfile", m_source->c_str(), "replace", start.empty() ? nullptr : start.c_str(), nullptr };
    m_startGiven = m_pendingSeek.has_value();
    mpv_node result {};
    if (int error = mpv_command_ret(m_mpv, command, &result); error < 0) {
        fail(mpv_error_string(error));
        return;
    }
    // Events name the playlist entry they are about; only this one's count from now on.
    m_entry = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            const mpv_node& value = result.u.list->values[i];
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && value.format == MPV_FORMAT_INT64)
                m_entry = value.u.int64;
        }
    }
    mpv_free_node_contents(&result);
}

void MpvMediaEngine::prepareToPlay()
{
    load();
}

void MpvMediaEngine::play()
{
    if (m_shutDown)
        return;
    m_wantPlay = true;
    if (m_opening)
        mpv_set_property_string(m_mpv, "pause", "no");
    else
        load();
}

void MpvMediaEngine::pause()
{
    if (m_shutDown)
        return;
    m_wantPlay = false;
    mpv_set_property_string(m_mpv, "pause", "yes");
}

void MpvMediaEngine::stop()
{
    if (m_shutDown)
        return;
    m_wantPlay = false;
    m_pendingSeek.reset();
    if (!m_opening)
        return;
    stopNow(MediaFinishReason::UserExited, {});
}

void MpvMediaEngine::stopNow(MediaFinishReason reason, std::string error)
{
    const char* command[] = { "stop", nullptr };
    mpv_command(m_mpv, command);
    // Stopped from now on, so that a play() right after opens the file afresh. libmpv reports
    // on the stopped file later (its end, maybe its opening first); those reports are about an
    // entry that is no longer ours, and must not end the new opening.
    m_entry = kNoEntry;
    m_opening = false;
    m_loaded = false;
    m_prepared = false;
    m_wantPlay = false;
    m_loadState = kMediaLoadStateUnknown;
    m_restingPosition = 0;
    m_pendingSeek.reset();
    bool announce = m_state != MediaPlaybackState::Stopped;
    m_state = MediaPlaybackState::Stopped;
    owe(reason, std::move(error), announce, std::nullopt);
}

bool MpvMediaEngine::opensWhatWasNamed() const
{
    auto text = [&](const char* property) {
        std::string value;
        if (char* read = mpv_get_property_string(m_mpv, property)) {
            value = read;
            mpv_free(read);
        }
        return value;
    };
    if (!m_source || text("path") != *m_source)
        return false;
    if (!m_localFile)
        return true;
    // A timeline is put together from other files (an edit list, ordered chapters); these
    // libavformat readers play the files an index names.
    if (text("current-demuxer") == "timeline")
        return false;
    std::string format = text("file-format");
    return format != "hls" && format != "dash" && format != "concat";
}

void MpvMediaEngine::refuse(std::string_view error)
{
    stopNow(MediaFinishReason::Error, std::string(error));
}

std::optional<double> MpvMediaEngine::mpvDouble(const char* property) const
{
    if (m_shutDown || !m_mpv)
        return std::nullopt;
    double value = 0;
    if (mpv_get_property(m_mpv, property, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double MpvMediaEngine::duration() const
{
    if (!m_loaded)
        return m_prepared ? m_lastDuration : 0;
    m_lastDuration = std::max(0.0, mpvDouble("duration").value_or(0));
    return m_lastDuration;
}

double MpvMediaEngine::currentPlaybackTime() const
{
    if (!m_loaded || m_pendingSeek)
        return m_pendingSeek.value_or(m_restingPosition);
    double position = std::max(0.0, mpvDouble("time-pos").value_or(0));
    if (double length = duration(); length > 0)
        position = std::min(position, length);
    return position;
}

void MpvMediaEngine::setCurrentPlaybackTime(double seconds)
{
    if (m_shutDown || std::isnan(seconds))
        return;
    seconds = std::max(0.0, seconds);
    if (!m_loaded) {
        m_pendingSeek = seconds;
        return;
    }
    if (double length = duration(); length > 0)
        seconds = std::min(seconds, length);
    double from = currentPlaybackTime();
    if (!seek(seconds))
        return;
    if (m_pendingSeek)
        m_pendingSeek = seconds;
    setState(seconds >= from ? MediaPlaybackState::SeekingForward : MediaPlaybackState::SeekingBackward);
}

bool MpvMediaEngine::seek(double seconds)
{
    std::string target = seekTarget(seconds);
    const char* command[]
        = { "seek", target.c_str(), m_exactSeek ? "absolute+exact" : "absolute+keyframes", nullptr };
    return mpv_command(m_mpv, command) >= 0;
}

double MpvMediaEngine::playableDuration() const
{
    if (!m_loaded)
        return 0;
    return std::max(0.0, mpvDouble("demuxer-cache-time").value_or(0));
}

void MpvMediaEngine::setPlaybackRate(float rate)
{
    auto valid = validRate(rate);
    if (m_shutDown || !valid)
        return;
    m_rate = *valid;
    double speed = m_rate;
    mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvMediaEngine::setPlaybackVolume(float volume)
{
    auto valid = validVolume(volume);
    if (m_shutDown || !valid)
        return;
    m_volume = *valid;
    double percent = double(m_volume) * 100;
    mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvMediaEngine::setScalingMode(MediaScalingMode mode)
{
    if (!m_shutDown)
        m_view->setScalingMode(mode);
}

// ---- Reports (main thread)

void MpvMediaEngine::setState(MediaPlaybackState state)
{
    if (m_state == state)
        return;
    m_state = state;
    post(kMediaEnginePlaybackStateDidChangeNotification);
}

void MpvMediaEngine::setLoadState(MediaLoadState state)
{
    if (m_loadState == state)
        return;
    m_loadState = state;
    post(kMediaEngineLoadStateDidChangeNotification);
}

bool MpvMediaEngine::isCurrent(int64_t entry) const
{
    if (m_entry == kNoEntry)
        return false;
    // Without an entry id from loadfile (-1) every report is taken as the current file's.
    return m_entry == -1 || entry == m_entry;
}

void MpvMediaEngine::drainEvents()
{
    rt::Ref<MpvMediaEngine> keep(this); // an observer may let go of the engine meanwhile
    while (!m_shutDown) {
        // What stop() or a failure owes comes before anything libmpv says after it: this drain may
        // have been queued before the stop (or an observer may stop the engine while it runs),
        // and libmpv may already be reporting the file a play() right after opened.
        deliverOwedReports();
        if (m_shutDown)
            return;
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        handle(*event);
    }
}

void MpvMediaEngine::handle(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        m_startedEntry = start ? start->playlist_entry_id : -1;
        return;
    }
    case MPV_EVENT_FILE_LOADED: {
        if (!isCurrent(m_startedEntry))
            return; // a file stop() gave up while it opened
        if (!opensWhatWasNamed()) {
            refuse("the file names other media instead of holding one");
            return;
        }
        m_loaded = true;
        m_prepared = true;
        m_firstFrameShown = false;
        if (m_renderer) {
            auto [width, height] = expectedDrawingSize(m_mpv);
            m_renderer->expectSize(width, height);
        }
        // A position asked while the file was opening: seek there now.
        if (m_pendingSeek && !m_startGiven)
            seek(*m_pendingSeek);
        duration(); // kept for after the end
        post(kMediaEnginePreparedToPlayDidChangeNotification);
        if (m_shutDown)
            return;
        setLoadState(kMediaLoadStatePlayable | kMediaLoadStatePlaythroughOK);
        if (!m_shutDown && m_wantPlay)
            setState(MediaPlaybackState::Playing);
        return;
    }
    case MPV_EVENT_VIDEO_RECONFIG: {
        int64_t width = 0, height = 0;
        mpv_get_property(m_mpv, "dwidth", MPV_FORMAT_INT64, &width);
        mpv_get_property(m_mpv, "dheight", MPV_FORMAT_INT64, &height);
        auto [drawWidth, drawHeight] = drawingSize(width, height);
        if (m_renderer)
            m_renderer->setSize(drawWidth, drawHeight, quarterTurns(m_mpv));
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* change = static_cast<const mpv_event_property*>(event.data);
        if (!change || change->format != MPV_FORMAT_FLAG || !change->data)
            return;
        bool flag = *static_cast<const int*>(change->data) != 0;
        if (std::strcmp(change->name, "pause") == 0) {
            m_mpvPaused = flag;
            bool seeking = m_state == MediaPlaybackState::SeekingForward
                || m_state == MediaPlaybackState::SeekingBackward;
            if (m_loaded && !seeking)
                setState(flag ? MediaPlaybackState::Paused : MediaPlaybackState::Playing);
        } else if (std::strcmp(change->name, "paused-for-cache") == 0 && m_loaded) {
            setLoadState(
                kMediaLoadStatePlayable | (flag ? kMediaLoadStateStalled : kMediaLoadStatePlaythroughOK));
        }
        return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_loaded)
            m_pendingSeek.reset();
        if (m_state == MediaPlaybackState::SeekingForward || m_state == MediaPlaybackState::SeekingBackward) {
            ++m_seeksCompleted;
            setState(m_mpvPaused ? MediaPlaybackState::Paused : MediaPlaybackState::Playing);
        }
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!end)
            return;
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A local file that turned out to be a list of others plays none of them.
            if (m_localFile && isCurrent(end->playlist_entry_id))
                refuse("the file names other media instead of holding one");
            return;
        }
        if (!isCurrent(end->playlist_entry_id))
            return; // the end of a file stop() already reported
        MediaFinishReason reason = MediaFinishReason::UserExited;
        if (end->reason == MPV_END_FILE_REASON_EOF)
            reason = MediaFinishReason::Ended;
        else if (end->reason == MPV_END_FILE_REASON_ERROR)
            reason = MediaFinishReason::Error;
        std::string error = reason == MediaFinishReason::Error ? mpv_error_string(end->error) : "";
        bool wasLoaded = m_loaded;
        m_opening = false;
        m_loaded = false;
        m_wantPlay = false;
        if (reason == MediaFinishReason::Ended && wasLoaded) {
            m_restingPosition = m_lastDuration;
        } else {
            m_restingPosition = 0;
            m_prepared = false;
            m_loadState = kMediaLoadStateUnknown;
        }
        setState(MediaPlaybackState::Stopped);
        if (!m_shutDown)
            postFinished(reason, error);
        return;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        if (message && !isLogSilent())
            NSLog(std::string("media engine: ") + message->prefix + ": " + message->text);
        return;
    }
    default:
        return;
    }
}

void MpvMediaEngine::showFrame(rt::Ref<CGImage> frame)
{
    if (m_shutDown || !frame)
        return;
    m_view->setImage(frame);
    ++m_framesShown;
    if (!m_firstFrameShown && m_loaded) {
        m_firstFrameShown = true;
        post(kMediaEngineFirstVideoFrameRenderedNotification);
    }
}

RT_IMPLEMENT(MpvMediaEngine) { }
