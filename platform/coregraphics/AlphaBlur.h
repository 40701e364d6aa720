// The soft edge of shadows: an 8-bit coverage plane blurred in place by three box blurs along rows
// and columns, which approximate a Gaussian. Both the layer renderer's shadows and a drawing
// context's shadow blur through it, so the two look alike.
#pragma once

#include <cstdint>

namespace cg {

// Blurs `height` rows of `width` bytes, `stride` bytes apart, with a Gaussian of `sigma` pixels;
// a sigma of a quarter pixel or less leaves the plane as it is.
void blurAlphaPlane(uint8_t* data, int width, int height, int stride, double sigma);

// How many pixels that blur carries coverage from where it was, along a row or a column: outside
// what is painted grown by this much, a blurred plane stays clear. 0 when the blur leaves the
// plane as it is.
int blurAlphaPlaneReach(double sigma);

} // namespace cg
