// The library from outside, as a front end meets it: only its headers, the
// renderer beside it as the reference for its bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tachelune.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh directory under /tmp that lives as long as the object. The destructor also runs when a
// failed ASSERT returns from a test early, so the pictures written there go with it.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/tl-lib-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A picture with edges and a gradient for the strokes to follow: 3 or 4
// channels, rows `pad` bytes longer than the pixels.
struct Picture {
  int width, height, channels;
  // Bytes from the start of one row to the next, padding included: 97 pixels of 4 channels with 13
  // of padding give 401. It stays declared before bytes, whose size is computed from it.
  std::ptrdiff_t stride;
  std::vector<std::uint8_t> bytes;
  Picture(int w, int h, int c, int pad = 0)
      : width(w), height(h), channels(c), stride(w * c + pad), bytes(static_cast<std::size_t>(stride * h), 0xAB) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &bytes[static_cast<std::size_t>(y * stride + x * c)];
        // A disc centred at (w/3, h/2) with a radius of about h/3. At 97 x 71 the centre is (32,
        // 35) and the squared distance must stay under 5041 / 9 = 560.
        const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < h * h / 9;
        p[0] = static_cast<std::uint8_t>(disc ? 230 : x * 255 / w);
        p[1] = static_cast<std::uint8_t>(disc ? 60 : y * 255 / h);
        p[2] = static_cast<std::uint8_t>(disc ? 40 : 120);
        if (c == 4) p[3] = 255;
      }
  }
  // Only a view: it points into bytes, so the Picture must outlive it. Padding still holds the
  // 0xAB fill, which would show up in a painting that read past a row's pixels.
  tl_pixels pixels() const { return {bytes.data(), width, height, channels, stride}; }
};

// Copies just the pixels of each row, so images with different strides can be compared. The size
// is not part of the result; where it matters, callers check width and height first.
std::vector<std::uint8_t> rows_of(const tachelune::Image& img) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < img.height(); ++y)
    out.insert(out.end(), img.data() + img.stride() * y, img.data() + img.stride() * y + img.width() * img.channels());
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through the shell, which splits args at spaces. Only the program's path is quoted, so file
// names passed in must contain none. Returns 0 when the renderer succeeds.
int render(const std::string& args) {
  const std::string cmd = std::string("'") + TL_RENDER_PATH + "' --quiet " + args;
  return std::system(cmd.c_str());
}

TEST(Library, PaintsTheRenderersBytesOnAnyThreadsAndFromAnyLayout) {
  Folder dir;
  const Picture rgb(97, 71, 3);
  tachelune::save(rgb.pixels(), dir / "in.png");
  // One painting asked for twice: the fields up to h set up the library's request, and render_size
  // gives the renderer the same posts and size as options.
  struct Case {
    int style;
    std::vector<int> posts;
    tl_size_kind size;
    int w, h;
    const char* render_size;
  };
  const Case cases[] = {
      {0, {}, TL_SIZE_OWN, 0, 0, ""},
      {12, {1}, TL_SIZE_OWN, 0, 0, "--post 1"},
      {36, {}, TL_SIZE_LONG_SIDE, 130, 0, "--long-side 130"},
      {31, {}, TL_SIZE_CANVAS, 0, 0, "--canvas"},
      {4, {}, TL_SIZE_CANVAS_KEPT, 120, 100, "--canvas 120x100 --keep-canvas-size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    // Every case overwrites r.png, so a failed run has to end the test: going on would compare
    // with the previous case's painting.
    ASSERT_EQ(render("--style " + std::to_string(c.style) + " --seed 9 " + c.render_size + " " + (dir / "in.png") + " " +
                     (dir / "r.png")),
              0);
    const tachelune::Image by_renderer = tachelune::load(dir / "r.png");
    for (int threads : {1, 3}) {
      tachelune::Request r;
      r.style(c.style).seed(9).threads(threads).size(c.size, c.w, c.h);
      for (int p : c.posts) r.post(p);
      const tachelune::Image painted = tachelune::paint(r, rgb.pixels());
      ASSERT_EQ(painted.channels(), 3);
      ASSERT_EQ(painted.width(), by_renderer.width());
      ASSERT_EQ(painted.height(), by_renderer.height());
      EXPECT_EQ(rows_of(painted), rows_of(by_renderer)) << threads << " threads";
    }
  }
  // Opaque RGBA rows with padding paint as the RGB picture does.
  const Picture rgba(97, 71, 4, 13);
  tachelune::Request r;
  r.style(12).seed(9);
  EXPECT_EQ(rows_of(tachelune::paint(r, rgba.pixels())), rows_of(tachelune::paint(r, rgb.pixels())));
}

TEST(Library, RefusesWhatIsWrongWithAStatusAndASayingMessage) {
  const Picture good(20, 10, 3);
  tl_pixels none = good.pixels();
  none.data = nullptr;
  tl_pixels two = good.pixels();
  two.channels = 2;
  tl_pixels narrow = good.pixels();
  // A row of 20 pixels in 3 channels takes 60 bytes, so this stride is one short.
  narrow.stride = 59;
  tl_pixels empty = good.pixels();
  empty.width = 0;
  tl_pixels huge = good.pixels();
  // The stride stays at 60, far too short for this width as well; the status expected below means
  // the size limit is reported ahead of the stride.
  huge.width = 40000;
  struct Case {
    tl_pixels pixels;
    tl_status status;
    const char* said;
  };
  const Case cases[] = {
      {none, TL_ERROR_ARGUMENT, "no pixels"},
      {two, TL_ERROR_ARGUMENT, "3 or 4 channels"},
      {narrow, TL_ERROR_ARGUMENT, "stride of 59"},
      {empty, TL_ERROR_ARGUMENT, "is empty"},
      {huge, TL_ERROR_LIMIT, "above the limit of 32767"},
  };
  tl_request* r = nullptr;
  ASSERT_EQ(tl_request_new(&r, nullptr), TL_OK);
  for (const Case& c : cases) {
    tl_message m;
    // Starts as a non-null marker that is never dereferenced, so the null check below proves that
    // tl_paint itself clears the result on failure.
    tl_image* out = reinterpret_cast<tl_image*>(1);
    EXPECT_EQ(tl_paint(r, &c.pixels, nullptr, &out, &m), c.status) << c.said;
    EXPECT_NE(std::string(m.text).find(c.said), std::string::npos) << m.text;
    EXPECT_EQ(out, nullptr);
  }
  tl_message m;
  EXPECT_EQ(tl_request_set_style(r, 40, &m), TL_ERROR_ARGUMENT);
  EXPECT_STREQ(m.text, "style must be 0..39, not 40");
  EXPECT_EQ(tl_request_add_post(r, -1, &m), TL_ERROR_ARGUMENT);
  EXPECT_EQ(tl_request_set_size(r, TL_SIZE_EXACT, 20000, 20000, &m), TL_ERROR_LIMIT);
  // 256 is one past what the field takes: the same position accepts 255 further down.
  EXPECT_EQ(tl_request_set_values(r, 10, 256, 1, 1, &m), TL_ERROR_ARGUMENT);
  EXPECT_EQ(tl_request_set_style_named(r, "spirele", &m), TL_ERROR_ARGUMENT);
  // Stroke sizes past the canvas are refused when painting.
  ASSERT_EQ(tl_request_set_values(r, 10, 255, 751, 10, nullptr), TL_OK);
  // The setter accepted 751, one more than the 750 named in the message, so this refusal comes
  // from tl_paint.
  const tl_pixels p = good.pixels();
  tl_image* out = nullptr;
  EXPECT_EQ(tl_paint(r, &p, nullptr, &out, &m), TL_ERROR_ARGUMENT);
  EXPECT_NE(std::string(m.text).find("750 x 610"), std::string::npos) << m.text;
  tl_request_free(r);

  // nearest has room for 4 suggestions and n receives how many were found. They are filled in
  // although the misspelt name itself returns an error.
  int index = -1, nearest[4], n = 0;
  // Case and the leading space are ignored when a name is looked up.
  EXPECT_EQ(tl_list_find(TL_STYLES, " SPIRELLE", &index, nearest, 4, &n, nullptr), TL_OK);
  EXPECT_EQ(index, 31);
  EXPECT_EQ(tl_list_find(TL_STYLES, "spirele", &index, nearest, 4, &n, nullptr), TL_ERROR_ARGUMENT);
  ASSERT_GE(n, 1);
  EXPECT_EQ(nearest[0], 31);
  EXPECT_EQ(tl_list_count(TL_POSTS), 22);
  EXPECT_STREQ(tl_list_label(TL_POSTS, 21), " Toile ");
  // The 22 entries run from 0 to 21, so this index is the first past the end and yields null
  // instead of a label.
  EXPECT_EQ(tl_list_label(TL_POSTS, 22), nullptr);
}

TEST(Library, AnObserverSeesTheProgressAndItsCancelWritesNothing) {
  Folder dir;
  const Picture rgb(80, 60, 3);
  tachelune::save(rgb.pixels(), dir / "in.png");
  tachelune::Request r;
  r.style(12).seed(3);
  std::vector<double> seen;
  std::string phase;
  tachelune::Observer o;
  o.progress = [&](double f, const std::string& text) {
    seen.push_back(f);
    phase = text;
  };
  tachelune::paint(r, rgb.pixels(), o);
  ASSERT_FALSE(seen.empty());
  for (double f : seen) EXPECT_TRUE(f >= 0.0 && f <= 1.0) << f;
  EXPECT_FALSE(phase.empty());

  // Answers no 20 times and yes from the 21st question on, so the cancel arrives after the work
  // has begun asking, not at its first question.
  int asked = 0;
  o.cancelled = [&] { return ++asked > 20; };
  try {
    tachelune::paint_file(r, dir / "in.png", dir / "out.png", o);
    ADD_FAILURE() << "not cancelled";
  } catch (const tachelune::Error& e) {
    EXPECT_EQ(e.status(), TL_CANCELLED);
    EXPECT_NE(std::string(e.what()).find("not written"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// FNV-1a of a file's bytes: what a journal's load line stamps its picture with.
std::string stamp_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The bytes are taken as unsigned: a signed char of 0x80 or more would be sign-extended and flip
  // the upper bits of the hash.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  // Sixteen digits, padded with zeros, and the terminator. A file holding just "a" is stamped "1
  // af63dc4c8601ec8c".
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::to_string(bytes.size()) + " " + hex;
}

// A window's session, repainted by the library from the journal's text, is the
// renderer's replay of the same journal, at the picture's size and on the canvas.
TEST(Library, ReplaysAJournalAsTheRenderer) {
  Folder dir;
  const Picture rgb(64, 48, 3);
  const std::string picture = dir / "in.png";
  tachelune::save(rgb.pixels(), picture);
  const std::string text = "tachelune-journal 1\nseed 5\ncanvas 104 84\ndpi 96\nfield 14 300\nfield 16 255\n"
                           "field 20 10\nfield 22 10\nload " + stamp_of(picture) + " " + picture + "\ndraw 12\npost 1\n";
  // The temporary stream closes at the end of this statement, so the journal is complete on disk
  // before the renderer opens it. The library parses the same text from memory.
  std::ofstream(dir / "session.journal") << text;
  const tachelune::Journal journal = tachelune::Journal::parse(text);
  for (const bool canvas : {false, true}) {
    SCOPED_TRACE(canvas ? "on the canvas" : "at the picture's size");
    ASSERT_EQ(render("--replay " + (dir / "session.journal") + (canvas ? " --keep-canvas-size " : " ") +
                     (dir / "replayed.png")),
              0);
    tachelune::Request r;
    if (canvas) r.size(TL_SIZE_CANVAS_KEPT);
    const tachelune::Image replayed = tachelune::replay(journal, r);
    // The journal's canvas line says 104, which gives a painting 100 wide; otherwise the picture's
    // own 64 is kept.
    EXPECT_EQ(replayed.width(), canvas ? 100 : 64);
    EXPECT_EQ(rows_of(replayed), rows_of(tachelune::load(dir / "replayed.png")));
    // Written by the front end, it is the renderer's file.
    tachelune::save_painting(replayed, dir / "saved.png");
    // Whole files are compared here, so the PNG encoding has to agree too, not just the pixels.
    EXPECT_EQ(slurp(dir / "saved.png"), slurp(dir / "replayed.png"));
  }
  // A picture changed since it was loaded is refused.
  tachelune::save(Picture(64, 48, 4).pixels(), picture);
  // The picture now has the same colours plus an alpha channel under the same name. The stamp
  // covers the file's bytes, so that is enough to refuse it, and the refusal comes from replay, as
  // the journal was parsed earlier.
  try {
    tachelune::replay(journal, tachelune::Request());
    ADD_FAILURE() << "a changed picture was replayed";
  } catch (const tachelune::Error& e) {
    EXPECT_EQ(e.status(), TL_ERROR_FILE);
    EXPECT_NE(std::string(e.what()).find("has changed since it was loaded"), std::string::npos) << e.what();
  }
}

}  // namespace
