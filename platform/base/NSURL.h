// URLs as the platform keeps them: the text as given (when it parses as an RFC 3986 reference),
// its components, file URLs for paths, and resolution of a relative reference against a base.
#pragma once

#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <string_view>

class NSString;

class NSURL final : public rt::Object {
    RT_CLASS(NSURL, rt::Object)
public:
    NSURL() = default;

    // Nothing for a text that is not a URL reference (spaces, bad percent escapes, bad characters).
    static rt::Ref<NSURL> URLWithString(std::string_view text);
    // `text` resolved against `base` (RFC 3986 section 5); nothing when either does not parse.
    static rt::Ref<NSURL> URLWithString(std::string_view text, const NSURL* base);
    // A "file://" URL for an absolute path (a relative path is taken from the current directory);
    // characters outside the path set are percent-encoded.
    static rt::Ref<NSURL> fileURLWithPath(std::string_view path);

    // The full text (for a relative URL made against a base: the resolved text).
    const std::string& absoluteString() const { return m_text; }
    const std::string& scheme() const { return m_scheme; } // lower-cased
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    // The path with percent escapes decoded ("" when none).
    std::string path() const;
    const std::string& encodedPath() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }
    bool isFileURL() const { return m_scheme == "file"; }
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    // A path component without its extension: the text after its last dot, where a leading dot
    // starts a hidden name rather than an extension ("a.b.mov" gives "a.b", ".hidden" stays).
    static std::string_view deletingPathExtension(std::string_view component);
    // The text without its fragment.
    std::string absoluteStringWithoutFragment() const;
    rt::Ref<NSURL> URLByAppendingPathComponent(std::string_view component) const;
    rt::Ref<NSURL> URLByDeletingLastPathComponent() const;

    size_t hash() const override { return std::hash<std::string> {}(m_text); }
    bool isEqual(const rt::Object* other) const override;
    std::string describe() const override { return m_text; }

private:
    bool parse(std::string_view text);
    std::string m_text;
    std::string m_scheme;
    bool m_hasAuthority { false };
    std::string m_userInfo;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

namespace url {
// Decodes %XX escapes; nothing for a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);
// Percent-encodes every byte outside the unreserved set and `allowed`.
std::string percentEncode(std::string_view text, std::string_view allowed);
// Removes "." and ".." segments (RFC 3986 section 5.2.4).
std::string removeDotSegments(std::string_view path);
} // namespace url
