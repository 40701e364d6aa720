#include "platform/kivbase/JZKivImageLoader.h"

#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTNetFetch.h"

#include <memory>

namespace JZKivImageLoader {

namespace {

using Done = std::function<void(rt::Ref<UIImage>, rt::Ref<NSData>)>;

// Decodes off the main thread and answers on it.
void decodeAndAnswer(rt::Ref<NSData> data, std::shared_ptr<Done> done)
{
    dsp::Queue::global().async([data = std::move(data), done = std::move(done)] {
        rt::Ref<UIImage> image = data ? UIImage::imageWithData(data) : nullptr;
        dsp::Queue::main().async([image, data, done] { (*done)(image, data); });
    });
}

} // namespace

void load(std::string_view url, std::function<void(rt::Ref<UIImage>, rt::Ref<NSData>)> done)
{
    auto answer = std::make_shared<Done>(std::move(done));
    std::string path;
    if (url.starts_with("/")) {
        path = std::string(url);
    } else if (auto parsed = NSURL::URLWithString(url)) {
        if (parsed->scheme() == "http" || parsed->scheme() == "https") {
            auto connection = rt::make<PTNetConnection>();
            connection->setURL(nsstr(url));
            PTNetFetch(connection, [answer](long status, std::string body, NSError* error) {
                bool ok = !error && status >= 200 && status < 300;
                decodeAndAnswer(ok ? NSData::dataWithText(body) : nullptr, answer);
            });
            return;
        }
        if (parsed->isFileURL())
            path = parsed->path();
    }
    if (path.empty()) {
        decodeAndAnswer(nullptr, answer);
        return;
    }
    dsp::Queue::global().async(
        [path = std::move(path), answer] { decodeAndAnswer(NSData::dataWithContentsOfFile(path), answer); });
}

} // namespace JZKivImageLoader
