// Inside the flow painter, open to its tests and benchmark: the picture and
// canvas at the reference size, the direction field, the planning of a layer
// and the laying of one stroke.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "paint/workers.h"
#include "painters/painters.h"

namespace tl::flow {

// Three float planes (red, green, blue, 0..255) of w x h, row after row.
// Pixel (x, y) has its centre at (x + 0.5, y + 0.5).
struct Planes {
  int w = 0, h = 0;
  std::array<std::vector<float>, 3> c;
  Planes() = default;
  Planes(int width, int height);
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x); }
  // Bilinear between the pixel centres, clamped at the borders.
  std::array<float, 3> sample(double x, double y) const;
};
// The first three channels of an image.
Planes planes_of(const Image& img);

// A Gaussian blur of one plane in place, edges repeated: a kernel up to
// sigma 3, three box passes beyond.
void blur(std::vector<float>& plane, int w, int h, double sigma);
// The three planes blurred, on the workers when there are any.
Planes blurred(const Planes& p, double sigma, Workers* workers = nullptr);

// The structure tensor of a picture, smoothed over `sigma`: at each place the
// direction along its forms (across the gradient) and how sure it is.
class Field {
 public:
  // The tensor of each place before smoothing: xx, xy and yy planes.
  using Tensor = std::array<std::vector<float>, 3>;
  // Alike: every place votes for its direction alike, however strong its
  // edge. ByStrength: a place's vote is its gradient's square, so the strong
  // edges lead, as the eye sees the forms.
  enum class Votes { Alike, ByStrength };
  static Tensor tensor_of(const Planes& picture, Workers* workers = nullptr, Votes votes = Votes::Alike);
  Field(const Planes& picture, double sigma, Workers* workers = nullptr)
      : Field(tensor_of(picture, workers), picture.w, picture.h, sigma, workers) {}
  Field(Tensor tensor, int w, int h, double sigma, Workers* workers = nullptr);
  struct Direction {
    double x = 1, y = 0;     // unit vector along the forms
    double coherence = 0;    // 0 (no direction) .. 1 (one clear direction)
  };
  Direction at(double x, double y) const;
  // at(x, y).coherence alone.
  double coherence(double x, double y) const;

 private:
  std::array<double, 3> tensor_at(double x, double y) const;
  static double coherence_of(const std::array<double, 3>& t);

  int step_;  // reference pixels per cell of the smoothed tensor
  int w_ = 0, h_ = 0;
  Tensor t_;
};

// The directions a layer's strokes follow: the forms at the brush's scale and,
// for places without any, the picture's broad lines at four times that.
struct Directions {
  Field local, broad;
  Directions(const Planes& picture, double sigma, Workers* workers = nullptr)
      : Directions(Field::tensor_of(picture, workers), picture, sigma, workers) {}
  Directions(Field l, Field b) : local(std::move(l)), broad(std::move(b)) {}

 private:
  Directions(Field::Tensor tensor, const Planes& picture, double sigma, Workers* workers)
      : local(tensor, picture.w, picture.h, sigma, workers),
        broad(std::move(tensor), picture.w, picture.h, 4 * sigma, workers) {}
};

// Reference lengths to surface pixels: positions by axis, lengths by the scale.
struct Mapping {
  double fx = 1, fy = 1, s = 1;
};

// A stroke as it is laid: its centre line in surface pixels from the first
// touch to the lift, the arc length and the brush's colour at each point.
struct Stroke {
  std::vector<float> x, y, u;
  std::vector<std::array<float, 3>> colour;
  float radius = 1;  // surface pixels, under one where the painting is small
  std::uint64_t seed = 0;
};

// A stroke through the reference point (x, y) along the forms, both ways from
// it, at most `length` reference pixels long, coloured from `picture` (blurred
// at the brush's scale) along its way. Where the forms have no direction it is
// a dab along the broad lines, or failing those near horizontal.
Stroke trace_stroke(const Planes& picture, const Directions& field, const FlowLook& look, double x, double y,
                    double radius, double length, std::uint64_t seed, const Mapping& m);

// The colours of a stroke whose centre line is given, as trace_stroke gives
// them: the brush picks up the picture's colours along its way.
void colour_along(Stroke& st, const Planes& picture, const FlowLook& look, const Mapping& m);

// One layer's brush (reference lengths), threshold and opacity.
struct LayerPlan {
  double width = 1, length = 1;
  int threshold = 0;
  int opacity = 255;
  bool first = false;
  bool finish = false;         // see FlowLayer
  Workers* workers = nullptr;  // the plan is the same on any number
  // A clip's frame: each sweep starts from the strokes the frame before laid,
  // carried along, and adds only those their paint leaves wanting.
  StrokePlacer* placer = nullptr;
  int index = -1;  // the layer's number for the placer
};
// A finishing layer follows the picture's forms at this share of its short
// side, the scale at which the eye reads the direction of a stroke.
inline constexpr double kFineForms = 0.01;
// The first layer goes over the places still too far from the picture up to
// this many times after covering every place once (a cell too far on average,
// or with a pixel where too little paint covers the ground), as long as each
// time brings a place's mean error below kProgress of what it was.
inline constexpr int kFirstLayerSweeps = 6;
inline constexpr double kProgress = 0.8;

// The strokes of one layer: the cells of a grid of about the brush's radius
// where `record` (the paint so far, see record_stroke) and `picture` (both at
// the reference size), blurred at the brush's scale, differ by more than the
// threshold on average; every cell for the first layer. In an order drawn from
// `seed`; `record` takes each stroke as it is planned, but a finish's (the
// last layer: nothing reads the record after it).
std::vector<Stroke> plan_layer(const Planes& picture, Planes& record, const FlowLook& look, const LayerPlan& layer,
                               std::uint64_t seed, const Mapping& m);

// Adds a stroke to `record`, the painting at the reference size without the
// paint's texture: its colours through its outline, as opaque as it is laid
// on average. Only rows [from_row, to_row) change. `bare`, when given (one
// value a pixel of the record), is multiplied by the share of what lay
// beneath that still shows through the stroke.
void record_stroke(Planes& record, const Stroke& st, const FlowLook& look, int opacity, const Mapping& m,
                   int from_row = 0, int to_row = std::numeric_limits<int>::max(), float* bare = nullptr);

// The paper's grain under a wash, the same under every stroke: values on a
// lattice three reference pixels apart over a surface of w x h at `scale`,
// smooth between, made once for all the strokes of a layer.
class Paper {
 public:
  Paper(int w, int h, double scale);
  // 0..1 at surface pixel (x, y) of the w x h; as it is read at every pixel of
  // a wash, each column's and row's lattice cell and smoothed place in it are
  // kept.
  float at(int x, int y) const {
    const Place& across = columns_[static_cast<std::size_t>(x)];
    const Place& down = rows_[static_cast<std::size_t>(y)];
    const float* r0 = &v_[down.first + across.first];
    const float* r1 = r0 + cols_;
    const float top = r0[0] + (r0[1] - r0[0]) * across.t;
    const float bottom = r1[0] + (r1[1] - r1[0]) * across.t;
    return top + (bottom - top) * down.t;
  }

 private:
  struct Place {
    std::size_t first;  // index of the cell's first lattice value
    float t;            // 0..1 across the cell, smoothed
  };
  std::size_t cols_;
  std::vector<Place> columns_, rows_;
  std::vector<float> v_;
};

// Lays a stroke on rows [y0, y1) of a 3-byte surface; a wash's grain from
// `paper`, made for the stroke when there is none.
void lay_stroke(Image& surface, const Stroke& st, const FlowLook& look, int opacity, double scale, int y0, int y1,
                const Paper* paper = nullptr, HeightPlane* height = nullptr);
// The thickness a stroke leaves on the height plane at v across it (-1..1),
// un along it (0 at the first touch, 1 at the lift), over a bristle's streak
// of `bristle` (0..1), in reference pixels: highest along the middle, and
// thinner as the brush runs dry.
float body_at(const FlowLook& look, float radius_ref, float v, float un, float bristle);

// The oil look, for calls without one.
const FlowLook& default_look();

}  // namespace tl::flow
