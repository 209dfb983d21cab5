// JPEG through libjpeg. Its default error handler ends the process, so errors
// come back here by longjmp; each setjmp lives in a function whose locals are
// all trivially destructible and whose buffers belong to the caller (the rows
// are read in a function of their own, which runs on one of the threads). A stream that
// ends before its first rows (or first scan) is a failed load; one that ends
// later, or whose data is damaged, gives what was decoded and a warning.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/codec_internal.h"
#include "platform/colour_profile.h"
#include "platform/resize.h"
#include "platform/row_pipeline.h"
#include "platform/zeroed.h"

namespace tl::codec {
namespace {

constexpr int kMaxScans = 1000;  // a hostile progressive file can hold millions of tiny scans
constexpr long kMaxDecoderMemory = 1L << 30;

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool truncated = false;
  bool damaged = false;
  bool before_first_rows = false;  // the data ended before any row or the first scan was whole
  DecodeStatus* status = nullptr;  // the first failure said wins
};

void on_jpeg_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (err->status->error == DecodeError::none) {
    // Valid files of kinds libjpeg does not decode are said as such, not as damage.
    const int code = cinfo->err->msg_code;
    const int sof = cinfo->err->msg_parm.i[0];
    if (code == JERR_BAD_PRECISION) {
      err->status->fail(DecodeError::unsupported, std::to_string(sof) + "-bit JPEG is not supported");
    } else if (code == JERR_SOF_UNSUPPORTED && (sof & 3) == 3) {
      err->status->fail(DecodeError::unsupported, "lossless JPEG is not supported");
    } else if (code == JERR_SOF_UNSUPPORTED) {
      err->status->fail(DecodeError::unsupported, "hierarchical JPEG is not supported");
    } else {
      char text[JMSG_LENGTH_MAX] = {};
      (*cinfo->err->format_message)(cinfo, text);
      err->status->fail(DecodeError::corrupt, std::string("corrupt JPEG data (") + text + ")");
    }
  }
  std::longjmp(err->jump, 1);
}

void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  // The data runs out, or an end marker comes before the picture's end.
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    if (!err->truncated && cinfo->is_decompressor) {
      auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
      err->before_first_rows = d->progressive_mode ? d->input_scan_number <= 1 : d->output_scanline == 0;
    }
    err->truncated = true;
  } else {
    err->damaged = true;
  }
  cinfo->err->num_warnings++;
}

void on_jpeg_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
    err->status->fail(DecodeError::corrupt, "corrupt JPEG data (too many scans)");
    std::longjmp(err->jump, 1);
  }
}

// EXIF orientation (1..8) from an APP1 "Exif" marker; 1 when absent or unreadable.
int exif_orientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
    const std::uint8_t* p = m->data;
    if (std::memcmp(p, "Exif\0\0", 6) != 0) continue;
    const std::uint8_t* t = p + 6;
    const std::size_t n = m->data_length - 6;
    bool little;
    if (t[0] == 'I' && t[1] == 'I') little = true;
    else if (t[0] == 'M' && t[1] == 'M') little = false;
    else return 1;
    auto u16 = [&](std::size_t at) -> unsigned {
      return little ? t[at] | (t[at + 1] << 8) : (t[at] << 8) | t[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
      return little ? std::uint32_t{t[at]} | std::uint32_t{t[at + 1]} << 8 | std::uint32_t{t[at + 2]} << 16 |
                          std::uint32_t{t[at + 3]} << 24
                    : std::uint32_t{t[at]} << 24 | std::uint32_t{t[at + 1]} << 16 | std::uint32_t{t[at + 2]} << 8 |
                          std::uint32_t{t[at + 3]};
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return 1;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t e = ifd + 2 + std::size_t{i} * 12;
      if (e + 12 > n) return 1;
      if (u16(e) == 0x0112 && u16(e + 2) == 3) {
        const unsigned v = u16(e + 8);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
      }
    }
    return 1;
  }
  return 1;
}

// libjpeg's whole-picture coefficient arrays (progressive and multi-scan
// files) live in our own zeroed storage rather than in its pools: their pages
// come zeroed from the kernel, in huge pages, so that an 800 MB array costs no
// memset and a few hundred page faults instead of 200,000 (seconds of system
// time). libjpeg only reaches them through the three methods below.
struct CoefficientArray {
  JDIMENSION blocks_per_row = 0, rows = 0;
  ZeroedVector<JCOEF> coefficients;
  std::vector<JBLOCKROW> row_pointers;  // empty until realized
};

struct CoefficientArrays {
  std::vector<std::unique_ptr<CoefficientArray>> arrays;
  void (*library_realize)(j_common_ptr) = nullptr;
};

CoefficientArrays& arrays_of(j_common_ptr cinfo) { return *static_cast<CoefficientArrays*>(cinfo->client_data); }

jvirt_barray_ptr request_coefficients(j_common_ptr cinfo, int pool_id, boolean, JDIMENSION blocks_per_row,
                                      JDIMENSION rows, JDIMENSION) {
  if (pool_id != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  CoefficientArrays& all = arrays_of(cinfo);
  bool failed = false;
  try {
    all.arrays.push_back(std::make_unique<CoefficientArray>());
    all.arrays.back()->blocks_per_row = blocks_per_row;
    all.arrays.back()->rows = rows;
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Out here: a longjmp must not cross a live C++ object.
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  return reinterpret_cast<jvirt_barray_ptr>(all.arrays.back().get());
}

void realize_coefficients(j_common_ptr cinfo) {
  CoefficientArrays& all = arrays_of(cinfo);
  all.library_realize(cinfo);
  std::uint64_t bytes = 0;
  for (const auto& a : all.arrays) bytes += std::uint64_t{a->blocks_per_row} * a->rows * sizeof(JBLOCK);
  // As libjpeg would, which has no backing store to fall back on.
  if (bytes > static_cast<std::uint64_t>(cinfo->mem->max_memory_to_use)) ERREXIT(cinfo, JERR_NO_BACKING_STORE);
  bool failed = false;
  try {
    for (const auto& a : all.arrays) {
      if (!a->row_pointers.empty()) continue;
      const std::size_t row_size = std::size_t{a->blocks_per_row} * DCTSIZE2;
      a->coefficients = ZeroedVector<JCOEF>(row_size * a->rows);
      a->row_pointers.resize(a->rows);
      for (JDIMENSION r = 0; r < a->rows; ++r)
        a->row_pointers[r] = reinterpret_cast<JBLOCKROW>(a->coefficients.data() + r * row_size);
    }
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

JBLOCKARRAY access_coefficients(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row, JDIMENSION num_rows,
                                boolean) {
  auto* a = reinterpret_cast<CoefficientArray*>(ptr);
  if (a->row_pointers.empty() || start_row > a->rows || num_rows > a->rows - start_row)
    ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return a->row_pointers.data() + start_row;
}

struct JpegJob {
  const std::uint8_t* data;
  std::size_t size;
  CoefficientArrays coefficients;
  std::vector<std::uint8_t> row;  // scanline scratch for grey and CMYK
  int orientation = 1;
  std::vector<std::uint8_t> rgb;  // one row, when shrinking
  std::unique_ptr<BoxShrinker> shrinker;
  bool shrink = false;
  int components = 3;
};

// The smallest of libjpeg's scalings n/8 that keeps a w x h picture at least
// fit_w x fit_h (libjpeg rounds the scaled sides up).
int dct_scale_for(unsigned w, unsigned h, int fit_w, int fit_h) {
  for (int n = 1; n < 8; ++n)
    if ((w * static_cast<unsigned>(n) + 7) / 8 >= static_cast<unsigned>(fit_w) &&
        (h * static_cast<unsigned>(n) + 7) / 8 >= static_cast<unsigned>(fit_h))
      return n;
  return 8;
}

// The header, up to the picture's buffer: false when it cannot be decoded.
bool start_jpeg(jpeg_decompress_struct& cinfo, JpegErrors& err, JpegJob& job, Image& out) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  cinfo.client_data = &job.coefficients;
  job.coefficients.library_realize = cinfo.mem->realize_virt_arrays;
  cinfo.mem->request_virt_barray = request_coefficients;
  cinfo.mem->realize_virt_arrays = realize_coefficients;
  cinfo.mem->access_virt_barray = access_coefficients;
  jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (err.truncated) return err.status->fail(DecodeError::truncated, "truncated JPEG data");
  if (!err.status->check_size(cinfo.image_width, cinfo.image_height)) return false;
  job.orientation = exif_orientation(&cinfo);
  DecodeStatus& status = *err.status;
  // The size wanted for the picture as shown, turned back to how it is stored.
  if (job.orientation >= 5) {
    status.resolve_fit(status.height, status.width);
    std::swap(status.fit.width, status.fit.height);
  }
  job.shrink = status.shrinks(cinfo.image_width, cinfo.image_height, 3);
  if (job.shrink) {
    cinfo.scale_num = static_cast<unsigned>(dct_scale_for(cinfo.image_width, cinfo.image_height, status.fit.width,
                                                          status.fit.height));
    cinfo.scale_denom = 8;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int w = static_cast<int>(cinfo.output_width);
  const int h = static_cast<int>(cinfo.output_height);
  job.components = cinfo.output_components;
  if (job.components != (cmyk ? 4 : grey ? 1 : 3))
    return err.status->fail(DecodeError::unsupported, "unsupported JPEG format");
  if (job.shrink) {
    job.shrinker = std::make_unique<BoxShrinker>(w, h, status.fit.width, status.fit.height, 3);
    job.rgb.resize(static_cast<std::size_t>(w) * 3);
  } else {
    out = Image(w, h, 3);
  }
  job.row.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(job.components));
  return true;
}

// The rows, in order, each said to `made` once it is whole.
bool read_jpeg_rows(jpeg_decompress_struct& cinfo, JpegErrors& err, JpegJob& job, Image& out,
                    const std::function<void(int)>& made) {
  if (setjmp(err.jump)) return false;
  const int w = static_cast<int>(cinfo.output_width);
  const int h = static_cast<int>(cinfo.output_height);
  const int comps = job.components;
  const bool shrink = job.shrink;
  // Row y of the picture, or the one row that goes to the shrinker.
  auto out_row = [&](int y) { return shrink ? job.rgb.data() : out.at(0, y); };
  // Photoshop's Adobe marker means the four inks are stored inverted.
  const bool inverted = cinfo.saw_Adobe_marker != 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    if (err.truncated) {
      if (err.before_first_rows) return err.status->fail(DecodeError::truncated, "truncated JPEG data");
      // What libjpeg would decode from no data, without decoding it: grey.
      if (!shrink) {
        std::memset(out.at(0, y), 128, out.pixels.size() - static_cast<std::size_t>(y) * out.stride());
      } else {
        std::memset(job.rgb.data(), 128, job.rgb.size());
        for (int rest = y; rest < h; ++rest) job.shrinker->add_row(rest, job.rgb.data());
      }
      break;
    }
    JSAMPROW dst = comps == 3 ? out_row(y) : job.row.data();
    if (jpeg_read_scanlines(&cinfo, &dst, 1) != 1) return err.status->fail(DecodeError::truncated, "truncated JPEG data");
    std::uint8_t* o = out_row(y);
    const std::uint8_t* s = job.row.data();
    if (comps == 1) {
      for (int x = 0; x < w; ++x, o += 3) o[0] = o[1] = o[2] = s[x];
    } else if (comps == 4) {
      for (int x = 0; x < w; ++x, o += 3, s += 4) {
        const unsigned k = inverted ? s[3] : 255U - s[3];
        for (int c = 0; c < 3; ++c) {
          const unsigned ink = inverted ? s[c] : 255U - s[c];
          o[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
      }
    }
    if (shrink) job.shrinker->add_row(y, job.rgb.data());
    else made(y + 1);
  }
  if (shrink) out = job.shrinker->finish();
  if (err.truncated && err.before_first_rows) return err.status->fail(DecodeError::truncated, "truncated JPEG data");
  if (err.truncated) err.status->warn("the file is cut short: the lower part of the picture is missing and shows grey");
  if (err.damaged) err.status->warn("part of the picture data is damaged: some blocks may show wrong colours or smears");
  // The end marker is not read: a missing one after complete image data is harmless.
  return true;
}

}  // namespace

bool decode_jpeg(const std::uint8_t* data, std::size_t size, Image& out, DecodeStatus& status) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrors err;
  err.status = &status;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_error;
  err.mgr.emit_message = on_jpeg_message;
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  progress.progress_monitor = on_jpeg_progress;
  cinfo.progress = &progress;
  JpegJob job{data, size, {}, {}, 1, {}, {}, false, 3};
  bool ok = start_jpeg(cinfo, err, job, out);
  if (ok) {
    // At its own size, the picture's pages are taken from the kernel and its
    // colours converted by the other threads while this one decodes.
    RowPipeline pipeline;
    const ProfileConversion* conversion = status.conversion;
    if (!job.shrink) {
      pipeline.rows = out.height;
      pipeline.ahead = [&out](int y0, int y1) {
        prefault(out.at(0, y0), static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(out.stride()));
      };
      if (conversion) pipeline.finish = [&out, conversion](int y0, int y1) { conversion->rows(out, y0, y1); };
    }
    ok = run_pipeline(job.shrink ? nullptr : status.runner, pipeline,
                      [&](const std::function<void(int)>& made) { return read_jpeg_rows(cinfo, err, job, out, made); });
    status.converted = ok && pipeline.finish;
  }
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    if (status.error == DecodeError::none) status.fail(DecodeError::corrupt, "corrupt JPEG data");
    out = Image();
    return false;
  }
  if (job.orientation != 1) out = apply_orientation(out, job.orientation);
  if (job.orientation >= 5) {
    std::swap(status.width, status.height);
    std::swap(status.fit.width, status.fit.height);
  }
  return true;
}

}  // namespace tl::codec

namespace tl {

namespace {

struct JpegWriteErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void on_jpeg_write_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegWriteErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// As for reading: every buffer belongs to the caller, which frees libjpeg's
// output whatever happens.
bool write_jpeg(jpeg_compress_struct& cinfo, JpegWriteErrors& err, const PictureRows& img, int quality,
                std::uint8_t* row, std::uint8_t* scratch, unsigned char** buffer, unsigned long* size) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    // A repeated row is still in `row`. JPEG has no alpha: a 4-byte picture is written without it.
    if (y == 0 || !img.repeats || !img.repeats(y)) {
      const std::uint8_t* src = img.row(y, scratch);
      for (int x = 0; x < img.width; ++x) std::memcpy(row + static_cast<std::size_t>(x) * 3, src + x * img.bytes_per_pixel, 3);
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

bool encode_jpeg_memory(const Image& img, int quality, std::vector<std::uint8_t>& out, std::string* reason) {
  return encode_jpeg_rows(codec::rows_of(img), quality, out, reason);
}

bool encode_jpeg_rows(const PictureRows& img, int quality, std::vector<std::uint8_t>& out, std::string* reason) {
  if (img.width <= 0 || img.height <= 0 || img.bytes_per_pixel < 3 || !img.row) {
    if (reason) *reason = "no picture to write";
    return false;
  }
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegWriteErrors err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_write_error;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 3);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.bytes_per_pixel));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = write_jpeg(cinfo, err, img, std::clamp(quality, 1, 100), row.data(), scratch.data(), &buffer, &size);
  jpeg_destroy_compress(&cinfo);
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok && reason) *reason = std::string("cannot encode JPEG: ") + err.message;
  return ok;
}

}  // namespace tl
