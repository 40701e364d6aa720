// Draws the application's pictures and sounds into resources/: plain geometric icons under the
// names the application's code looks them up by. The files are committed; run the tool again
// (target `draw_resources_into_tree`) after changing a picture here, and the `resources.drawn` test
// checks that resources/ holds exactly what this tool draws.
//
//     draw-resources write FOLDER    writes every file
//     draw-resources check FOLDER    exit 0 when FOLDER's pictures and sounds are this tool's
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Colour {
    double r, g, b, a = 1;
};

constexpr Colour kWhite { 1, 1, 1 };
constexpr Colour kGreen { 26 / 255.0, 173 / 255.0, 25 / 255.0 };
constexpr Colour kGrey { 0.55, 0.55, 0.55 };
constexpr Colour kDark { 0.13, 0.13, 0.13, 0.85 };
constexpr Colour kRed { 0.9, 0.22, 0.2 };
constexpr Colour kOrange { 0.96, 0.6, 0.1 };
constexpr Colour kBlue { 0.2, 0.5, 0.95 };

using Draw = std::function<void(cairo_t*, double w, double h)>;

struct Picture {
    std::string name; // relative path without scale suffix and extension
    double width, height; // points
    std::vector<int> scales;
    Draw draw;
};

void use(cairo_t* cr, Colour c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void stroke(cairo_t* cr, Colour c, double width)
{
    use(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void fill(cairo_t* cr, Colour c)
{
    use(cr, c);
    cairo_fill(cr);
}

void circle(cairo_t* cr, double x, double y, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void triangle(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
}

// Shapes, each drawn into a w × h point box.

void playShape(cairo_t* cr, double w, double h, Colour c)
{
    triangle(cr, w * 0.32, h * 0.22, w * 0.32, h * 0.78, w * 0.8, h * 0.5);
    fill(cr, c);
}

void pauseShape(cairo_t* cr, double w, double h, Colour c)
{
    cairo_rectangle(cr, w * 0.28, h * 0.22, w * 0.14, h * 0.56);
    cairo_rectangle(cr, w * 0.58, h * 0.22, w * 0.14, h * 0.56);
    fill(cr, c);
}

Draw ringed(std::function<void(cairo_t*, double, double, Colour)> inner, Colour c)
{
    return [inner, c](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, std::min(w, h) / 2 - std::min(w, h) * 0.05);
        stroke(cr, c, std::min(w, h) * 0.06);
        inner(cr, w, h, c);
    };
}

void speaker(cairo_t* cr, double w, double h, Colour c)
{
    cairo_move_to(cr, w * 0.12, h * 0.38);
    cairo_line_to(cr, w * 0.3, h * 0.38);
    cairo_line_to(cr, w * 0.5, h * 0.18);
    cairo_line_to(cr, w * 0.5, h * 0.82);
    cairo_line_to(cr, w * 0.3, h * 0.62);
    cairo_line_to(cr, w * 0.12, h * 0.62);
    cairo_close_path(cr);
    fill(cr, c);
}

Draw speakerWithWaves(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        speaker(cr, w, h, c);
        for (double r : { 0.16, 0.3 }) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, w * 0.52, h * 0.5, w * r, -M_PI / 4, M_PI / 4);
            stroke(cr, c, w * 0.07);
        }
    };
}

Draw speakerMuted(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        speaker(cr, w, h, c);
        cairo_move_to(cr, w * 0.62, h * 0.36);
        cairo_line_to(cr, w * 0.88, h * 0.64);
        cairo_move_to(cr, w * 0.88, h * 0.36);
        cairo_line_to(cr, w * 0.62, h * 0.64);
        stroke(cr, c, w * 0.07);
    };
}

// Four corner marks pointing out of the box (or into it).
Draw corners(bool outward, Colour c)
{
    return [outward, c](cairo_t* cr, double w, double h) {
        double a = 0.14, b = 0.4;
        for (int sx : { 0, 1 }) {
            for (int sy : { 0, 1 }) {
                double cx = sx ? w * (1 - a) : w * a;
                double cy = sy ? h * (1 - a) : h * a;
                double dx = (sx ? -1 : 1) * w * (b - a);
                double dy = (sy ? -1 : 1) * h * (b - a);
                if (!outward) {
                    cx = sx ? w * (1 - b) : w * b;
                    cy = sy ? h * (1 - b) : h * b;
                    dx = -dx;
                    dy = -dy;
                }
                cairo_move_to(cr, cx + dx, cy);
                cairo_line_to(cr, cx, cy);
                cairo_line_to(cr, cx, cy + dy);
            }
        }
        stroke(cr, c, w * 0.08);
    };
}

Draw dot(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, std::min(w, h) * 0.45);
        fill(cr, c);
    };
}

Draw sun(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        double s = std::min(w, h);
        circle(cr, w / 2, h / 2, s * 0.14);
        fill(cr, c);
        for (int i = 0; i < 8; ++i) {
            double angle = i * M_PI / 4;
            cairo_move_to(cr, w / 2 + std::cos(angle) * s * 0.22, h / 2 + std::sin(angle) * s * 0.22);
            cairo_line_to(cr, w / 2 + std::cos(angle) * s * 0.32, h / 2 + std::sin(angle) * s * 0.32);
        }
        stroke(cr, c, s * 0.05);
    };
}

// A dark rounded panel holding another picture (the volume and brightness panels).
Draw panel(Draw inner)
{
    return [inner](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, std::min(w, h) * 0.15);
        fill(cr, kDark);
        cairo_save(cr);
        cairo_translate(cr, w * 0.2, h * 0.2);
        inner(cr, w * 0.6, h * 0.6);
        cairo_restore(cr);
    };
}

Draw chevronLeft(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.85, h * 0.1);
        cairo_line_to(cr, w * 0.2, h * 0.5);
        cairo_line_to(cr, w * 0.85, h * 0.9);
        stroke(cr, c, w * 0.18);
    };
}

void checkPath(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_move_to(cr, x + w * 0.12, y + h * 0.52);
    cairo_line_to(cr, x + w * 0.4, y + h * 0.8);
    cairo_line_to(cr, x + w * 0.9, y + h * 0.2);
}

Draw check(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        checkPath(cr, 0, 0, w, h);
        stroke(cr, c, std::min(w, h) * 0.14);
    };
}

Draw cross(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.18, h * 0.18);
        cairo_line_to(cr, w * 0.82, h * 0.82);
        cairo_move_to(cr, w * 0.82, h * 0.18);
        cairo_line_to(cr, w * 0.18, h * 0.82);
        stroke(cr, c, std::min(w, h) * 0.12);
    };
}

Draw plus(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.5, h * 0.15);
        cairo_line_to(cr, w * 0.5, h * 0.85);
        cairo_move_to(cr, w * 0.15, h * 0.5);
        cairo_line_to(cr, w * 0.85, h * 0.5);
        stroke(cr, c, std::min(w, h) * 0.12);
    };
}

// A round badge: a filled disc with a white mark drawn by `mark` in its middle.
Draw badge(Colour disc, std::function<void(cairo_t*, double, double)> mark)
{
    return [disc, mark](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, std::min(w, h) * 0.48);
        fill(cr, disc);
        mark(cr, w, h);
    };
}

void exclamation(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, w * 0.5, h * 0.24);
    cairo_line_to(cr, w * 0.5, h * 0.58);
    stroke(cr, kWhite, w * 0.12);
    circle(cr, w * 0.5, h * 0.75, w * 0.07);
    fill(cr, kWhite);
}

void letterI(cairo_t* cr, double w, double h)
{
    circle(cr, w * 0.5, h * 0.27, w * 0.07);
    fill(cr, kWhite);
    cairo_move_to(cr, w * 0.5, h * 0.44);
    cairo_line_to(cr, w * 0.5, h * 0.76);
    stroke(cr, kWhite, w * 0.12);
}

void whiteCheck(cairo_t* cr, double w, double h)
{
    checkPath(cr, w * 0.18, h * 0.2, w * 0.64, h * 0.6);
    stroke(cr, kWhite, w * 0.1);
}

void whiteCross(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, w * 0.32, h * 0.32);
    cairo_line_to(cr, w * 0.68, h * 0.68);
    cairo_move_to(cr, w * 0.68, h * 0.32);
    cairo_line_to(cr, w * 0.32, h * 0.68);
    stroke(cr, kWhite, w * 0.1);
}

Draw ring(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, std::min(w, h) * 0.42);
        stroke(cr, c, std::min(w, h) * 0.08);
    };
}

Draw undoArrow(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, w * 0.55, h * 0.58, w * 0.3, M_PI, 2.3 * M_PI);
        stroke(cr, c, w * 0.1);
        triangle(cr, w * 0.1, h * 0.5, w * 0.4, h * 0.5, w * 0.25, h * 0.78);
        fill(cr, c);
    };
}

Draw letterT(Colour c, bool boxed)
{
    return [c, boxed](cairo_t* cr, double w, double h) {
        if (boxed) {
            roundedRect(cr, w * 0.08, h * 0.08, w * 0.84, h * 0.84, w * 0.15);
            stroke(cr, c, w * 0.07);
        }
        cairo_move_to(cr, w * 0.28, h * 0.28);
        cairo_line_to(cr, w * 0.72, h * 0.28);
        cairo_move_to(cr, w * 0.5, h * 0.28);
        cairo_line_to(cr, w * 0.5, h * 0.74);
        stroke(cr, c, w * 0.09);
    };
}

Draw bin(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.15, h * 0.25);
        cairo_line_to(cr, w * 0.85, h * 0.25);
        cairo_move_to(cr, w * 0.4, h * 0.15);
        cairo_line_to(cr, w * 0.6, h * 0.15);
        cairo_move_to(cr, w * 0.25, h * 0.3);
        cairo_line_to(cr, w * 0.3, h * 0.88);
        cairo_line_to(cr, w * 0.7, h * 0.88);
        cairo_line_to(cr, w * 0.75, h * 0.3);
        stroke(cr, c, w * 0.08);
    };
}

Draw pen(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.2, h * 0.8);
        cairo_line_to(cr, w * 0.3, h * 0.55);
        cairo_line_to(cr, w * 0.7, h * 0.15);
        cairo_line_to(cr, w * 0.85, h * 0.3);
        cairo_line_to(cr, w * 0.45, h * 0.7);
        cairo_close_path(cr);
        stroke(cr, c, w * 0.07);
    };
}

Draw smile(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, w * 0.4);
        stroke(cr, c, w * 0.07);
        circle(cr, w * 0.37, h * 0.42, w * 0.05);
        circle(cr, w * 0.63, h * 0.42, w * 0.05);
        fill(cr, c);
        cairo_new_sub_path(cr);
        cairo_arc(cr, w / 2, h * 0.52, w * 0.2, M_PI * 0.15, M_PI * 0.85);
        stroke(cr, c, w * 0.07);
    };
}

Draw grid(Colour c, int cells)
{
    return [c, cells](cairo_t* cr, double w, double h) {
        double side = std::min(w, h) * 0.76;
        double x0 = (w - side) / 2, y0 = (h - side) / 2, step = side / cells;
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                if ((i + j) % 2 == 0)
                    cairo_rectangle(cr, x0 + i * step, y0 + j * step, step, step);
            }
        }
        fill(cr, c);
        cairo_rectangle(cr, x0, y0, side, side);
        stroke(cr, c, std::min(w, h) * 0.05);
    };
}

Draw threeCircles(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        circle(cr, w * 0.38, h * 0.4, w * 0.22);
        circle(cr, w * 0.62, h * 0.4, w * 0.22);
        circle(cr, w * 0.5, h * 0.62, w * 0.22);
        stroke(cr, c, w * 0.06);
    };
}

Draw cropMarks(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.3, h * 0.1);
        cairo_line_to(cr, w * 0.3, h * 0.7);
        cairo_line_to(cr, w * 0.9, h * 0.7);
        cairo_move_to(cr, w * 0.1, h * 0.3);
        cairo_line_to(cr, w * 0.7, h * 0.3);
        cairo_line_to(cr, w * 0.7, h * 0.9);
        stroke(cr, c, w * 0.08);
    };
}

Draw note(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_save(cr);
        cairo_translate(cr, w * 0.36, h * 0.74);
        cairo_scale(cr, 1.3, 1);
        circle(cr, 0, 0, w * 0.11);
        cairo_restore(cr);
        fill(cr, c);
        cairo_move_to(cr, w * 0.49, h * 0.74);
        cairo_line_to(cr, w * 0.49, h * 0.15);
        cairo_line_to(cr, w * 0.75, h * 0.3);
        stroke(cr, c, w * 0.07);
    };
}

Draw gauge(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, w / 2, h * 0.65, w * 0.38, M_PI, 2 * M_PI);
        stroke(cr, c, w * 0.07);
        cairo_move_to(cr, w / 2, h * 0.65);
        cairo_line_to(cr, w * 0.72, h * 0.4);
        stroke(cr, c, w * 0.07);
    };
}

Draw film(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.12, h * 0.2, w * 0.76, h * 0.6, w * 0.06);
        stroke(cr, c, w * 0.07);
        for (int i = 0; i < 4; ++i) {
            cairo_rectangle(cr, w * (0.2 + i * 0.17), h * 0.26, w * 0.08, h * 0.08);
            cairo_rectangle(cr, w * (0.2 + i * 0.17), h * 0.66, w * 0.08, h * 0.08);
        }
        fill(cr, c);
    };
}

Draw line(Colour c, double width, double alpha)
{
    return [c, width, alpha](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.15, h * 0.7);
        cairo_curve_to(cr, w * 0.35, h * 0.2, w * 0.6, h * 0.9, w * 0.85, h * 0.35);
        stroke(cr, { c.r, c.g, c.b, alpha }, w * width);
    };
}

Draw dashedLine(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        double dashes[] = { w * 0.08, w * 0.06 };
        cairo_set_dash(cr, dashes, 2, 0);
        line(c, 0.12, 1)(cr, w, h);
        cairo_set_dash(cr, nullptr, 0, 0);
    };
}

Draw eraser(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_rotate(cr, -M_PI / 4);
        cairo_rectangle(cr, -w * 0.35, -h * 0.16, w * 0.7, h * 0.32);
        cairo_restore(cr);
        stroke(cr, c, w * 0.07);
    };
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points)
{
    for (int i = 0; i < points * 2; ++i) {
        double r = i % 2 ? inner : outer;
        double angle = -M_PI / 2 + i * M_PI / points;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
        else
            cairo_line_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    cairo_close_path(cr);
}

Draw star(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        starPath(cr, w / 2, h / 2, std::min(w, h) * 0.45, std::min(w, h) * 0.2, 5);
        fill(cr, c);
    };
}

void heartPath(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, w * 0.5, h * 0.88);
    cairo_curve_to(cr, w * 0.05, h * 0.55, w * 0.05, h * 0.12, w * 0.5, h * 0.3);
    cairo_curve_to(cr, w * 0.95, h * 0.12, w * 0.95, h * 0.55, w * 0.5, h * 0.88);
    cairo_close_path(cr);
}

Draw heart(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        heartPath(cr, w, h);
        fill(cr, c);
    };
}

Draw paw(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_save(cr);
        cairo_translate(cr, w * 0.5, h * 0.66);
        cairo_scale(cr, 1.25, 1);
        circle(cr, 0, 0, w * 0.2);
        cairo_restore(cr);
        for (double x : { 0.2, 0.4, 0.6, 0.8 })
            circle(cr, w * x, h * (x == 0.2 || x == 0.8 ? 0.36 : 0.22), w * 0.09);
        fill(cr, c);
    };
}

Draw fruitShape(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        circle(cr, w * 0.5, h * 0.58, w * 0.34);
        fill(cr, c);
        cairo_save(cr);
        cairo_translate(cr, w * 0.6, h * 0.16);
        cairo_rotate(cr, -0.5);
        cairo_scale(cr, 1, 0.5);
        circle(cr, 0, 0, w * 0.12);
        cairo_restore(cr);
        fill(cr, kGreen);
    };
}

// A picture of two overlaid states: the outline in `c`, used for stamp-kind buttons.
Draw outlined(Draw shape, Colour background)
{
    return [shape, background](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, w * 0.2);
        fill(cr, background);
        cairo_save(cr);
        cairo_translate(cr, w * 0.15, h * 0.15);
        shape(cr, w * 0.7, h * 0.7);
        cairo_restore(cr);
    };
}

Draw waterDrop(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_move_to(cr, w * 0.5, h * 0.98);
        cairo_line_to(cr, w * 0.15, h * 0.55);
        cairo_arc(cr, w * 0.5, h * 0.42, w * 0.42, M_PI * 0.82, M_PI * 2.18);
        cairo_close_path(cr);
        fill(cr, c);
    };
}

Draw solidRect(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        fill(cr, c);
    };
}

Draw frame(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.05, h * 0.05, w * 0.9, h * 0.9, w * 0.12);
        stroke(cr, c, w * 0.08);
    };
}

// An arrow from the far corner towards the corner given by (toRight, toBottom).
Draw cornerArrow(bool toRight, bool toBottom, Colour c)
{
    return [toRight, toBottom, c](cairo_t* cr, double w, double h) {
        double tx = toRight ? w * 0.85 : w * 0.15, ty = toBottom ? h * 0.85 : h * 0.15;
        double fx = toRight ? w * 0.15 : w * 0.85, fy = toBottom ? h * 0.15 : h * 0.85;
        cairo_move_to(cr, fx, fy);
        cairo_curve_to(cr, fx, (fy + ty) / 2, (fx + tx) / 2, ty, tx, ty);
        stroke(cr, c, w * 0.06);
        double sx = toRight ? -1 : 1, sy = toBottom ? -1 : 1;
        triangle(cr, tx, ty, tx + sx * w * 0.2, ty + sy * h * 0.08, tx + sx * w * 0.12, ty - sy * h * 0.14);
        fill(cr, c);
    };
}

Draw camera(Colour body, Colour lens)
{
    return [body, lens](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.2, h * 0.32, w * 0.6, h * 0.42, w * 0.06);
        cairo_rectangle(cr, w * 0.4, h * 0.25, w * 0.2, h * 0.08);
        fill(cr, body);
        circle(cr, w * 0.5, h * 0.53, w * 0.12);
        fill(cr, lens);
    };
}

Draw downArrow(Colour c, bool up)
{
    return [c, up](cairo_t* cr, double w, double h) {
        if (up)
            triangle(cr, w * 0.15, h * 0.7, w * 0.85, h * 0.7, w * 0.5, h * 0.3);
        else
            triangle(cr, w * 0.15, h * 0.3, w * 0.85, h * 0.3, w * 0.5, h * 0.7);
        fill(cr, c);
    };
}

Draw camcorder(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.08, h * 0.25, w * 0.58, h * 0.5, w * 0.08);
        triangle(cr, w * 0.7, h * 0.5, w * 0.92, h * 0.28, w * 0.92, h * 0.72);
        fill(cr, c);
    };
}

Draw addTile(Colour c)
{
    return [c](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.04, h * 0.04, w * 0.92, h * 0.92, w * 0.1);
        fill(cr, { 0.92, 0.92, 0.92 });
        plus(c)(cr, w, h);
    };
}

// Speckles of chalk: a deterministic scatter of dots, so every run draws the same texture.
Draw chalkTexture()
{
    return [](cairo_t* cr, double w, double h) {
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) / double(1u << 24);
        };
        for (int i = 0; i < 260; ++i) {
            // Named one by one: the order in which a call's arguments are worked out differs
            // between compilers, and the picture must not.
            double x = next() * w;
            double y = next() * h;
            double radius = 0.4 + next() * 0.9;
            circle(cr, x, y, radius);
            use(cr, { 1, 1, 1, 0.45 + next() * 0.55 });
            cairo_fill(cr);
        }
    };
}

Draw softBlob()
{
    return [](cairo_t* cr, double w, double h) {
        cairo_pattern_t* gradient = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
        cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(gradient, 0.6, 1, 1, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 1, 1, 1, 0);
        cairo_set_source(cr, gradient);
        circle(cr, w / 2, h / 2, w / 2);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
    };
}

Colour hue(int index, int count)
{
    double t = double(index) / count;
    return { 0.5 + 0.45 * std::cos(2 * M_PI * t), 0.5 + 0.45 * std::cos(2 * M_PI * (t - 1.0 / 3)),
        0.5 + 0.45 * std::cos(2 * M_PI * (t - 2.0 / 3)) };
}

// A sticker: a coloured shape on a white rounded card.
Draw sticker(int index)
{
    return [index](cairo_t* cr, double w, double h) {
        roundedRect(cr, w * 0.04, h * 0.04, w * 0.92, h * 0.92, w * 0.18);
        fill(cr, kWhite);
        Colour c = hue(index, 8);
        switch (index % 4) {
        case 0:
            star(c)(cr, w, h);
            break;
        case 1:
            heart(c)(cr, w, h);
            break;
        case 2:
            smile(c)(cr, w, h);
            break;
        default:
            starPath(cr, w / 2, h / 2, w * 0.4, w * 0.4 * std::cos(M_PI / 6), 6);
            fill(cr, c);
        }
    };
}

std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    const std::vector<int> phone { 2, 3 };
    const std::vector<int> retina { 2 };
    auto add = [&list](std::string name, double w, double h, std::vector<int> scales, Draw draw) {
        list.push_back({ std::move(name), w, h, std::move(scales), std::move(draw) });
    };

    // The video player's controls: in JZPGVideo.bundle, and under plain names at the top for the
    // player's fallback ("full-screen" there has a hyphen).
    struct Control {
        std::string bundled, plain;
        double w, h;
        Draw draw;
    };
    const Control controls[] = {
        { "player_play", "player_play", 44, 44, ringed(playShape, kWhite) },
        { "player_stop", "player_stop", 44, 44, ringed(pauseShape, kWhite) },
        { "play", "", 45, 45, ringed(playShape, kWhite) },
        { "video_ic_muteon", "video_ic_muteon", 24, 24, speakerWithWaves(kWhite) },
        { "video_ic_muteoff", "video_ic_muteoff", 24, 24, speakerMuted(kWhite) },
        { "full_screen", "full-screen", 24, 24, corners(true, kWhite) },
        { "exitfullscreen", "exitfullscreen", 24, 24, corners(false, kWhite) },
        { "slider_thumb", "slider_thumb", 14, 14, dot(kWhite) },
        { "video_volume", "video_volume", 79, 76, panel(speakerWithWaves(kWhite)) },
        { "control_brightness", "control_brightness", 79, 76, panel(sun(kWhite)) },
    };
    for (const auto& control : controls) {
        add("JZPGVideo.bundle/" + control.bundled, control.w, control.h, phone, control.draw);
        if (!control.plain.empty())
            add(control.plain, control.w, control.h, phone, control.draw);
    }
    add("navi_back", 12, 20, phone, chevronLeft(kWhite));

    add("QuendraApi.bundle/back_barbutton", 12, 20, phone, chevronLeft(kWhite));
    add("QuendraApi.bundle/selected_barbutton", 18, 14, phone, check(kGreen));
    add("QuendraApi.bundle/limit_warning", 20, 20, phone, badge(kOrange, exclamation));

    // The media editor's bundle: "@2x" files only.
    const std::string editor = "JZMediaEditingController.bundle/";
    struct Button {
        std::string name;
        double w, h;
        std::function<Draw(Colour)> shape;
    };
    const Button buttons[] = {
        { "EditImageCancelBtn", 22, 22, cross },
        { "EditImageConfirmBtn", 22, 22, check },
        { "EditImageRevokeBtn", 22, 22, undoArrow },
        { "EditImageTextBG", 24, 24, [](Colour c) { return letterT(c, true); } },
        { "EditImageStickRemove", 24, 24, bin },
        { "EditImagePenToolBtn", 26, 26, pen },
        { "EditImageEmotionToolBtn", 26, 26, smile },
        { "EditImageTextToolBtn", 26, 26, [](Colour c) { return letterT(c, false); } },
        { "EditImageMosaicToolBtn", 26, 26, [](Colour c) { return grid(c, 4); } },
        { "EditImageFilterToolBtn", 26, 26, threeCircles },
        { "EditImageCropToolBtn", 26, 26, cropMarks },
        { "EditImageAudioToolBtn", 26, 26, note },
        { "EditImageRateToolBtn", 26, 26, gauge },
        { "EditVideoCropToolBtn", 26, 26, film },
        { "EditImageTraditionalMosaicBtn", 28, 24, [](Colour c) { return grid(c, 4); } },
        { "EditImageBrushBlurryBtn", 28, 24, [](Colour c) { return line(c, 0.3, 0.5); } },
        { "EditImageBrushMosaicBtn", 28, 24, [](Colour c) { return grid(c, 6); } },
    };
    for (const auto& button : buttons) {
        add(editor + button.name, button.w, button.h, retina, button.shape(kWhite));
        add(editor + button.name + "_HL", button.w, button.h, retina, button.shape(kGreen));
    }
    const std::pair<std::string, Draw> penTools[] = {
        { "Paint", line(kWhite, 0.1, 1) },
        { "Highlight", line(kWhite, 0.22, 0.5) },
        { "Chalk", dashedLine(kWhite) },
        { "Fluorescent", line({ 0.75, 1, 0.3 }, 0.16, 0.9) },
        { "Stamp", star(kWhite) },
        { "Eraser", eraser(kWhite) },
    };
    for (const auto& [tool, draw] : penTools)
        add(editor + "EditImagePenTool_" + tool, 24, 24, retina, draw);
    add(editor + "EditImageWaterDrop", 30, 40, retina, waterDrop(kWhite));
    add(editor + "AlbumCommentLine", 2, 25, retina, solidRect({ 1, 1, 1, 0.5 }));
    add(editor + "StickerZoomingViewDelete", 24, 24, retina, badge(kRed, whiteCross));
    add(editor + "StickerZoomingViewCircle", 24, 24, retina,
        badge(kBlue, [](cairo_t* cr, double w, double h) {
            circle(cr, w / 2, h / 2, w * 0.16);
            fill(cr, kWhite);
        }));
    add(editor + "StickerDisplayPlaceholder", 60, 60, retina, outlined(ring(kGrey), { 0.9, 0.9, 0.9 }));
    add(editor + "StickerDisplayFail", 60, 60, retina, outlined(cross(kGrey), { 0.9, 0.9, 0.9 }));
    // The tips guide: the cut-out's frame and the arrows towards it.
    add(editor + "whiteMask2", 40, 40, retina, frame(kWhite));
    add(editor + "left_top", 40, 40, retina, cornerArrow(false, false, kWhite));
    add(editor + "right_top", 40, 40, retina, cornerArrow(true, false, kWhite));
    add(editor + "left_down", 40, 40, retina, cornerArrow(false, true, kWhite));
    add(editor + "right_down", 40, 40, retina, cornerArrow(true, true, kWhite));
    // The notice bar's icons, by their full file names.
    add(editor + "info", 20, 20, retina, badge(kBlue, letterI));
    add(editor + "success", 20, 20, retina, badge(kGreen, whiteCheck));
    add(editor + "warning", 20, 20, retina, badge(kOrange, exclamation));
    add(editor + "error", 20, 20, retina, badge(kRed, whiteCross));

    // The audio track bar: in AudioTrack/ and, for its tool bar, at the bundle's top as well.
    add(editor + "AudioTrack/EditImageSelectd", 22, 22, retina, badge(kGreen, whiteCheck));
    add(editor + "AudioTrack/EditImageNoSelect", 22, 22, retina, ring(kWhite));
    const std::pair<std::string, std::function<Draw(Colour)>> audioButtons[] = {
        { "EditImageAllSelect", [](Colour c) { return badge(c, whiteCheck); } },
        { "EditImageUnSelect", ring },
        { "EditImageInverseSelect", [](Colour c) { return grid(c, 2); } },
        { "EditImageAddBtn", plus },
    };
    for (const auto& [name, shape] : audioButtons) {
        for (const std::string folder : { "AudioTrack/", "" }) {
            add(editor + folder + name, 24, 24, retina, shape(kWhite));
            add(editor + folder + name + "_HL", 24, 24, retina, shape(kGreen));
        }
    }

    // Brushes: the stamp kinds' buttons, the chalk texture, the smear shape and the stamp sets.
    add(editor + "brush/EditImageStampBrushAnimal", 30, 30, retina, outlined(paw(kWhite), { 0.3, 0.3, 0.3 }));
    add(editor + "brush/EditImageStampBrushFruit", 30, 30, retina,
        outlined(fruitShape(kRed), { 0.3, 0.3, 0.3 }));
    add(editor + "brush/EditImageStampBrushHeart", 30, 30, retina, outlined(heart(kRed), { 0.3, 0.3, 0.3 }));
    add(editor + "brush/EditImageChalkBrush", 32, 32, retina, chalkTexture());
    add(editor + "brush/EditImageSmearBrush", 40, 40, retina, softBlob());
    for (int i = 1; i <= 5; ++i)
        add(editor + "brush/animal/" + std::to_string(i), 30, 30, retina, paw(hue(i, 5)));
    for (int i = 1; i <= 6; ++i)
        add(editor + "brush/fruit/" + std::to_string(i), 30, 30, retina, fruitShape(hue(i, 6)));
    for (int i = 1; i <= 5; ++i)
        add(editor + "brush/heart/" + std::to_string(i), 30, 30, retina, heart(hue(i, 5)));
    for (int i = 1; i <= 8; ++i)
        add(editor + "stickers/" + std::to_string(i), 80, 80, retina, sticker(i - 1));

    // The media picker's bundle: "@2x" files.
    const std::string picker = "JZQPImagePickerController.bundle/";
    add(picker + "takePicture80", 40, 40, retina, camera(kGrey, kWhite));
    add(picker + "photo_sel_photoPickerVc", 24, 24, retina, badge(kGreen, whiteCheck));
    add(picker + "new_origin_unselected", 20, 20, retina, ring(kWhite));
    add(picker + "new_origin_selected", 20, 20, retina, badge(kGreen, [](cairo_t* cr, double w, double h) {
        circle(cr, w / 2, h / 2, w * 0.2);
        fill(cr, kWhite);
    }));
    add(picker + "preview_original_def", 20, 20, retina, ring(kWhite));
    add(picker + "new_preview_unselected", 24, 24, retina, ring(kWhite));
    add(picker + "photo_arrow_down", 12, 12, retina, downArrow(kWhite, false));
    add(picker + "photo_arrow_up", 12, 12, retina, downArrow(kWhite, true));
    add(picker + "VideoSendIcon", 18, 12, retina, camcorder(kWhite));
    add(picker + "limit_add_icon", 40, 40, retina, addTile(kGrey));
    add(picker + "MMVideoPreviewPlay", 70, 70, retina, ringed(playShape, kWhite));
    add(picker + "MMVideoPreviewPlayHL", 70, 70, retina, ringed(playShape, { 0.8, 0.8, 0.8 }));
    return list;
}

std::string fileName(const Picture& picture, int scale)
{
    return picture.name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
}

cairo_surface_t* render(const Picture& picture, int scale)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(picture.width * scale)),
        int(std::lround(picture.height * scale)));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    picture.draw(cr, picture.width, picture.height);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// The scanner's sound: two short 1 kHz beeps, 16-bit mono linear PCM in a CAF file.
std::string beepSound()
{
    constexpr double kRate = 22050;
    std::vector<int16_t> samples;
    for (int beep = 0; beep < 2; ++beep) {
        for (int i = 0; i < int(kRate * 0.08); ++i) {
            double envelope = std::min(1.0, std::min(i, int(kRate * 0.08) - i) / (kRate * 0.005));
            samples.push_back(int16_t(std::lround(12000 * envelope * std::sin(2 * M_PI * 1000 * i / kRate))));
        }
        samples.insert(samples.end(), size_t(kRate * 0.06), 0);
    }
    std::string out;
    auto big = [&out](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(char((value >> (8 * i)) & 0xff));
    };
    out += "caff";
    big(1, 2); // version
    big(0, 2); // flags
    out += "desc";
    big(32, 8);
    uint64_t rateBits;
    double rate = kRate;
    static_assert(sizeof rateBits == sizeof rate);
    std::memcpy(&rateBits, &rate, sizeof rate);
    big(rateBits, 8);
    out += "lpcm";
    big(2, 4); // little-endian samples
    big(2, 4); // bytes per packet
    big(1, 4); // frames per packet
    big(1, 4); // channels
    big(16, 4); // bits per channel
    out += "data";
    big(4 + samples.size() * 2, 8);
    big(0, 4); // edit count
    for (int16_t sample : samples) {
        out.push_back(char(uint16_t(sample) & 0xff));
        out.push_back(char(uint16_t(sample) >> 8));
    }
    return out;
}

constexpr const char* kBeepName = "QuendraApi.bundle/beep-beep.caf";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool samePixels(cairo_surface_t* drawn, const fs::path& file)
{
    cairo_surface_t* stored = cairo_image_surface_create_from_png(file.c_str());
    bool same = cairo_surface_status(stored) == CAIRO_STATUS_SUCCESS
        && cairo_image_surface_get_width(stored) == cairo_image_surface_get_width(drawn)
        && cairo_image_surface_get_height(stored) == cairo_image_surface_get_height(drawn);
    if (same) {
        cairo_surface_flush(stored);
        int rowBytes = cairo_image_surface_get_width(drawn) * 4;
        for (int y = 0; same && y < cairo_image_surface_get_height(drawn); ++y) {
            const unsigned char* a
                = cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn);
            const unsigned char* b
                = cairo_image_surface_get_data(stored) + y * cairo_image_surface_get_stride(stored);
            same = std::memcmp(a, b, size_t(rowBytes)) == 0;
        }
    }
    cairo_surface_destroy(stored);
    return same;
}

int writeAll(const fs::path& folder)
{
    for (const auto& picture : pictures()) {
        for (int scale : picture.scales) {
            fs::path file = folder / fileName(picture, scale);
            fs::create_directories(file.parent_path());
            cairo_surface_t* surface = render(picture, scale);
            cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
        }
    }
    fs::create_directories((folder / kBeepName).parent_path());
    std::ofstream(folder / kBeepName, std::ios::binary) << beepSound();
    return 0;
}

int checkAll(const fs::path& folder)
{
    int faults = 0;
    std::set<std::string> drawn;
    for (const auto& picture : pictures()) {
        for (int scale : picture.scales) {
            std::string name = fileName(picture, scale);
            drawn.insert(name);
            cairo_surface_t* surface = render(picture, scale);
            if (!fs::exists(folder / name)) {
                std::printf("missing: %s\n", name.c_str());
                ++faults;
            } else if (!samePixels(surface, folder / name)) {
                std::printf("not as drawn: %s\n", name.c_str());
                ++faults;
            }
            cairo_surface_destroy(surface);
        }
    }
    if (readFile(folder / kBeepName) != beepSound()) {
        std::printf("not as made: %s\n", kBeepName);
        ++faults;
    }
    // Every picture in the folder is one of ours.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file() && entry.path().extension() == ".png" && !drawn.contains(relative)) {
            std::printf("not drawn here: %s\n", relative.c_str());
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "check")) {
        std::fprintf(stderr, "usage: draw-resources write|check FOLDER\n");
        return 2;
    }
    return std::string(argv[1]) == "write" ? writeAll(argv[2]) : checkAll(argv[2]);
}
