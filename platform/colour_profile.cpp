// Each conversion makes its own Little CMS context, so that nothing is shared
// with other conversions and its messages stay quiet.
#include "platform/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace tl {
namespace {

// Turns ICC profiles and colour given as numbers into Little CMS transforms, and runs pictures
// through them to or from sRGB. Both public conversions go through convert, which opens one
// ProfileConversion and hands its rows out in parts. A successful open has to come before rows,
// which otherwise leaves the picture as it is. The profile functions stand apart from that path:
// they build, compare or describe profiles as plain bytes, and release their Little CMS objects
// before returning.
struct ContextDelete {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
struct TransformDelete {
  void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDelete>;
using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformDelete>;

void quiet(cmsContext, cmsUInt32Number, const char*) {}

Context make_context() {
  Context c(cmsCreateContext(nullptr, nullptr));
  if (c) cmsSetLogErrorHandlerTHR(c.get(), quiet);
  return c;
}

// Asks Little CMS for the size first, with no buffer, then saves into a buffer of that size. A
// null profile gives empty bytes, so callers pass on the result of a create call unchecked.
std::vector<std::uint8_t> saved(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  if (!p || !cmsSaveProfileToMem(p, nullptr, &n) || n == 0) return {};
  std::vector<std::uint8_t> bytes(n);
  if (!cmsSaveProfileToMem(p, bytes.data(), &n)) return {};
  bytes.resize(n);
  return bytes;
}

// The sRGB curve, decoding.
double srgb_decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Red, green, blue and white as x, y pairs, the order in which profile_of reads coded.xy.
constexpr double kSrgbXy[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

bool fail(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

bool convert(Image& img, const std::vector<std::uint8_t>& icc, bool to_srgb, std::string* reason,
             BandRunner* runner) {
  if (img.empty() || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4)) return fail(reason, "no pixels to convert");
  // The parts borrow this local and the picture by reference, so in_parts must not return before
  // the last part is done.
  ProfileConversion conversion;
  if (!conversion.open(icc, to_srgb, img.bytes_per_pixel, reason)) return false;
  in_parts(runner, img.height, [&](int y0, int y1) { conversion.rows(img, y0, y1); });
  return true;
}

}  // namespace

std::vector<std::uint8_t> srgb_profile() {
  Context ctx = make_context();
  if (!ctx) return {};
  Profile p(cmsCreate_sRGBProfileTHR(ctx.get()));
  return saved(p.get());
}

std::vector<std::uint8_t> profile_of(const CodedColour& coded) {
  // With only one of the two given, sRGB's stands in for the other: primaries without a curve get
  // the sRGB curve below, a curve without primaries gets kSrgbXy.
  if (coded.curve == CodedColour::Curve::none && !coded.has_primaries) return {};
  const double* xy = coded.has_primaries ? coded.xy : kSrgbXy;
  bool srgb_primaries = true;
  for (int i = 0; i < 8; ++i) srgb_primaries = srgb_primaries && std::abs(xy[i] - kSrgbXy[i]) < 0.002;
  // A plain 2.2 gamma over sRGB's primaries is what most writers mean by sRGB.
  const bool srgb_curve = coded.curve == CodedColour::Curve::srgb || coded.curve == CodedColour::Curve::none ||
                          (coded.curve == CodedColour::Curve::gamma && std::abs(coded.gamma - 2.2) < 0.05);
  // Empty bytes are also the answer below when the numbers cannot make a profile, so an empty
  // result does not by itself prove sRGB.
  if (srgb_primaries && srgb_curve) return {};
  Context ctx = make_context();
  if (!ctx) return {};
  const cmsCIExyY white{xy[6], xy[7], 1.0};
  const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
  // Going from xyY to XYZ divides by y, so a zero here has no meaning as a colour.
  if (white.y <= 0 || primaries.Red.y <= 0 || primaries.Green.y <= 0 || primaries.Blue.y <= 0) return {};
  cmsToneCurve* curve = nullptr;
  switch (coded.curve) {
    case CodedColour::Curve::gamma:
      // Written as a negated range so that a NaN gamma, which fails every comparison, is refused
      // too.
      if (!(coded.gamma > 0.1 && coded.gamma < 10)) return {};
      curve = cmsBuildGamma(ctx.get(), coded.gamma);
      break;
    case CodedColour::Curve::linear:
      curve = cmsBuildGamma(ctx.get(), 1.0);
      break;
    case CodedColour::Curve::bt709: {
      // Rec. 709's camera curve, inverted: (V + 0.099) / 1.099)^(1/0.45) above 0.081.
      const double p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      // Type 4 takes {g, a, b, c, d}: (a * V + b)^g from d upwards and c * V below. At V = 0.081
      // the line gives 0.081 / 4.5 = 0.018 and the power about 0.01795, so the two pieces meet
      // almost without a step.
      curve = cmsBuildParametricToneCurve(ctx.get(), 4, p);
      break;
    }
    case CodedColour::Curve::srgb:
    case CodedColour::Curve::none: {
      const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      curve = cmsBuildParametricToneCurve(ctx.get(), 4, p);
      break;
    }
  }
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile p(cmsCreateRGBProfileTHR(ctx.get(), &white, &primaries, curves));
  // The profile keeps its own copy of the curve, so this one can go before saving. It is one
  // object listed three times, hence freed once.
  cmsFreeToneCurve(curve);
  return saved(p.get());
}

bool is_srgb_profile(const std::vector<std::uint8_t>& icc) {
  Context ctx = make_context();
  if (!ctx) return false;
  Profile p(cmsOpenProfileFromMemTHR(ctx.get(), icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  // Only colorants and curves are compared below, so a profile without them, such as one holding
  // just lookup tables, answers false.
  if (!p || cmsUInt32Number{cmsGetColorSpace(p.get())} != cmsUInt32Number{cmsSigRgbData} || !cmsIsMatrixShaper(p.get()))
    return false;
  // The colorants, adapted to D50 as ICC stores them, against sRGB's.
  Profile srgb(cmsCreate_sRGBProfileTHR(ctx.get()));
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int i = 0; i < 3; ++i) {
    // The tags read here belong to their profiles and must not be freed; a missing tag reads as
    // null.
    const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(p.get(), colorants[i]));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[i]));
    if (!a || !b || std::abs(a->X - b->X) > 0.003 || std::abs(a->Y - b->Y) > 0.003 || std::abs(a->Z - b->Z) > 0.003)
      return false;
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p.get(), curves[i]));
    if (!curve) return false;
    // Within half a level of sRGB's curve at every level.
    for (int v = 0; v <= 255; v += 5) {
      // Every fifth level is sampled, 0 and 255 included, and compared in linear light with a
      // tolerance of about 0.00196. At level 130 sRGB gives 0.2232 and a plain 2.2 gamma 0.2271,
      // so such a profile is not taken for sRGB here, though profile_of treats that gamma as
      // sRGB's.
      const double want = srgb_decode(v / 255.0);
      if (std::abs(cmsEvalToneCurveFloat(curve, static_cast<float>(v / 255.0)) - want) > 0.5 / 255) return false;
    }
  }
  return true;
}

// The order of the members matters: they are destroyed last to first, so the transform and the
// profiles go before the context they were made in.
struct ProfileConversion::State {
  Context ctx;
  Profile own, srgb;
  Transform transform;
  bool grey = false, alpha = false;
};

ProfileConversion::ProfileConversion() = default;
ProfileConversion::~ProfileConversion() = default;

bool ProfileConversion::open(const std::vector<std::uint8_t>& icc, bool to_srgb, int bytes_per_pixel,
                             std::string* reason) {
  // The old conversion goes first and the new one is stored only once complete, so after a failed
  // open rows does nothing.
  state_.reset();
  if (bytes_per_pixel != 3 && bytes_per_pixel != 4) return fail(reason, "no pixels to convert");
  auto st = std::make_unique<State>();
  st->ctx = make_context();
  if (!st->ctx) return fail(reason, "out of memory");
  cmsContext ctx = st->ctx.get();
  st->own.reset(cmsOpenProfileFromMemTHR(ctx, icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!st->own) return fail(reason, "damaged colour profile");
  st->srgb.reset(cmsCreate_sRGBProfileTHR(ctx));
  if (!st->srgb) return fail(reason, "out of memory");
  // As a number: a damaged profile's colour space may be none of the enum's values.
  const cmsUInt32Number space = cmsGetColorSpace(st->own.get());
  st->grey = space == cmsUInt32Number{cmsSigGrayData};
  if (space != cmsUInt32Number{cmsSigRgbData} && !st->grey)
    return fail(reason, "colour profile for other than RGB or grey pixels");
  if (st->grey && !to_srgb) return fail(reason, "a grey profile cannot hold a painting's colours");
  st->alpha = bytes_per_pixel == 4;
  const cmsUInt32Number rgb = st->alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
  // Only the input can be grey; the output is RGB in both directions, with alpha when the picture
  // has it.
  const cmsUInt32Number in = st->grey ? (st->alpha ? TYPE_GRAYA_8 : TYPE_GRAY_8) : rgb;
  st->transform.reset(cmsCreateTransformTHR(ctx, to_srgb ? st->own.get() : st->srgb.get(), to_srgb ? in : rgb,
                                            to_srgb ? st->srgb.get() : st->own.get(), rgb, INTENT_PERCEPTUAL,
                                            cmsFLAGS_BLACKPOINTCOMPENSATION | (st->alpha ? cmsFLAGS_COPY_ALPHA : 0)));
  if (!st->transform) return fail(reason, "unusable colour profile");
  state_ = std::move(st);
  return true;
}

void ProfileConversion::rows(Image& img, int y0, int y1) const {
  if (!state_ || img.bytes_per_pixel != (state_->alpha ? 4 : 3)) return;
  const std::size_t w = static_cast<std::size_t>(img.width);
  const bool alpha = state_->alpha;
  std::vector<std::uint8_t> row;
  // The range is cut to the picture, so a part reaching past either end is harmless. The row
  // buffer is local to the call, which lets parts run at the same time.
  for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y) {
    std::uint8_t* p = img.at(0, y);
    if (state_->grey) {
      // Grey pictures come out of the decoders as RGB with equal channels.
      const std::size_t bpp = static_cast<std::size_t>(img.bytes_per_pixel);
      row.resize(w * (alpha ? 2 : 1));
      for (std::size_t x = 0; x < w; ++x) {
        // Green stands for all three equal channels. With 4-byte pixels, x = 2 takes grey from
        // p[9] into row[4] and alpha from p[11] into row[5], from where the transform copies alpha
        // back.
        row[x * (alpha ? 2 : 1)] = p[x * bpp + 1];
        if (alpha) row[x * 2 + 1] = p[x * bpp + 3];
      }
      cmsDoTransform(state_->transform.get(), row.data(), p, static_cast<cmsUInt32Number>(w));
    } else {
      // Input and output pixels have the same size here, so the row is converted in place; grey
      // needs its own buffer because its pixels are packed smaller.
      cmsDoTransform(state_->transform.get(), p, p, static_cast<cmsUInt32Number>(w));
    }
  }
}

bool convert_to_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason, BandRunner* runner) {
  return convert(img, icc, true, reason, runner);
}

bool convert_from_srgb(Image& img, const std::vector<std::uint8_t>& icc, std::string* reason, BandRunner* runner) {
  return convert(img, icc, false, reason, runner);
}

std::string profile_description(const std::vector<std::uint8_t>& icc) {
  Context ctx = make_context();
  if (!ctx) return {};
  Profile p(cmsOpenProfileFromMemTHR(ctx.get(), icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!p) return {};
  // Starts as an empty string, so a profile without a description returns one; a longer
  // description is cut to fit.
  char text[256] = "";
  cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

}  // namespace tl
