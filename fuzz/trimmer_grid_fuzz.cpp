// The trimmer's range rule from arbitrary numbers: a control, a starting range, a translation, the
// strip's width and the width bounds, each read either as a raw double (NaN, infinities, huge
// values) or as a small whole number of points. The range must come out without NaN and inside
// the strip (0 to its width, or an empty range at 0 for a strip of no width). The same numbers
// then drive a grid view through a drag: its range must obey the same bounds after every step.
#include "FuzzTimes.h"
#include "editor/unopened/video/KWVideoTrimmerGridView.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void trimmerGridFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

double trimmerGridFuzzNumber(FuzzTimeBytes& in)
{
    uint8_t kind = in.byte();
    if (kind % 4 == 0)
        return in.number<double>();
    return static_cast<double>(in.number<int16_t>()) / (kind % 4 == 1 ? 1 : 4);
}

void trimmerGridFuzzCheckRange(CGRect r, double width)
{
    const double W = std::isfinite(width) && width > 0 ? width : 0;
    trimmerGridFuzzCheck(std::isfinite(r.origin.x) && std::isfinite(r.size.width));
    trimmerGridFuzzCheck(std::isfinite(r.origin.y) && std::isfinite(r.size.height));
    // x + (W − x) may round a unit past W, and no further.
    trimmerGridFuzzCheck(r.origin.x >= 0 && r.size.width >= 0 && r.origin.x <= W);
    trimmerGridFuzzCheck(r.origin.x + r.size.width <= W + W * 1e-15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTimeBytes in(data, size, 1, 1);
    using Control = KWVideoTrimmerGridView::Control;
    const Control control = static_cast<Control>(in.byte() % 3);
    CGRect initial { { trimmerGridFuzzNumber(in), trimmerGridFuzzNumber(in) },
        { trimmerGridFuzzNumber(in), trimmerGridFuzzNumber(in) } };
    const double t = trimmerGridFuzzNumber(in);
    const double width = trimmerGridFuzzNumber(in);
    const double minWidth = trimmerGridFuzzNumber(in);
    const double maxWidth = trimmerGridFuzzNumber(in);
    trimmerGridFuzzCheckRange(
        KWVideoTrimmerGridView::rangeRect(control, initial, t, width, minWidth, maxWidth), width);

    // A view no wider than a few screens, so each run stays small.
    const double viewWidth = std::isfinite(width) ? std::fmod(std::fabs(width), 4000) : 0;
    auto grid = rt::make<KWVideoTrimmerGridView>(CGRect { {}, { viewWidth, 50 } });
    grid->setControlMinWidth(minWidth);
    grid->setControlMaxWidth(maxWidth);
    grid->setProgress(t);
    trimmerGridFuzzCheck(std::isfinite(grid->slider()->frame().origin.x));
    rt::Ref<KWResizeControl> controls[]
        = { grid->leftCornerView(), grid->rightCornerView(), grid->centerCornerView() };
    auto& handle = controls[static_cast<int>(control)];
    grid->kw_resizeConrolDidBeginResizing(handle.get());
    for (int step = 0; step < 4 && !in.empty(); ++step) {
        handle->setTranslation({ trimmerGridFuzzNumber(in), 0 });
        grid->kw_resizeConrolDidResizing(handle.get());
        trimmerGridFuzzCheckRange(grid->gridRect(), viewWidth);
    }
    grid->kw_resizeConrolDidEndResizing(handle.get());
    grid->layoutIfNeeded();
    return 0;
}
