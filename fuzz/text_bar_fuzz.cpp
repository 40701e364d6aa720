// Arbitrary UTF-16 typed, pasted and composed through the photo editor's text bar, with the
// selection moved, text deleted, the input language switched and the background toggled in
// between, and texts loaded as an edited item's. Nothing may crash; once nothing is marked the text
// holds at most 150 units; the view's styled text and its editing text stay the same text; and the
// text is valid UTF-16 after every step, whatever the input (lone surrogates become U+FFFD, the
// limit never splits a surrogate pair).
//
// Input: a list of steps, each an operation byte and, for the operations that carry text, a length
// byte n (taken modulo 96) and n little-endian UTF-16 units. Operations (byte modulo 10): 0 type a
// cluster at a time, 1 paste (one insertion), 2 compose (the marked text grows a unit at a time), 3
// commit the composition as it stands, 4 commit a candidate over it, 5 delete backwards, 6 select
// (the length byte and one more give start and length), 7 switch between "zh-Hans" and "en-US", 8
// toggle the background, 9 load the text (setShowText:).
#include "QuietLog.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/TextBuffer.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kTextBarFuzzMaxPiece = 96;
constexpr size_t kTextBarFuzzMaxSteps = 64;

struct TextBarFuzzWorld {
    rt::Ref<UIWindow> window;
    rt::Ref<KWTextBar> bar;
};

TextBarFuzzWorld& textBarFuzzWorld()
{
    static TextBarFuzzWorld made = [] {
        quietLogLastLine();
        static dsp::VirtualClockScope clock;
        TextBarFuzzWorld w;
        w.window = rt::make<UIWindow>();
        w.window->setRootViewController(rt::make<UIViewController>());
        w.window->makeKeyAndVisible();
        w.bar = rt::make<KWTextBar>(w.window->bounds());
        w.window->addSubview(w.bar);
        w.bar->becomeFirstResponder();
        dsp::runUntilIdle();
        return w;
    }();
    return made;
}

bool textBarFuzzValid(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void textBarFuzzFail(const char* what, const std::u16string& text)
{
    std::fprintf(stderr, "text_bar_fuzz: %s (%zu units)\n", what, text.size());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& world = textBarFuzzWorld();
    KWTextBar& bar = *world.bar;
    UITextView& view = *bar.kw_textView();
    if (view.markedRange())
        view.unmarkText();
    view.setAttributedText(NSAttributedString::attributedStringUTF16(u""));
    UIKeyboard::shared().setPrimaryLanguage("en-US");
    if (bar.backgroundButton()->isSelected())
        bar.fontBG_buttonClick(bar.backgroundButton());

    size_t at = 0;
    for (size_t step = 0; step < kTextBarFuzzMaxSteps && at < size; ++step) {
        uint8_t operation = data[at++] % 10;
        std::u16string piece;
        size_t first = 0, second = 0;
        if (operation <= 4 || operation == 6 || operation == 9) {
            size_t count = at < size ? data[at++] % kTextBarFuzzMaxPiece : 0;
            first = count;
            second = at < size ? data[at] : 0;
            if (operation != 6) {
                for (size_t i = 0; i < count && at + 1 < size; ++i, at += 2)
                    piece.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
            } else if (at < size) {
                ++at;
            }
        }
        switch (operation) {
        case 0:
            for (size_t start = 0; start < piece.size();) {
                size_t end = ui::clusterEndAtOrAfter(piece, start + 1);
                view.insertText(std::u16string_view(piece).substr(start, end - start));
                start = end;
            }
            break;
        case 1:
            view.insertText(piece);
            break;
        case 2:
            for (size_t length = 1; length <= piece.size(); ++length)
                view.setMarkedText(std::u16string_view(piece).substr(0, length), { length, 0 });
            break;
        case 3:
            view.unmarkText();
            break;
        case 4:
            view.insertText(piece);
            break;
        case 5:
            view.deleteBackward();
            break;
        case 6:
            view.setSelectedRange({ first * 2, second % 40 });
            break;
        case 7:
            UIKeyboard::shared().setPrimaryLanguage(
                UIKeyboard::shared().primaryLanguage() == "zh-Hans" ? "en-US" : "zh-Hans");
            break;
        case 8:
            bar.fontBG_buttonClick(bar.backgroundButton());
            break;
        case 9:
            if (view.markedRange())
                view.unmarkText();
            bar.setShowText(
                rt::make<KWText>(NSAttributedString::attributedStringUTF16(piece), nullptr, CGRectNull));
            break;
        }
        const std::u16string& text = view.utf16Text();
        if (!view.markedRange() && text.size() > bar.maxLimitCount())
            textBarFuzzFail("past the limit with nothing marked", text);
        if (view.attributedText()->text() != text)
            textBarFuzzFail("styled text and editing text differ", text);
        if (!textBarFuzzValid(text))
            textBarFuzzFail("invalid text", text);
    }
    return 0;
}
