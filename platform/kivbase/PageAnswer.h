// An answer on its way from a plug-in to a page's callback id.
//
// A text answer carries only the text that follows what the answers before it in its run carried;
// the page library joins the pieces and hands the page the whole text so far (see docs/design.md
// for the form the page library receives). A large download then crosses into the page once, not
// once per answer, and its bytes are never copied on the native side: the pieces are the received
// chunks themselves.
#pragma once

#include "platform/base/NSData.h"

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text inside a buffer that the piece keeps alive.
struct TextPiece final {
    rt::Ref<NSData> bytes;
    size_t offset { 0 };
    size_t length { 0 };

    std::string_view view() const { return bytes->view().substr(offset, length); }
};

struct PageAnswer final {
    // The JSON text of the plug-in result; a text answer's record names "textField" (and says
    // "textIncomplete" while its text so far ends inside a character) and leaves its text out.
    std::string json;
    // Whether this is a text answer (its text may still be empty).
    bool carriesText { false };
    // A text answer's new text, in order.
    std::vector<TextPiece> text;

    // A plain answer.
    static PageAnswer of(std::string json) { return PageAnswer { std::move(json), false, {} }; }
    size_t textLength() const
    {
        size_t total = 0;
        for (auto& piece : text)
            total += piece.length;
        return total;
    }
    // The answer as one JSON text, its text (if any) in the record's "text" field: how observers
    // and a page without a direct way in receive it.
    std::string inlineJSON() const;
};

// Appends `text` to `out` as the body of a JSON string (without the quotes), escaped as the
// platform's JSON writer escapes it with unescaped slashes.
void appendJSONStringBody(std::string& out, std::string_view text);
