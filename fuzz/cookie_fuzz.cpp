// Arbitrary Set-Cookie texts for arbitrary URLs go into a cookie store and are read back: the first
// line of an input is the URL, every later line one Set-Cookie text. Whatever is stored must come
// back for its own URL's domain without breaking a Cookie header, and the store must hold no
// cookie that could split a header or a cookie-file line.
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSURL.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string_view urlText = input.substr(0, newline);
    auto url = NSURL::URLWithString(urlText);
    auto store = rt::make<NSHTTPCookieStorage>();
    std::string_view rest
        = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (auto cookie = NSHTTPCookie::cookieWithSetCookieText(text, url.get(), 1700000000)) {
            store->setCookie(cookie.get());
            auto line = cookie->netscapeLine();
            auto back = NSHTTPCookie::cookieWithNetscapeLine(line);
            if (back && back->netscapeLine() != line && !cookie->m_domain.empty())
                std::abort();
        }
    }
    std::string header = store->cookieHeaderForURL(url.get());
    if (header.find_first_of("\r\n") != std::string::npos)
        std::abort();
    for (auto& line : store->netscapeLines()) {
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    store->cookiesForURL(url.get());
    return 0;
}
