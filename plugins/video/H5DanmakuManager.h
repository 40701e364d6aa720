// The scrolling-comment layer over a player. For now it keeps the comments it was handed, with
// their colour and time, in order; their drawing and motion come later.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <string>
#include <vector>

class H5DanmakuManager final : public rt::Object {
    RT_CLASS(H5DanmakuManager, rt::Object)
public:
    struct Comment {
        std::string text;
        rt::Ref<UIColor> color;
        double time { 0 };
    };

    H5DanmakuManager() = default;
    static rt::Ref<H5DanmakuManager> initWithHost(UIView* host);

    void prepareDanmakus();
    void start();
    void destroy();
    // sendDanmaku:withColor:time:
    void sendDanmaku(std::string_view text, const rt::Ref<UIColor>& color, double time);

    bool isStarted() const { return m_started; }
    bool isDestroyed() const { return m_destroyed; }
    const std::vector<Comment>& comments() const { return m_comments; }

private:
    rt::Weak<UIView> m_host;
    bool m_started { false };
    bool m_destroyed { false };
    std::vector<Comment> m_comments;
};
