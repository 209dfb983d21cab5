// HEIC and AVIF through libheif: the primary image, 8 or more bits brought to
// 8, with its rotation and mirror applied by libheif. Written with whichever
// encoder libheif was built with (AV1 for AVIF, HEVC for HEIC).
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
// Clang tells of the sanitizer through __has_feature, GCC by defining this macro itself; setting
// it here lets one test below serve both. The two #if stay nested because a compiler without
// __has_feature could not parse its call in a joined condition.
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// libx265 keeps a few blocks of every HEVC encoder libheif opens until the
// process ends, and libheif 1.15 and its AV1 and HEVC decoders lose a few
// bytes on some damaged files: their leaks, not ours (every handle here is
// released by its owner).
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its C name, hence the extern "C". Each "leak:" line
  // drops the leaks whose stack passes through a matching library.
  return "leak:libx265.so\nleak:libheif.so\nleak:libdav1d.so\nleak:libde265.so\nleak:libaom.so\n";
}
#endif

namespace tl::codec {
namespace {

// These deleters let unique_ptr own libheif's C objects, so every early return below releases what
// was made so far. Handles and images are declared after their context and therefore go before it.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct DecodingOptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// A std::string must not be built from a null pointer, so an error without a message gets stock
// words.
std::string words_of(const heif_error& e) { return e.message ? e.message : "unknown error"; }

// Turns the colour codes stored in the picture into a curve and, where they matter, primaries.
// BT.709 primaries with the 2.2 gamma give just the curve; other named primaries with the sRGB
// curve give both.
CodedColour coded_of(const heif_color_profile_nclx& n) {
  CodedColour c;
  switch (n.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1: c.curve = CodedColour::Curve::srgb; break;
    case heif_transfer_characteristic_linear: c.curve = CodedColour::Curve::linear; break;
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: c.curve = CodedColour::Curve::bt709; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: c.curve = CodedColour::Curve::gamma, c.gamma = 2.2; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: c.curve = CodedColour::Curve::gamma, c.gamma = 2.8; break;
    default: c.curve = CodedColour::Curve::srgb; break;  // unspecified, or a curve for HDR we do not map
  }
  // Unspecified primaries are taken as BT.709, the ones sRGB has, so neither case records any.
  if (n.color_primaries != heif_color_primaries_unspecified && n.color_primaries != heif_color_primaries_ITU_R_BT_709_5) {
    c.has_primaries = true;
    // The order is red, green, blue, white, with x before y in each pair.
    const float xy[8] = {n.color_primary_red_x,   n.color_primary_red_y,  n.color_primary_green_x,
                         n.color_primary_green_y, n.color_primary_blue_x, n.color_primary_blue_y,
                         n.color_primary_white_x, n.color_primary_white_y};
    std::copy(xy, xy + 8, c.xy);
  }
  // Must come last, since it needs both answers. A picture with curve and primaries unspecified
  // first gets srgb from the default case and ends as none; with BT.2020 primaries it would keep
  // srgb.
  if (!c.has_primaries && c.curve == CodedColour::Curve::srgb) c.curve = CodedColour::Curve::none;  // plain sRGB
  return c;
}

// Fills meta from the handle, not from the decoded pixels. Whatever cannot be read stays empty and
// does not fail the picture, which is why nothing is returned.
void read_heif_meta(const heif_image_handle* h, PictureMeta& meta) {
  const heif_color_profile_type kind = heif_image_handle_get_color_profile_type(h);
  if (kind == heif_color_profile_type_prof || kind == heif_color_profile_type_rICC) {
    meta.icc.resize(heif_image_handle_get_raw_color_profile_size(h));
    // The buffer already has its full size, so a failed read must empty it: zero bytes would pass
    // for a profile and also keep the coded colour below from being tried.
    if (meta.icc.empty() || heif_image_handle_get_raw_color_profile(h, meta.icc.data()).code != heif_error_Ok)
      meta.icc.clear();
  }
  heif_color_profile_nclx* nclx = nullptr;
  // An ICC profile wins over the coded colour, which is asked for only when no profile was read.
  // libheif allocates the struct and the caller frees it.
  if (meta.icc.empty() && heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
    meta.coded = coded_of(*nclx);
    heif_nclx_color_profile_free(nclx);
  }
  heif_item_id id = 0;
  // There is room for one ID, so only the first Exif block counts.
  if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) == 1) {
    std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(h, id));
    // The block opens with the offset of the TIFF header after its 4 bytes.
    if (block.size() > 4 && heif_image_handle_get_metadata(h, id, block.data()).code == heif_error_Ok) {
      // The offset is big-endian and counts from after itself: 00 00 00 06 followed by "Exif" and
      // two zero bytes gives a skip of 4 + 6 = 10. Widening to size_t before the shift keeps a top
      // byte of 0x80 or more out of an int's sign bit.
      const std::size_t skip = 4 + (std::size_t{block[0]} << 24 | std::size_t{block[1]} << 16 |
                                    std::size_t{block[2]} << 8 | block[3]);
      // An offset that points at or past the block's end leaves the EXIF empty.
      if (skip < block.size()) meta.exif.assign(block.begin() + static_cast<std::ptrdiff_t>(skip), block.end());
    }
  }
  heif_item_id ids[8];
  const int n = heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids, 8);
  // XMP is stored as a "mime" item told apart by its content type. The first of up to eight that
  // reads well ends the loop; a failed read empties meta.xmp, so the next one gets its turn.
  for (int i = 0; i < n && meta.xmp.empty(); ++i) {
    const char* type = heif_image_handle_get_metadata_content_type(h, ids[i]);
    if (!type || std::strcmp(type, "application/rdf+xml") != 0) continue;
    meta.xmp.resize(heif_image_handle_get_metadata_size(h, ids[i]));
    if (heif_image_handle_get_metadata(h, ids[i], meta.xmp.data()).code != heif_error_Ok) meta.xmp.clear();
  }
}

}  // namespace

// Sizes are checked before decoding, and `out` is assigned only once the decoded layout has been
// verified, so a failure leaves it as it was.
bool decode_heif(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx) return status.fail(DecodeError::out_of_memory, "out of memory");
  // libheif's own limit, below ours: it is checked before any pixel is made.
  heif_context_set_maximum_image_size_limit(ctx.get(), kMaxImageSide);
  // The context reads straight from `data`, which must stay in place until the context is freed
  // when this function returns.
  heif_error e = heif_context_read_from_memory_without_copy(ctx.get(), data, size, nullptr);
  if (e.code != heif_error_Ok)
    return status.fail(e.code == heif_error_Unsupported_filetype || e.code == heif_error_Unsupported_feature
                           ? DecodeError::unsupported
                           : DecodeError::corrupt,
                       "unreadable HEIF data (" + words_of(e) + ")");
  heif_image_handle* raw_handle = nullptr;
  e = heif_context_get_primary_image_handle(ctx.get(), &raw_handle);
  // The raw pointer gets its owner before the error is looked at, so it is released whichever way
  // the check goes.
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  if (e.code != heif_error_Ok || !handle) return status.fail(DecodeError::corrupt, "unreadable HEIF data (" + words_of(e) + ")");
  // Checked at the stored size as well as shown: a quarter turn swaps them.
  const int sw = heif_image_handle_get_ispe_width(handle.get()), sh = heif_image_handle_get_ispe_height(handle.get());
  // Without the max, a negative int would turn into a huge unsigned number: -1 would become 2^64 -
  // 1.
  if (!status.check_size(static_cast<std::uint64_t>(std::max(0, sw)), static_cast<std::uint64_t>(std::max(0, sh))))
    return false;
  const int w = heif_image_handle_get_width(handle.get()), h = heif_image_handle_get_height(handle.get());
  if (!status.check_size(static_cast<std::uint64_t>(std::max(0, w)), static_cast<std::uint64_t>(std::max(0, h))))
    return false;
  // This one flag picks both the layout asked of libheif and the bytes per pixel copied below; the
  // two must agree.
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
  if (!options) return status.fail(DecodeError::out_of_memory, "out of memory");
  options->convert_hdr_to_8bit = 1;
  heif_image* raw_image = nullptr;
  e = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);
  if (e.code != heif_error_Ok || !image) {
    // Running out of memory says nothing about the data, so it is told apart before the rest is
    // called unsupported or corrupt.
    if (e.code == heif_error_Memory_allocation_error) return status.fail(DecodeError::out_of_memory, "out of memory");
    return status.fail(e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype
                           ? DecodeError::unsupported
                           : DecodeError::corrupt,
                       "undecodable HEIF image (" + words_of(e) + ")");
  }
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int iw = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int ih = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The copy below trusts w, h and one byte per channel. A plane smaller than the handle promised
  // would be read past its end, so any difference is refused.
  if (!plane || iw != w || ih != h || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
    return status.fail(DecodeError::unsupported, "unsupported HEIF image layout");
  const int bpp = alpha ? 4 : 3;
  out = Image(w, h, bpp);
  // Rows go one at a time because libheif may pad them: 101 RGB pixels take 303 bytes, while the
  // stride may be larger.
  for (int y = 0; y < h; ++y)
    std::memcpy(out.at(0, y), plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp));
  read_heif_meta(handle.get(), status.meta);
  return true;
}

}  // namespace tl::codec

namespace tl {

// The answer depends on how the installed libheif was built, so it can differ between machines for
// the same format.
bool heif_can_encode(bool avif) {
  return heif_have_encoder_for_format(avif ? heif_compression_AV1 : heif_compression_HEVC) != 0;
}

// Copies the pixels into a libheif image, names their colour, encodes, attaches EXIF and XMP to
// the encoded picture and writes it all into `out`. `meta` and `reason` may be null.
bool encode_heif_memory(const Image& img, bool avif, int quality, const PictureMeta* meta,
                        std::vector<std::uint8_t>& out, std::string* reason) {
  using namespace codec;
  // Every failure goes through here, so `out` is empty after one, even when the writer had already
  // added bytes.
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    out.clear();
    return false;
  };
  const char* name = avif ? "AVIF" : "HEIC";
  // Only 3 and 4 bytes per pixel match the interleaved RGB and RGBA layouts chosen below.
  if (img.empty() || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4)) return fail("not an encodable image");
  std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx) return fail("out of memory");
  heif_encoder* raw_encoder = nullptr;
  heif_error e = heif_context_get_encoder_for_format(ctx.get(), avif ? heif_compression_AV1 : heif_compression_HEVC,
                                                     &raw_encoder);
  std::unique_ptr<heif_encoder, EncoderRelease> encoder(raw_encoder);
  if (e.code != heif_error_Ok || !encoder) return fail(std::string("no ") + name + " encoder in this libheif");
  // Out-of-range qualities are pulled in: 0 becomes 1 and 150 becomes 100.
  heif_encoder_set_lossy_quality(encoder.get(), std::clamp(quality, 1, 100));
  // The AV1 encoder's default speed takes minutes over a large painting.
  if (avif) heif_encoder_set_parameter_integer(encoder.get(), "speed", 6);

  const bool alpha = img.bytes_per_pixel == 4;
  heif_image* raw_image = nullptr;
  e = heif_image_create(img.width, img.height, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw_image);
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);
  if (e.code != heif_error_Ok || !image ||
      heif_image_add_plane(image.get(), heif_channel_interleaved, img.width, img.height, 8).code != heif_error_Ok)
    return fail("out of memory");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  if (!plane) return fail("out of memory");
  // libheif chooses its own row length, so the target advances by its stride while each copy takes
  // just the image's row.
  for (int y = 0; y < img.height; ++y)
    std::memcpy(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), img.at(0, y),
                static_cast<std::size_t>(img.stride()));
  // The picture's own ICC profile goes in unchanged; the sRGB label is only for pictures without
  // one. If the label cannot be allocated, the picture is still encoded, just without it.
  if (meta && !meta->icc.empty()) {
    heif_image_set_raw_color_profile(image.get(), "prof", meta->icc.data(), meta->icc.size());
  } else if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
    // Said as sRGB: its primaries and curve, full range.
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    // The matrix tells how RGB becomes luma and chroma, separately from the primaries, so BT.601
    // here does not contradict BT.709 above.
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    // Full range lets 8-bit luma use 0 to 255 rather than 16 to 235.
    nclx->full_range_flag = 1;
    // The image takes a copy of the values, so the struct can be freed at once.
    heif_image_set_nclx_color_profile(image.get(), nclx);
    heif_nclx_color_profile_free(nclx);
  }
  heif_image_handle* raw_handle = nullptr;
  // Has to precede the metadata calls, which attach to the handle it returns.
  e = heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &raw_handle);
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  if (e.code != heif_error_Ok || !handle) return fail(std::string("cannot encode ") + name + " (" + words_of(e) + ")");
  // The EXIF goes in from its TIFF header on; libheif puts the 4-byte offset in front, the one
  // read_heif_meta strips again.
  if (meta && !meta->exif.empty() &&
      heif_context_add_exif_metadata(ctx.get(), handle.get(), meta->exif.data(), static_cast<int>(meta->exif.size()))
              .code != heif_error_Ok)
    return fail("cannot add EXIF to the file");
  if (meta && !meta->xmp.empty() &&
      heif_context_add_XMP_metadata(ctx.get(), handle.get(), meta->xmp.data(), static_cast<int>(meta->xmp.size()))
              .code != heif_error_Ok)
    return fail("cannot add XMP to the file");
  // The writer appends, so anything the caller left in `out` would end up ahead of the file's
  // first byte.
  out.clear();
  heif_writer writer{};
  writer.writer_api_version = 1;
  // A lambda without captures converts to the C function pointer libheif wants; `out` travels
  // through the `user` pointer instead. Appending keeps the result right however many pieces the
  // data comes in.
  writer.write = [](heif_context*, const void* data, std::size_t size, void* user) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(user);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
  };
  e = heif_context_write(ctx.get(), &writer, &out);
  if (e.code != heif_error_Ok) return fail(std::string("cannot write ") + name + " (" + words_of(e) + ")");
  return true;
}

}  // namespace tl
