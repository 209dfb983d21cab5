// The brush-stamp painter: per stroke, a fresh copy of the chosen stamp is
// tinted towards the sampled colour, scaled to the stroke size and blended on
// the canvas with the opacity.
//
// Speed without changing a pixel: the tint of a channel depends only on that
// channel's tint component, and the resize filters each channel on its own, so
// a scaled channel is a function of (stamp, size, channel, component). A run
// keeps the scaled planes it has made and builds later stamps from them; only a
// component not seen before in the run is tinted and resized, that channel
// alone, with the Mitchell weights of the size made once (the store's resize of
// a 32-bit image, plane by plane). The tint runs on the raw bytes with exact
// divisions (reciprocals for whole images, single precision for planes).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "paint/bands.h"
#include "painters/brush_stamp.h"
#include "painters/painters.h"
#include "painters/stamp_shapes.h"
#include "platform/resize.h"

namespace tl {

namespace brush {

namespace {

// Exact n / (510 - d) for n < 2^17 as (n * kRecip[d]) >> 40: the reciprocal is
// rounded up, and its error stays below 2^-23 of a unit, far under 1 / 510.
constexpr int kRecipShift = 40;
constexpr std::array<std::uint64_t, 256> make_reciprocals() {
  std::array<std::uint64_t, 256> r{};
  for (std::uint64_t d = 0; d < 256; ++d) {
    const std::uint64_t den = 510 - d;
    r[d] = ((std::uint64_t{1} << kRecipShift) + den - 1) / den;
  }
  return r;
}
constexpr std::array<std::uint64_t, 256> kRecip = make_reciprocals();

// New alpha of a tinted pixel: d(510 - d) / 255.
constexpr std::array<std::uint8_t, 256> make_tinted_alpha() {
  std::array<std::uint8_t, 256> t{};
  for (std::uint32_t d = 0; d < 256; ++d) t[d] = static_cast<std::uint8_t>(d * (510 - d) / 255);
  return t;
}
constexpr std::array<std::uint8_t, 256> kTintedAlpha = make_tinted_alpha();

std::uint8_t scaled(std::int32_t v, double f) { return static_cast<std::uint8_t>(std::lround(v * f)); }

// One channel of the stamp tinted with component v, by tint_byte; AVX2 where
// the processor has it (the same float operations, eight at a time, no FMA).
__attribute__((target_clones("avx2", "default"))) void tint_channel(const std::uint8_t* b, const std::uint8_t* d,
                                                                    std::uint32_t v, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tint_byte(b[i], d[i], v);
}

// Strokes whose stamp is larger than this are scaled one by one instead of from
// cached planes (up to 3 x 256 + 1 planes of this many bytes per run).
constexpr std::int64_t kMaxCachedPixels = 128 * 128;

// Scaled colour planes of one stamp at one size, indexed by channel and tint
// component, plus the scaled alpha plane (the same for every tint). A missing
// plane is tinted and scaled on its own: one channel, not the whole stamp.
class PlaneCache {
 public:
  void prepare(int slot, const Image& stamp, int w, int h) {
    if (slot == slot_ && &stamp == stamp_ && w == w_ && h == h_) return;
    slot_ = slot;
    stamp_ = &stamp;
    w_ = w;
    h_ = h;
    for (auto& p : planes_) p.clear();
    for (auto& h2 : have_) h2.fill(false);
    resizer_.emplace(stamp.width, stamp.height, w, h);
    // The stamp's channels apart, column by column when the resize wants them so.
    const std::size_t sw = static_cast<std::size_t>(stamp.width), sh = static_cast<std::size_t>(stamp.height);
    for (auto& c : channels_) c.resize(sw * sh);
    for (std::size_t y = 0; y < sh; ++y)
      for (std::size_t x = 0; x < sw; ++x) {
        const std::uint8_t* p = &stamp.pixels[(y * sw + x) * 4];
        const std::size_t i = resizer_->scales_across() ? x * sh + y : y * sw + x;
        for (std::size_t c = 0; c < 4; ++c) channels_[c][i] = p[c];
      }
    tinted_.resize(sw * sh);
    for (std::size_t i = 0; i < tinted_.size(); ++i) tinted_[i] = kTintedAlpha[channels_[3][i]];
    alpha_.resize(pixel_count());
    scale(tinted_, alpha_);
  }
  // Makes the planes of `t` that are missing.
  void fill(const Tint& t) {
    const std::uint8_t keys[3] = {t.r, t.g, t.b};
    const std::uint8_t* d = channels_[3].data();
    const std::size_t n = tinted_.size();
    for (std::size_t c = 0; c < 3; ++c) {
      if (have_[c][keys[c]]) continue;
      const std::uint8_t* b = channels_[c].data();
      tint_channel(b, d, keys[c], tinted_.data(), n);
      std::vector<std::uint8_t>& plane = planes_[index(static_cast<int>(c), keys[c])];
      plane.resize(pixel_count());
      scale(tinted_, plane);
      have_[c][keys[c]] = true;
    }
  }
  // Makes, on the workers, the planes of the components in `wanted` that are
  // missing: the same planes fill() would make one by one as strokes ask.
  void fill_all(const std::array<std::array<bool, 256>, 3>& wanted, Workers& workers) {
    std::vector<std::pair<int, int>> missing;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 256; ++k)
        if (wanted[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] && !have_[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)])
          missing.emplace_back(c, k);
    in_parts(&workers, static_cast<int>(missing.size()), [&](int first, int last) {
      MitchellPlanes resizer = *resizer_;  // its scratch is its own
      std::vector<std::uint8_t> tinted(tinted_.size());
      for (int i = first; i < last; ++i) {
        const auto [c, k] = missing[static_cast<std::size_t>(i)];
        tint_channel(channels_[static_cast<std::size_t>(c)].data(), channels_[3].data(), static_cast<std::uint32_t>(k),
                     tinted.data(), tinted.size());
        std::vector<std::uint8_t>& plane = planes_[index(c, static_cast<std::uint8_t>(k))];
        plane.resize(pixel_count());
        if (resizer.scales_across()) resizer.resize_columns(tinted.data(), plane.data(), 1);
        else resizer.resize(tinted.data(), 1, plane.data(), 1);
      }
    });
    for (const auto& [c, k] : missing) have_[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] = true;
  }
  // The scaled, tinted stamp, into `out` (remade at the size when it differs).
  void assemble(const Tint& t, Image& out) const {
    if (out.width != w_ || out.height != h_ || out.bytes_per_pixel != 4) out = Image(w_, h_, 4);
    const std::uint8_t* r = planes_[index(0, t.r)].data();
    const std::uint8_t* g = planes_[index(1, t.g)].data();
    const std::uint8_t* b = planes_[index(2, t.b)].data();
    const std::uint8_t* a = alpha_.data();
    std::uint8_t* o = out.pixels.data();
    const std::size_t n = pixel_count();
    for (std::size_t i = 0; i < n; ++i, o += 4) {
      o[0] = r[i];
      o[1] = g[i];
      o[2] = b[i];
      o[3] = a[i];
    }
  }

 private:
  static std::size_t index(int channel, std::uint8_t key) { return static_cast<std::size_t>(channel) * 256 + key; }
  std::size_t pixel_count() const { return static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_); }
  void scale(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    if (resizer_->scales_across()) resizer_->resize_columns(in.data(), out.data(), 1);
    else resizer_->resize(in.data(), 1, out.data(), 1);
  }

  int slot_ = -1, w_ = 0, h_ = 0;
  const Image* stamp_ = nullptr;
  std::array<std::vector<std::uint8_t>, 3 * 256> planes_;
  std::array<std::array<bool, 256>, 3> have_{};
  std::vector<std::uint8_t> alpha_;
  std::optional<MitchellPlanes> resizer_;
  std::array<std::vector<std::uint8_t>, 4> channels_;  // the stamp's, apart
  std::vector<std::uint8_t> tinted_;                    // one tinted channel
};

// Stamps for paintings at another scale than the canvas's, drawn from their
// shapes at the size they are laid rather than enlarged from 128 pixels: the
// alpha alone (a stamp has one colour everywhere), drawn square at the larger
// side (at least 128) and shrunk to the size, once per stamp and size.
class SizedStamps {
 public:
  // Larger marks are drawn at this size and enlarged: a bound on the memory a
  // typed size can ask for, far above what the recipes lay.
  static constexpr int kLargestDrawn = 4096;
  // The largest reference stamp whose laid alpha keeps the canvas's reach.
  static constexpr int kLargestMixed = 16;

  // With `tinted`, each drawn alpha d becomes d(510 - d) / 255 as tint_pixels
  // makes it, before any shrinking. `made` is the stamp at its reference size
  // (its alpha is the same whatever the tint).
  const std::vector<std::uint8_t>& alpha(int m, int w, int h, bool tinted, const Image& made) {
    std::vector<std::uint8_t>& out = made_[{m, w, h, tinted, made.width, made.height}];
    if (!out.empty()) return out;
    // Below 128 pixels the one-pixel antialiased edge would fatten thin marks:
    // smaller stamps are shrunk from 128, as on the canvas.
    const int n = std::clamp(std::max(w, h), stamps::kStampSize, kLargestDrawn);
    const stamps::Mask mask = stamps::draw_stamp(m, n);
    std::vector<std::uint8_t> drawn(mask.a.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      drawn[i] = static_cast<std::uint8_t>(std::clamp(std::lround(255.0f * mask.a[i]), 0L, 255L));
      if (tinted) drawn[i] = kTintedAlpha[drawn[i]];
    }
    if (w == n && h == n) {
      out = std::move(drawn);
    } else {
      out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      MitchellPlanes(n, n, w, h).resize(drawn.data(), 1, out.data(), 1);
    }
    mix_reference(made, w, h, out);
    return out;
  }

 private:
  // A shrink's soft rim is about two laid pixels wide at every size, so a
  // stamp the canvas shrinks from 128 pixels, drawn sharp at a larger laid
  // size, reaches relatively less far than the canvas's, and the ground
  // between marks stayed bare: on a photo at 1.7 times, black specks on
  // 0.05 % of the painting and three times as many along the edges, which
  // fewer strokes reach. Half the drawn alpha and half the reference stamp's
  // enlarged (weighed to the same paint): the canvas's reach, marks still
  // sharper than an enlargement. Only for stamps of 16 pixels or less, where
  // the rim is an eighth of the mark: at 25 x 20 it lifted Crayon's distance
  // from its preview over the bound, its edge pass reading the softer rims.
  static void mix_reference(const Image& made, int w, int h, std::vector<std::uint8_t>& out) {
    if (made.bytes_per_pixel != 4 || made.empty() || (made.width == w && made.height == h)) return;
    if (std::max(made.width, made.height) > kLargestMixed) return;
    struct Tap {
      int i0, i1;
      std::uint32_t f;  // the weight of i1, 0..256
    };
    auto taps = [](int n, int from) {
      std::vector<Tap> t(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) {
        const double at = std::clamp((k + 0.5) * from / n - 0.5, 0.0, from - 1.0);
        const int i = static_cast<int>(at);
        const auto f = static_cast<std::uint32_t>(std::lround((at - i) * 256.0));
        t[static_cast<std::size_t>(k)] = {i, std::min(i + 1, from - 1), f};
      }
      return t;
    };
    const std::vector<Tap> tx = taps(w, made.width), ty = taps(h, made.height);
    std::vector<std::uint32_t> enlarged(out.size());
    std::uint64_t drawn_sum = 0, enlarged_sum = 0;
    for (int y = 0; y < h; ++y) {
      const Tap vy = ty[static_cast<std::size_t>(y)];
      const std::uint8_t* r0 = made.at(0, vy.i0);
      const std::uint8_t* r1 = made.at(0, vy.i1);
      const std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x) {
        const Tap vx = tx[static_cast<std::size_t>(x)];
        const std::size_t a0 = static_cast<std::size_t>(vx.i0) * 4 + 3, a1 = static_cast<std::size_t>(vx.i1) * 4 + 3;
        const std::uint32_t top = r0[a0] * (256u - vx.f) + r0[a1] * vx.f;
        const std::uint32_t bottom = r1[a0] * (256u - vx.f) + r1[a1] * vx.f;
        const std::uint32_t v = (top * (256u - vy.f) + bottom * vy.f + 32768u) >> 16;
        enlarged[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = v;
        enlarged_sum += v;
        drawn_sum += o[x];
      }
    }
    if (enlarged_sum == 0) return;
    // The enlargement weighed to the drawn stamp's paint, which the canvas's matches.
    const double k = static_cast<double>(drawn_sum) / static_cast<double>(enlarged_sum);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround((out[i] + k * enlarged[i]) / 2), 0L, 255L));
  }

  std::map<std::tuple<int, int, int, bool, int, int>, std::vector<std::uint8_t>> made_;
};

// The colours of a stamp laid at w x h, read from the stamp made at its
// reference size (`colour`) between those of its pixels that carry some alpha.
class StampSampler {
  // Bilinear taps: the first pixel and the weight of the second (0..256).
  struct Tap {
    int i;
    std::uint32_t f;
  };

 public:
  StampSampler(const Image& colour, int w, int h)
      : colour_(colour), tx_(taps(w, colour.width)), ty_(taps(h, colour.height)) {}
  // One laid row's reads: the two reference rows it lies between.
  class Row {
   public:
    // The three channels of the row's laid pixel `col` into v.
    void at(std::size_t col, std::uint32_t v[3]) const {
      const Tap vx = s_.tx_[col];
      const std::size_t i0 = static_cast<std::size_t>(vx.i) * 4, i1 = static_cast<std::size_t>(std::min(vx.i + 1, last_x_)) * 4;
      // A transparent pixel's colour never shows on the canvas: between a
      // mark and the clear pixels beside it the colour is the mark's. Their
      // orange once lit the edges of a larger painting's marks: style 31 on a
      // photo at 1.5 times came out 1.4 from its preview, now 0.9.
      const bool clear00 = r0_[i0 + 3] == 0, clear01 = r0_[i1 + 3] == 0;
      const bool clear10 = r1_[i0 + 3] == 0, clear11 = r1_[i1 + 3] == 0;
      if (clear00 || clear01 || clear10 || clear11) {
        const std::uint32_t w00 = clear00 ? 0 : (256u - vx.f) * (256u - vy_.f), w01 = clear01 ? 0 : vx.f * (256u - vy_.f);
        const std::uint32_t w10 = clear10 ? 0 : (256u - vx.f) * vy_.f, w11 = clear11 ? 0 : vx.f * vy_.f;
        const std::uint32_t inked = w00 + w01 + w10 + w11;
        if (inked > 0) {
          for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t sum = w00 * r0_[i0 + c] + w01 * r0_[i1 + c] + w10 * r1_[i0 + c] + w11 * r1_[i1 + c];
            v[c] = (sum + inked / 2) / inked;
          }
          return;
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t top = r0_[i0 + c] * (256u - vx.f) + r0_[i1 + c] * vx.f;
        const std::uint32_t bottom = r1_[i0 + c] * (256u - vx.f) + r1_[i1 + c] * vx.f;
        v[c] = (top * (256u - vy_.f) + bottom * vy_.f + 32768u) >> 16;
      }
    }

   private:
    friend class StampSampler;
    Row(const StampSampler& s, std::size_t row)
        : s_(s), vy_(s.ty_[row]), r0_(s.colour_.at(0, vy_.i)),
          r1_(s.colour_.at(0, std::min(vy_.i + 1, s.colour_.height - 1))), last_x_(s.colour_.width - 1) {}
    const StampSampler& s_;
    const Tap vy_;
    const std::uint8_t *r0_, *r1_;
    int last_x_;
  };
  Row row(std::size_t r) const { return Row(*this, r); }

 private:
  static std::vector<Tap> taps(int n, int from) {
    std::vector<Tap> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double at = std::clamp((k + 0.5) * from / n - 0.5, 0.0, from - 1.0);
      const int i = std::min(static_cast<int>(at), std::max(from - 2, 0));
      out[static_cast<std::size_t>(k)] = {i, static_cast<std::uint32_t>(std::lround((at - i) * 256.0))};
    }
    return out;
  }
  const Image& colour_;
  std::vector<Tap> tx_, ty_;
};

// Where a stamp is laid at its reference size w0 x h0, the canvas tints it at
// 128 pixels and shrinks it, colour planes included: the orange that every
// stamp pixel carries bleeds into the colour near the marks. A larger painting
// keeps that colour, read by StampSampler, and lays it through the alpha drawn
// at the laid size (w x h, already tinted), with the opacity as
// draw_image_alpha blends a 32-bit image.
// Only rows [band_y0, band_y1) are touched.
void lay_sized_stamp(Image& surface, const std::vector<std::uint8_t>& alpha, int w, int h, std::int64_t x0,
                     std::int64_t y0, const Image& colour, int opacity, int band_y0, int band_y1,
                     HeightPlane* height = nullptr) {
  if (height && !height->fits(surface.width, surface.height)) height = nullptr;
  opacity = std::clamp(opacity, 0, 255);
  if (opacity == 0 || surface.bytes_per_pixel != 3 || colour.bytes_per_pixel != 4 || colour.empty()) return;
  const std::int64_t xa = std::max<std::int64_t>(x0, 0), xb = std::min<std::int64_t>(x0 + w, surface.width);
  const std::int64_t ya = std::max<std::int64_t>({y0, 0, band_y0});
  const std::int64_t yb = std::min<std::int64_t>({y0 + h, surface.height, band_y1});
  // Most bands miss a stamp: they pass it before making its tables.
  if (ya >= yb || xa >= xb) return;
  std::array<std::uint32_t, 256> weight{};
  for (std::uint32_t d = 0; d < 256; ++d)
    weight[d] = static_cast<std::uint32_t>(opacity) * d / 255u;
  const StampSampler sampler(colour, w, h);
  for (std::int64_t y = ya; y < yb; ++y) {
    const std::size_t row = static_cast<std::size_t>(y - y0);
    const std::uint8_t* a = alpha.data() + row * static_cast<std::size_t>(w);
    const StampSampler::Row reads = sampler.row(row);
    std::uint8_t* q = surface.at(static_cast<int>(xa), static_cast<int>(y));
    std::uint16_t* thick = height ? height->row(static_cast<int>(y)) : nullptr;
    for (std::int64_t x = xa; x < xb; ++x, q += 3) {
      const std::size_t col = static_cast<std::size_t>(x - x0);
      const std::uint32_t k = weight[a[col]];
      if (k == 0) continue;
      std::uint32_t v[3];
      reads.at(col, v);
      for (std::size_t c = 0; c < 3; ++c) q[c] = blend_byte(q[c], v[c], k);
      if (thick) deposit_alpha(thick[x], a[col], static_cast<std::uint32_t>(opacity));
    }
  }
}

// The levels a small stamp laid larger moves each channel by, so that the
// colour it leaves (its colours weighed by its alpha) is the one the stamp of
// the reference size leaves. Shrunk from 128 pixels, that stamp has the
// orange of its transparent pixels bled into its marks' edges, where its
// alpha is soft; the sharper alpha drawn at the laid size weighs it otherwise.
// A channel's colours depend on its tint component alone, so the shifts are
// kept by component; the laid stamp's colour is weighed over a grid of about
// 64 x 64 of its pixels.
class ColourShifts {
 public:
  std::array<int, 3> of(int m, int w0, int h0, int w, int h, const Tint& t, const Image& made,
                        const std::vector<std::uint8_t>& alpha) {
    // Strokes come in runs of one size: the last sizes' shifts at hand.
    const Key key{m, w0, h0, w, h};
    if (!last_ || last_key_ != key) {
      last_ = &made_[key];
      last_key_ = key;
    }
    Known& known = *last_;
    const std::uint8_t keys[3] = {t.r, t.g, t.b};
    bool missing[3];
    for (std::size_t c = 0; c < 3; ++c) missing[c] = !known.have[c][keys[c]];
    if (missing[0] || missing[1] || missing[2]) {
      double made_sum[3] = {0, 0, 0}, made_weight = 0, laid_sum[3] = {0, 0, 0}, laid_weight = 0;
      for (std::size_t i = 0; i + 3 < made.pixels.size(); i += 4) {
        const double a = made.pixels[i + 3];
        made_weight += a;
        for (std::size_t c = 0; c < 3; ++c) made_sum[c] += a * made.pixels[i + c];
      }
      const StampSampler sampler(made, w, h);
      const std::size_t step = static_cast<std::size_t>(
          std::max(1.0, std::ceil(std::sqrt(static_cast<double>(w) * static_cast<double>(h) / 4096.0))));
      for (std::size_t row = step / 2; row < static_cast<std::size_t>(h); row += step) {
        const StampSampler::Row reads = sampler.row(row);
        for (std::size_t col = step / 2; col < static_cast<std::size_t>(w); col += step) {
          const double a = alpha[row * static_cast<std::size_t>(w) + col];
          if (a == 0) continue;
          std::uint32_t v[3];
          reads.at(col, v);
          laid_weight += a;
          for (std::size_t c = 0; c < 3; ++c) laid_sum[c] += a * v[c];
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        if (!missing[c]) continue;
        const double want = made_weight > 0 ? made_sum[c] / made_weight : 0;
        const double got = laid_weight > 0 ? laid_sum[c] / laid_weight : 0;
        known.shift[c][keys[c]] = static_cast<int>(std::lround(want - got));
        known.have[c][keys[c]] = true;
      }
    }
    return {known.shift[0][keys[0]], known.shift[1][keys[1]], known.shift[2][keys[2]]};
  }

 private:
  struct Known {
    std::array<std::array<bool, 256>, 3> have{};
    std::array<std::array<int, 256>, 3> shift{};
  };
  using Key = std::tuple<int, int, int, int, int>;
  std::map<Key, Known> made_;
  Known* last_ = nullptr;
  Key last_key_{};
};

// A copy of a 32-bit stamp with its colour channels moved by `shift` levels.
std::shared_ptr<const Image> shifted_copy(const Image& made, const std::array<int, 3>& shift) {
  if (shift == std::array<int, 3>{}) return std::make_shared<const Image>(made);
  auto moved = std::make_shared<Image>(made.width, made.height, 4);
  std::array<std::array<std::uint8_t, 256>, 3> level{};
  for (std::size_t k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v)
      level[k][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(v + shift[k], 0, 255));
  const std::uint8_t* in = made.pixels.data();
  std::uint8_t* out = moved->pixels.data();
  for (std::size_t i = 0, n = made.pixels.size() / 4; i < n; ++i, in += 4, out += 4) {
    out[0] = level[0][in[0]];
    out[1] = level[1][in[1]];
    out[2] = level[2][in[2]];
    out[3] = in[3];
  }
  return moved;
}

// A stamp laid smaller than its reference size, as its area average: alpha the
// mean of the reference alpha over each pixel's area, colour the mean weighted
// by that alpha. What a stroke leaves on an area is then what the reference
// stamp leaves there; sampling colours between pixels would pick the colour
// of the stamp's transparent rim, which the shrunk alpha no longer hides.
std::pair<std::vector<std::uint8_t>, std::shared_ptr<Image>> shrink_stamp(const Image& ref, int w, int h) {
  struct Span {
    int first;
    std::vector<double> weight;
  };
  auto spans = [](int from, int to) {
    std::vector<Span> out(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
      const double a = o * step, b = (o + 1) * step;
      Span& sp = out[static_cast<std::size_t>(o)];
      sp.first = static_cast<int>(a);
      for (int i = sp.first; i < std::min(from, static_cast<int>(std::ceil(b))); ++i)
        sp.weight.push_back(std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
    }
    return out;
  };
  const std::vector<Span> sx = spans(ref.width, w), sy = spans(ref.height, h);
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  auto colour = std::make_shared<Image>(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Span &vy = sy[static_cast<std::size_t>(y)], &vx = sx[static_cast<std::size_t>(x)];
      double area = 0, a = 0, plain[3] = {0, 0, 0}, inked[3] = {0, 0, 0};
      for (std::size_t j = 0; j < vy.weight.size(); ++j)
        for (std::size_t i = 0; i < vx.weight.size(); ++i) {
          const double f = vy.weight[j] * vx.weight[i];
          const std::uint8_t* q = ref.at(vx.first + static_cast<int>(i), vy.first + static_cast<int>(j));
          area += f;
          a += f * q[3];
          for (std::size_t c = 0; c < 3; ++c) plain[c] += f * q[c], inked[c] += f * q[3] * q[c];
        }
      std::uint8_t* o = colour->at(x, y);
      for (std::size_t c = 0; c < 3; ++c)
        o[c] = static_cast<std::uint8_t>(std::lround(a > 0 ? inked[c] / a : plain[c] / area));
      o[3] = alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(a / area));
    }
  return {std::move(alpha), std::move(colour)};
}

}  // namespace

Tint tint_for(std::string_view mode, Colour v) {
  const std::int32_t r = red_of(v), g = green_of(v), b = blue_of(v);
  if (mode.empty()) return {true, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  if (mode == "Spirelle") return {true, scaled(r, 0.4), static_cast<std::uint8_t>(g / 4), scaled(b, 0.9)};
  if (mode == "Spirelle2") return {true, scaled(r, 0.9), scaled(g, 0.9), static_cast<std::uint8_t>(b / 4)};
  return {};
}

void tint_pixels(Image& image, Tint t) {
  if (!t.known || image.bytes_per_pixel != 4) return;
  const std::uint64_t tr = 255u * t.r, tg = 255u * t.g, tb = 255u * t.b;
  std::uint8_t* p = image.pixels.data();
  std::uint8_t* const end = p + image.pixels.size();
  for (; p != end; p += 4) {
    const std::uint32_t d = p[3];
    if (d == 0) continue;
    const std::uint64_t keep = 255u - d, recip = kRecip[d];
    p[0] = static_cast<std::uint8_t>(((p[0] * keep + tr) * recip) >> kRecipShift);
    p[1] = static_cast<std::uint8_t>(((p[1] * keep + tg) * recip) >> kRecipShift);
    p[2] = static_cast<std::uint8_t>(((p[2] * keep + tb) * recip) >> kRecipShift);
    p[3] = kTintedAlpha[d];
  }
}

void paint_brush_stamps_with(Session& s, const PainterArgs& a, int dark_only, Colour reference,
                             SlotResize resize) {
  PlaneCache cache;
  SizedStamps sized_stamps;
  ColourShifts shifts;
  // Stamps laid at another size than the one they are made at are queued and
  // laid in bands, at the latest when someone looks at the canvas.
  Bands bands(s.workers(), s.canvas.height);
  const bool sized = a.size_x > 0 && a.size_y > 0;
  // The colour a stroke takes from its cell; none when it lays nothing.
  auto stroke_colour = [&](Colour c) -> std::optional<Colour> {
    if (dark_only == 1) {
      const int distance = colour_distance(c, reference);
      const std::int32_t mean = (red_of(c) + green_of(c) + blue_of(c)) / 3;
      c = pack_rgb(mean, mean, mean);
      if (distance >= 50) return std::nullopt;
    }
    return pack_rgba(red_of(c), green_of(c), blue_of(c), a.opacity);
  };
  // On several threads, a pass of many strokes has the planes of the tints
  // its cells call for made at once, on every thread, rather than one by one
  // as its strokes come to them; the grid is looked at a cell in 16.
  bool planned = s.threads <= 1;
  auto plan_planes = [&](const Tint& first) {
    planned = true;
    std::array<std::array<bool, 256>, 3> wanted{};
    std::size_t count = 0;
    auto want = [&](const ColourGrid& grid) {
      for (int x = 0; x < grid.cols(); x += 4)
        for (int y = 0; y < grid.rows(); y += 4) {
          const std::optional<Colour> stroke = stroke_colour(grid.at(x, y));
          if (!stroke) continue;
          const Tint t = tint_for(s.state.tint_mode, *stroke);
          if (!t.known) continue;
          for (std::size_t c = 0; c < 3; ++c) {
            bool& w = wanted[c][c == 0 ? t.r : c == 1 ? t.g : t.b];
            count += !w;
            w = true;
          }
        }
    };
    want(s.source_grid);
    if (const ColourGrid* r = s.source_grid.reference()) want(*r);
    if (!first.known) return;
    // Worth it when the pass would make about as many planes alone.
    if (static_cast<std::int64_t>(count) > std::int64_t{a.count} * s.threads) return;
    cache.fill_all(wanted, s.workers());
  };
  auto lay_stroke = [&] {
    s.state.phase = 0;
    const Point p = full_area_position(s, a);
    const std::optional<Colour> laid = stroke_colour(cell_at(s.source_grid, p));
    if (!laid) return;
    const Colour stroke = *laid;
    const int style = s.state.current_style;
    if (!is_brush_style(style)) return;
    const int m = stamp_of_style(style);
    const int pristine = stamp_slot(m), work = stamp_work_slot(m);

    // The stamp made at its reference size, tinted, in the work slot, at every
    // size of painting: what later strokes and the journal see is the canvas's.
    const Image* src = s.images.get(pristine);
    const Tint t = tint_for(s.state.tint_mode, stroke);
    const bool cacheable = src && src->bytes_per_pixel == 4 && t.known && sized &&
                           (a.size_x != src->width || a.size_y != src->height) &&
                           std::int64_t{a.size_x} * a.size_y <= kMaxCachedPixels;
    if (cacheable) {
      cache.prepare(pristine, *src, a.size_x, a.size_y);
      if (!planned) plan_planes(t);
      cache.fill(t);
      Image* out = s.images.get(work);
      if (!out) {
        s.images.put(work, Image(a.size_x, a.size_y, 4));
        out = s.images.get(work);
      }
      cache.assemble(t, *out);
      // The recolouring closes the canvas context and opens a fresh one.
      refresh_canvas(s);
    } else {
      if (!s.images.copy(pristine, work)) s.images.free(work);
      tint_stamp(s, work, stroke);
      if (sized && s.images.has(work)) resize(s.images, work, a.size_x, a.size_y);
    }
    // Sizes of 0 or less cannot be scaled to: the stamp is tinted but not laid.
    const Image* made = s.images.get(work);
    if (!sized || !made) return;
    const int w = s.scaled.len(a.size_x), h = s.scaled.len(a.size_y);
    if (w == a.size_x && h == a.size_y) {
      bands.flush();
      s.draw.draw_image_alpha(work, wrap_sub(p.x, a.size_x / 2), wrap_sub(p.y, a.size_y / 2), a.opacity);
      return;
    }
    Image* surface = s.draw.surface();
    if (!surface || made->bytes_per_pixel != 4) return;
    const std::int64_t x0 = std::int64_t{p.x} - w / 2, y0 = std::int64_t{p.y} - h / 2;
    if (w < a.size_x && h < a.size_y) {
      auto [own_alpha, shrunk] = shrink_stamp(*made, w, h);
      bands.add([surface, alpha = std::move(own_alpha), w, h, x0, y0, shrunk, opacity = a.opacity,
                 height = &s.height](int band_y0, int band_y1) {
        lay_sized_stamp(*surface, alpha, w, h, x0, y0, *shrunk, opacity, band_y0, band_y1, height);
      });
      return;
    }
    const std::vector<std::uint8_t>& alpha = sized_stamps.alpha(m, w, h, t.known, *made);
    // The next stroke makes the work slot anew while this one waits in the
    // bands: the stamp goes with it as a copy, its colours moved on the way.
    const std::array<int, 3> shift =
        cacheable ? shifts.of(m, a.size_x, a.size_y, w, h, t, *made, alpha) : std::array<int, 3>{};
    std::shared_ptr<const Image> laid_colour = shifted_copy(*made, shift);
    bands.add([surface, &alpha, w, h, x0, y0, laid_colour, opacity = a.opacity, height = &s.height](int band_y0,
                                                                                                  int band_y1) {
      lay_sized_stamp(*surface, alpha, w, h, x0, y0, *laid_colour, opacity, band_y0, band_y1, height);
    });
  };
  run_strokes(s, a, [] {}, [&](int) {
    lay_stroke();
    if (canvas_due(s)) bands.flush();
  });
  bands.flush();
}

}  // namespace brush

int colour_distance(Colour a, Colour b) {
  const std::int32_t dr = red_of(a) - red_of(b), dg = green_of(a) - green_of(b), db = blue_of(a) - blue_of(b);
  const std::int32_t sum = dr * dr + dg * dg + db * db;
  // Integer square root rounded to nearest: up when sum > r^2 + r (no ties exist).
  std::int32_t r = static_cast<std::int32_t>(std::sqrt(static_cast<double>(sum)));
  while (r * r > sum) --r;
  while ((r + 1) * (r + 1) <= sum) ++r;
  return sum > r * r + r ? r + 1 : r;
}

void tint_stamp(Session& s, int slot, Colour v) {
  // When nobody looks at the canvas, its context stays open (and what is
  // queued there stays so): the stamp is tinted in its slot, and the canvas
  // context starts again as a new one would.
  if (!s.host.shows_canvas() && s.draw.is_open() && s.draw.on_canvas()) {
    if (Image* stamp = s.images.get(slot)) brush::tint_pixels(*stamp, brush::tint_for(s.state.tint_mode, v));
    s.canvas_before_resize = Image();
    s.draw.restart_drawing();
    return;
  }
  end_canvas(s);
  if (s.draw.begin_drawing(s.image_output(slot))) {
    s.state.drawing_active = true;
    // In mode 16 the reads of a 32-bit image carry its alpha, which the tint keys on.
    s.draw.set_draw_mode(kModeAlphaBlend);
    brush::tint_pixels(*s.draw.surface(), brush::tint_for(s.state.tint_mode, v));
    end_canvas(s);
  }
  begin_canvas(s);
}

void paint_brush_stamps(Session& s, const PainterArgs& a, int dark_only, Colour reference) {
  brush::paint_brush_stamps_with(s, a, dark_only, reference,
                                 [](ImageStore& store, int slot, int w, int h) { return store.resize(slot, w, h); });
}


}  // namespace tl
