// WebP through libwebp: lossy and lossless stills, alpha kept as for PNG. A
// picture larger than the size wanted is scaled by libwebp as it is decoded,
// never held whole. The profile and metadata chunks go through its (de)muxer.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codec_internal.h"

namespace tl::codec {
namespace {

// Turns WebP bytes into an Image and an Image back into WebP bytes. Decoding reads the header
// first, so animations and refused sizes are turned away before pixel memory is allocated; libwebp
// then writes straight into the Image, and the ICC, EXIF and XMP chunks are copied out last.
// Encoding imports the pixels into a WebPPicture, collects the stream in the caller's vector
// through a callback, and rewraps it in a container only when there is metadata to add. A failed
// encode leaves that vector empty.
void read_webp_meta(const std::uint8_t* data, std::size_t size, PictureMeta& meta) {
  const WebPData whole{data, size};
  WebPDemuxer* demux = WebPDemux(&whole);
  // A container the demuxer cannot parse leaves meta as it was; decode_webp still succeeds, since
  // the pixels are already decoded.
  if (!demux) return;
  WebPChunkIterator it;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &it)) {
    meta.icc.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
    // The chunk's bytes belong to the demuxer's input, so only these local copies move: a 106-byte
    // chunk with the prefix is stored as its last 100 bytes.
    const std::uint8_t* p = it.chunk.bytes;
    std::size_t n = it.chunk.size;
    // Some writers keep the JPEG marker's "Exif\0\0" in front.
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) p += 6, n -= 6;
    meta.exif.assign(p, p + n);
    WebPDemuxReleaseChunkIterator(&it);
  }
  if (WebPDemuxGetChunk(demux, "XMP ", 1, &it)) {
    meta.xmp.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  WebPDemuxDelete(demux);
}

}  // namespace

bool decode_webp(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return status.fail(DecodeError::unsupported, "unsupported WebP library");
  const VP8StatusCode got = WebPGetFeatures(data, size, &config.input);
  if (got == VP8_STATUS_NOT_ENOUGH_DATA) return status.fail(DecodeError::truncated, "truncated WebP data");
  if (got != VP8_STATUS_OK) return status.fail(DecodeError::corrupt, "corrupt WebP data");
  if (config.input.has_animation) return status.fail(DecodeError::unsupported, "animated WebP is not read");
  // Negative sides are clamped to 0 before the cast, which would otherwise turn them into huge
  // unsigned values.
  if (!status.check_size(static_cast<std::uint64_t>(std::max(0, config.input.width)),
                         static_cast<std::uint64_t>(std::max(0, config.input.height))))
    return false;
  const bool alpha = config.input.has_alpha != 0;
  const int bpp = alpha ? 4 : 3;
  int w = config.input.width, h = config.input.height;
  // w and h follow the scaled size, so the buffer below fits what libwebp writes: 4000 x 3000 RGB
  // with a fit of 800 x 600 needs 1,440,000 pixel bytes instead of 36,000,000.
  if (status.shrinks(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), bpp)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w = status.fit.width;
    config.options.scaled_height = h = status.fit.height;
  }
  out = Image(w, h, bpp);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // libwebp writes into out.pixels without owning it, so WebPFreeDecBuffer leaves it alone; out
  // must not be reassigned or resized until WebPDecode returns.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.pixels.data();
  config.output.u.RGBA.stride = out.stride();
  config.output.u.RGBA.size = out.pixels.size();
  const VP8StatusCode decoded = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) {
    out = Image();
    if (decoded == VP8_STATUS_NOT_ENOUGH_DATA) return status.fail(DecodeError::truncated, "truncated WebP data");
    if (decoded == VP8_STATUS_OUT_OF_MEMORY) return status.fail(DecodeError::out_of_memory, "out of memory");
    return status.fail(DecodeError::corrupt, "corrupt WebP data");
  }
  read_webp_meta(data, size, status.meta);
  return true;
}

}  // namespace tl::codec

namespace tl {

namespace {

// The encoder calls this repeatedly with consecutive pieces of the stream; returning 0 would abort
// the encoding.
int write_to_vector(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

struct MuxDelete {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// The bitstream with the profile and metadata chunks added.
bool add_webp_chunks(std::vector<std::uint8_t>& bytes, const PictureMeta& meta, std::string* reason) {
  const WebPData image{bytes.data(), bytes.size()};
  // The 0 means no copy: mux points into bytes, which therefore must stay unchanged until
  // WebPMuxAssemble has built the new file in its own memory.
  std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&image, 0));
  // The comma expression sets the reason if one is wanted; the result is false either way.
  if (!mux) return reason && (*reason = "cannot make a WebP file", false);
  auto put = [&](const char* fourcc, const void* data, std::size_t n) {
    if (n == 0) return true;
    const WebPData chunk{static_cast<const std::uint8_t*>(data), n};
    return WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) == WEBP_MUX_OK;
  };
  if (!put("ICCP", meta.icc.data(), meta.icc.size()) || !put("EXIF", meta.exif.data(), meta.exif.size()) ||
      !put("XMP ", meta.xmp.data(), meta.xmp.size())) {
    if (reason) *reason = "cannot add metadata to the WebP file";
    return false;
  }
  WebPData assembled{nullptr, 0};
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
    if (reason) *reason = "cannot make a WebP file";
    return false;
  }
  bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return true;
}

}  // namespace

bool encode_webp_memory(const Image& img, int quality, const PictureMeta* meta, std::vector<std::uint8_t>& out,
                        std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    out.clear();
    return false;
  };
  if (img.empty() || (img.bytes_per_pixel != 3 && img.bytes_per_pixel != 4)) return fail("not an encodable image");
  if (img.width > WEBP_MAX_DIMENSION || img.height > WEBP_MAX_DIMENSION)
    return fail("too large for WebP (at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side)");
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, static_cast<float>(std::clamp(quality, 1, 100))) ||
      !WebPPictureInit(&picture))
    return fail("unsupported WebP library");
  // Set after the preset, which fills the whole config and would overwrite it.
  config.method = 4;
  picture.width = img.width;
  picture.height = img.height;
  // Must precede the import, which converts to YUV (plus alpha if present) when this is 0.
  picture.use_argb = 0;
  const bool imported = img.bytes_per_pixel == 4 ? WebPPictureImportRGBA(&picture, img.pixels.data(), img.stride())
                                                 : WebPPictureImportRGB(&picture, img.pixels.data(), img.stride());
  if (!imported) {
    WebPPictureFree(&picture);
    return fail("out of memory");
  }
  // write_to_vector appends, so bytes left over from the caller would end up in front of the
  // stream.
  out.clear();
  picture.writer = write_to_vector;
  picture.custom_ptr = &out;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  const int error = picture.error_code;
  WebPPictureFree(&picture);
  if (!encoded) return fail(error == VP8_ENC_ERROR_OUT_OF_MEMORY ? "out of memory" : "cannot encode WebP");
  if (meta && !meta->empty() && !add_webp_chunks(out, *meta, reason)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace tl
