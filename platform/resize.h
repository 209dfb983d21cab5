// Smooth resampling. Both filters leave an axis whose size does not change
// untouched, so resizing an image to its own size returns it unaltered.
#pragma once

#include "paint/surface/image.h"

namespace tl {

// Area averaging: each target pixel is the mean of the source area it covers,
// every source pixel weighted by the part of it inside that area (exact integer
// sums, one rounding to nearest at the end). Used for 3-byte images.
Image resize_box_average(const Image& src, int w, int h);

// Separable Mitchell–Netravali cubic (B = C = 1/3), support 2 source pixels,
// widened by the reduction factor when shrinking; the weights of each target
// pixel are normalised to sum 1 (taps outside the image are dropped); each
// channel, alpha included, is filtered on its own, not premultiplied; one
// rounding and clamp to 0..255 at the end. Used for 4-byte images.
Image resize_mitchell(const Image& src, int w, int h);

// The store's smooth resize: area averaging for 3 bytes per pixel, Mitchell for 4.
Image resize_smooth(const Image& src, int w, int h);

// The Mitchell–Netravali kernel with B = C = 1/3.
double mitchell_kernel(double x);

}  // namespace tl
