// tachelune-render end to end: exit codes, messages, repeatable output.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "paint/picture.h"
#include "platform/image_codec.h"
#include "platform/resize.h"
#include "tests/film_reader.h"
#include "hand/dab.h"
#include "journal/journal.h"
#include "paint/ids.h"
#include "journal/replay.h"
#include "tests/support/scratch.h"
#include "tests/support/camera_exif.h"
#include "tests/support/jpeg_file.h"
#include "platform/colour_profile.h"
#include "platform/metadata.h"
#include "platform/picture_format.h"
#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#ifndef TL_RENDER_PATH
#error "TL_RENDER_PATH names the tachelune-render binary"
#endif

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// What one run of the renderer left behind: its exit status and full copies of its two output
// streams. The code is -1 when the shell did not end by a normal exit, so it can never be mistaken
// for the 0, 1, 2 or 130 the tests expect.
struct Result {
  int code;
  std::string err;
  std::string out;
};

// Gives each test a fresh folder holding one small picture, and a way to run the real binary on
// it. Files made through path() land in that folder, so tests do not see each other's output, but
// runs within one test do: a test that checks a file twice has to remove it in between.
struct CliTest : ::testing::Test {
  fs::path dir = scratch_folder("tl_cli_");
  // The picture most tests paint. Several tests compare its bytes or build links to it, and the
  // replay test changes it on purpose at its very end.
  std::string photo;

  void SetUp() override {
    // Many expected sizes below follow from this 48 x 36, a 4:3 shape: a long side of 96 gives 96
    // x 72, one of 360 gives 360 x 270. Changing it means working all of those out again.
    Image img(48, 36, 3);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) {
        std::uint8_t* p = img.at(x, y);
        // The three channels stay within a byte without wrapping: 47 * 5 = 235, 35 * 7 = 245, and
        // 200 - 47 = 153 at the lowest.
        p[0] = static_cast<std::uint8_t>(x * 5);
        p[1] = static_cast<std::uint8_t>(y * 7);
        p[2] = static_cast<std::uint8_t>(200 - x);
      }
    photo = (dir / "photo.png").string();
    // A fatal failure here makes the framework skip the test body, so no test runs against a
    // picture that was never written.
    ASSERT_TRUE(encode_png_file(img, photo));
  }
  // Runs after a failed test as well, so nothing stays on disk to look at: what a failure needs to
  // show has to go into its message.
  void TearDown() override { fs::remove_all(dir); }

  // Arguments are quoted for the shell; none of ours holds a quote.
  Result run(const std::vector<std::string>& args, const std::string& stdin_file = "/dev/null") {
    // Goes through the shell for the redirections. Quoting also keeps an empty argument alive, as
    // '' on the command line, which the case with an empty --opacity needs.
    std::string cmd = std::string("'") + TL_RENDER_PATH + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    // Standard input defaults to /dev/null, so a run that reads it by mistake meets the end at
    // once instead of waiting on the terminal. Both streams go to fixed names that each run
    // overwrites, so two calls must not overlap.
    cmd += " <'" + stdin_file + "' >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
    const int status = std::system(cmd.c_str());
    // The value from system() is a wait status and has to be unpacked. A renderer killed by a
    // signal shows up as -1 or as the shell's 128 plus the signal number, depending on whether the
    // shell stayed in between, and neither passes for an ordinary error.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "stderr"), slurp(dir / "stdout")};
  }
  // An empty name gives the folder itself with a slash at the end, and a name may hold "sub/.."
  // parts, which stay in the string as written.
  std::string path(const std::string& name) { return (dir / name).string(); }
};

// One table of bad command lines, each with a fragment its message must hold. They share one
// folder, and none may create o.png or out, so a row that wrongly painted would make the rows
// after it fail too.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;  // a part of the message
  };
  // Some limits are products. 20000 x 20000 is 400 million pixels, above 2^28 = 268435456; the 48
  // x 36 photo at a long side of 32767 would be about 24575 high, some 805 million. A film of 3600
  // s at 240 frames a second asks for 864000 frames against a limit of 100000, and 1 s at 1 frame
  // a second gives one frame where two are needed. Size 71 is refused only because the canvas
  // given later is 70 high.
  const std::vector<Case> cases = {
      {{}, "INPUT"},
      {{photo}, "INPUT"},
      {{"--bogus", photo, path("o.png")}, "unknown option --bogus"},
      {{"--style", "40", photo, path("o.png")}, "0..39"},
      {{"--style", "Brosse 99", photo, path("o.png")}, "Brosse 99"},
      {{"--style"}, "needs a value"},
      {{"--post", "22", photo, path("o.png")}, "0..21"},
      {{"--post", "-1", photo, path("o.png")}, "0..21"},
      {{"--seed", "-3", photo, path("o.png")}, "--seed"},
      {{"--seed", "12x", photo, path("o.png")}, "--seed"},
      {{"--canvas", "3x3", photo, path("o.png")}, "5 to 32767"},
      {{"--canvas", "750", photo, path("o.png")}, "WxH"},
      {{"--strokes", "many", photo, path("o.png")}, "whole number"},
      {{"--opacity", "", photo, path("o.png")}, "whole number"},
      {{"-j", "0", "-o", path(""), photo}, "-j"},
      {{photo, path("a.png"), path("b.png")}, "INPUT"},
      // Fields are range-checked, never clamped; a size's range follows the canvas given after it.
      {{"--opacity", "256", photo, path("o.png")}, "--opacity must be 0..255, not 256"},
      {{"--opacity=-1", photo, path("o.png")}, "0..255"},
      {{"--strokes", "-5", photo, path("o.png")}, "0..2147483647"},
      {{"--size-x", "0", photo, path("o.png")}, "--size-x must be 1..750"},
      {{"--size-y=71", "--canvas", "90x70", photo, path("o.png")}, "--size-y must be 1..70"},
      {{"--quality", "101", photo, path("o.jpg")}, "1..100"},
      // Labels: the closest ones are suggested.
      {{"--style", "Impressionism 1", photo, path("o.png")}, "did you mean \"Impressionnism 1\"?"},
      {{"--post=Light+", photo, path("o.png")}, "did you mean \" Light ++ \"?"},
      {{"--post", "zzzzzzzz", photo, path("o.png")}, "see --list-posts"},
      // Formats.
      {{photo, path("o.gif")}, "o.gif"},
      {{photo, path("o")}, "extension"},
      {{"--format", "gif", photo, path("o.png")}, "png, jpg, bmp, tif, webp, avif or heic"},
      {{"--semi-auto=yes", photo, path("o.png")}, "--semi-auto takes no value"},
      {{"-o", path("out"), "-"}, "standard input"},
      // Two inputs, one output name: refused before anything is painted or made.
      {{"-o", path("out"), photo, path("photo.jpg")}, photo + " and " + path("photo.jpg") + " would both be written to "},
      // Films.
      {{"--timelapse", path("film.avi"), photo, path("o.png")}, "FILE.mp4, or DIR/"},
      {{"--timelapse=" + path("film"), photo, path("o.png")}, "FILE.mp4, or DIR/"},
      {{"--timelapse", path("f.mp4"), "--timelapse-seconds", "0", photo, path("o.png")}, "1..3600"},
      {{"--timelapse", path("f.mp4"), "--fps", "0", photo, path("o.png")}, "1..240"},
      {{"--timelapse", path("f.mp4"), "--fps=1", "--timelapse-seconds=1", photo, path("o.png")}, "at least 2 frames"},
      // Sizes: the limits are named, one way to give the size.
      {{"--long-side", "32768", photo, path("o.png")}, "1..32767"},
      {{"--size", "32768x10", photo, path("o.png")}, "1 to 32767"},
      {{"--size=20000x20000", photo, path("o.png")}, "2^28"},
      {{"--canvas", "20000x20000", photo, path("o.png")}, "--canvas 20000x20000 is above the limit"},
      {{"--canvas=32767x32767", photo, path("o.png")}, "2^28"},
      {{"--long-side", "32767", photo, path("o.png")}, "2^28"},  // 48 x 36 at that size
      {{"--canvas", "--size", "60x40", photo, path("o.png")}, "one of --canvas, --long-side and --size"},
      {{"--keep-canvas-size", photo, path("o.png")}, "add --canvas"},
      {{"--threads", "0", photo, path("o.png")}, "--threads"},
      // A replay repaints what its journal says.
      {{"--replay", path("j"), "--style", "3", "--keep-canvas-size", path("o.png")}, "--style is not used with --replay"},
      {{"--replay", path("j"), "--seed", "3", "--keep-canvas-size", path("o.png")}, "--seed is not used with --replay"},
      {{"--timelapse", path("f/"), "--timelapse-seconds", "3600", "--fps", "240", photo, path("o.png")}, "100000"},
      // A film never takes the place of the painting or the picture.
      {{"--format", "png", "--timelapse", path("same.mp4"), photo, path("same.mp4")}, "would overwrite the painting"},
      {{"--format=bmp", "--timelapse", path("./o.mp4"), photo, path("sub/../o.mp4")}, "would overwrite the painting"},
      {{"--timelapse", photo + ".mp4", photo + ".mp4", path("o.png")}, "would overwrite the picture"},
      {{"--timelapse", path("f/"), photo, path("f/o.png")}, "would replace the folder of the painting"},
  };
  for (const Case& c : cases) {
    // The photo.jpg of the clashing pair does not exist, yet the expected answer is 2 and not 1:
    // the clash of output names has to be found before the inputs are opened.
    const Result r = run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    // Usage errors are 2 and file errors are 1, and scripts can tell them apart. The checks on the
    // text keep a 2 that came for another reason from passing.
    EXPECT_EQ(r.code, 2) << joined;
    EXPECT_NE(r.err.find("tachelune-render: "), std::string::npos) << joined;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << joined << "\n" << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << joined;
    EXPECT_FALSE(fs::exists(path("o.png")));
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

// An output that is its input, by name or through a link, is refused before
// anything is painted, in every mode, and the picture is left as it was.
TEST_F(CliTest, NeverPaintsOverItsInput) {
  // A snapshot of the bytes, not of the decoded picture, so even a rewrite with identical pixels
  // would be noticed.
  const std::string before = slurp(photo);
  // The symbolic link resolves to the photo's own path, but the hard link is a second real name
  // for the same file. Comparing resolved paths would miss it, so the row with hard.png needs the
  // files' identity to be compared.
  fs::create_symlink(photo, path("link.png"));
  fs::create_hard_link(photo, path("hard.png"));
  // The folder has to exist, or "sub/../photo.png" would not resolve to the photo.
  fs::create_directories(path("sub"));
  JournalRecorder rec;
  // The arguments are the seed, the canvas control's width and height, and the resolution,
  // followed by steps to start from. A 94 x 74 control has a 90 x 70 painting surface once its
  // 2-pixel edge is taken off on each side.
  rec.start(9, 94, 74, 96, {});
  // The journal names the photo as the picture it loads, which makes the photo an input of the
  // replay although it is not on the command line. The journal file is an input as well, hence the
  // last row of the table.
  rec.command(load_step(photo));
  rec.command(journal_step(StepKind::Draw, 2));
  const std::string journal = path("session.journal");
  std::ofstream(journal, std::ios::binary) << rec.text();
  const std::string journal_before = slurp(journal);
  // The row with -o gives the photo's own folder: photo.png painted as PNG into it would be named
  // photo.png again, so the clash comes from a derived name and not from one that was typed.
  const std::vector<std::vector<std::string>> cases = {
      {photo, photo},
      {photo, path("sub/../photo.png")},
      {photo, path("link.png")},
      {path("link.png"), photo},
      {photo, path("hard.png")},
      {"--format", "png", "-o", dir.string(), photo},
      {"--timelapse", path("f.mp4"), photo, photo},
      {"--replay", journal, photo},
      {"--replay", journal, "--keep-canvas-size", path("link.png")},
      {"--replay", journal, journal},
  };
  for (const auto& args : cases) {
    const Result r = run(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // Status 2, as for a wrong command line, since the request itself is refused. The film row
    // also has to leave no f.mp4, so this check comes before the film is opened for good.
    EXPECT_EQ(r.code, 2) << joined << r.err;
    EXPECT_NE(r.err.find(" would replace its input "), std::string::npos) << joined << r.err;
    EXPECT_EQ(slurp(photo), before) << joined;
    EXPECT_EQ(slurp(journal), journal_before) << joined;
    EXPECT_FALSE(fs::exists(path("f.mp4"))) << joined;
  }
  // Another name in the same folder is fine.
  EXPECT_EQ(run({"--quiet", "--seed", "1", photo, path("photo-painted.png")}).code, 0);
}

// A camera's file: Adobe RGB, turned a quarter, its maker named. The painting
// is upright and in sRGB and says so, keeps the camera's tags and names the
// program, style and seed; --keep-profile keeps Adobe RGB, --strip keeps nothing.
TEST_F(CliTest, PhotographsKeepTheirColoursAndMetadata) {
  // 563 / 256 = 2.19921875 is the exact gamma of Adobe RGB; with the D65 white point and the three
  // primaries below it makes a profile that clearly differs from sRGB, so a conversion that was
  // skipped leaves its trace.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &adobe, curves);
  // One curve serves all three channels, so it is freed once. The profile holds its own copy by
  // now.
  cmsFreeToneCurve(curve);
  cmsUInt32Number n = 0;
  // With no buffer the call only reports the size needed; the second call, after the resize,
  // writes the profile. Without the first the buffer would be empty.
  cmsSaveProfileToMem(profile, nullptr, &n);
  PictureMeta camera;
  camera.icc.resize(n);
  cmsSaveProfileToMem(profile, camera.icc.data(), &n);
  cmsCloseProfile(profile);
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Kamerafabrik";
  // Orientation 6 asks for a quarter turn clockwise when shown, so the 48 x 36 pixels stand for an
  // upright 36 x 48 picture. The explicit 16-bit type gives the tag the short type that EXIF
  // requires.
  exif["Exif.Image.Orientation"] = std::uint16_t{6};
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  camera.exif.assign(blob.begin(), blob.end());
  Image stored;
  ASSERT_TRUE(decode_image_file(photo, stored));
  std::vector<std::uint8_t> jpeg;
  // The profile and the tags travel inside the JPEG, so the renderer receives them as it would
  // from a camera's file.
  ASSERT_TRUE(encode_picture(stored, PictureFormat::Jpeg, 95, jpeg, nullptr, nullptr, &camera));
  const std::string camera_jpg = path("camera.jpg");
  std::ofstream(camera_jpg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));

  // Reads a painting back from the test's folder, hands its metadata out through the second
  // parameter and returns the raw bytes for the search of chunk names further down.
  auto read = [&](const std::string& name, PictureMeta& meta) {
    const std::string bytes = slurp(path(name));
    Image img;
    const DecodeResult r = decode_image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), img);
    meta = r.meta;
    EXPECT_EQ(r.width, 36) << name;  // upright: the quarter turn was the photo's
    EXPECT_EQ(r.height, 48) << name;
    return bytes;
  };
  // Returns a copy that can be changed, because looking up a tag with [] adds it when it is
  // absent. An absent tag then reads as an empty string, and the comparison fails with a message
  // instead of throwing.
  auto tags = [](const PictureMeta& m) {
    Exiv2::ExifData e;
    if (!m.exif.empty()) Exiv2::ExifParser::decode(e, m.exif.data(), static_cast<std::uint32_t>(m.exif.size()));
    return e;
  };
  // A window's session of the same photo, painted with the same style and seed:
  // its replay carries what the painting carries.
  JournalRecorder rec;
  // Seed 4 and style 3 have to match the options of the direct run below, since both rounds of the
  // loop share the same expectations.
  rec.start(4, 94, 74, 96, {});
  rec.command(load_step(camera_jpg));
  rec.command(journal_step(StepKind::Style, 3));
  rec.command(journal_step(StepKind::Draw, 3));
  const std::string journal = path("session.journal");
  std::ofstream(journal, std::ios::binary) << rec.text();
  for (const bool replayed : {false, true}) {
    SCOPED_TRACE(replayed ? "--replay" : "painted");
    // Builds the command line for either route. A replay gets no input argument because its
    // journal names the picture. Standard error has to be empty only on success, as the last call
    // below is expected to fail with a message.
    auto paint = [&](std::vector<std::string> options, const char* out) {
      std::vector<std::string> args = {"--quiet"};
      if (replayed) args.insert(args.end(), {"--replay", journal});
      else args.insert(args.end(), {"--seed", "4", "--style", "3"});
      args.insert(args.end(), options.begin(), options.end());
      if (!replayed) args.push_back(camera_jpg);
      args.push_back(path(out));
      const Result r = run(args);
      if (r.code == 0) {
        EXPECT_EQ(r.err, "");
      }
      return r.code;
    };
    // These formats can all carry tags, each in its own kind of container, so the metadata has to
    // be written correctly four times over.
    for (const char* out : {"o.jpg", "o.png", "o.tif", "o.webp"}) {
      SCOPED_TRACE(out);
      ASSERT_EQ(paint({}, out), 0);
      PictureMeta m;
      read(out, m);
      EXPECT_TRUE(m.icc.empty());  // sRGB, said as sRGB
      Exiv2::ExifData e = tags(m);
      EXPECT_EQ(e["Exif.Image.Make"].toString(), "Kamerafabrik");
      // The pixels are already turned, so the tag has to say so. Had 6 been copied from the
      // camera, a viewer would turn the painting a second time. The width tag likewise has to be
      // the upright 36, not the stored 48.
      EXPECT_EQ(e["Exif.Image.Orientation"].toString(), "1");
      EXPECT_EQ(e["Exif.Photo.PixelXDimension"].toString(), "36");
      const std::string software = e["Exif.Image.Software"].toString();
      EXPECT_EQ(software.rfind("Tachelune ", 0), 0u) << software;
      // The open bracket shows that the style's label follows its number. The label itself is left
      // out of the check, so renaming a style does not break this test.
      EXPECT_NE(software.find("style 3 ("), std::string::npos) << software;
      EXPECT_NE(software.find("seed 4"), std::string::npos) << software;
    }
    ASSERT_EQ(paint({"--keep-profile"}, "kept.png"), 0);
    PictureMeta kept;
    read("kept.png", kept);
    // The same bytes, not merely an equivalent profile: it is passed through and not built anew.
    EXPECT_EQ(kept.icc, camera.icc);
    ASSERT_EQ(paint({"--strip"}, "bare.png"), 0);
    PictureMeta bare;
    const std::string bytes = read("bare.png", bare);
    EXPECT_TRUE(bare.exif.empty());
    // Looks for the PNG chunk names in the file itself, since the metadata read back has no field
    // checked here for the sRGB or iTXt chunks.
    for (const char* chunk : {"eXIf", "iCCP", "sRGB", "iTXt"}) EXPECT_EQ(bytes.find(chunk), std::string::npos) << chunk;
    // The two options contradict each other, so the answer is a usage error and neither of them
    // wins silently.
    EXPECT_EQ(paint({"--keep-profile", "--strip"}, "x.png"), 2);
  }
}

// A damaged EXIF block never stops a painting: what could not be read is
// left out and said, even with --quiet, for a painting and a replay alike.
TEST_F(CliTest, DamagedExifIsLeftOutWithAWarning) {
  Image stored;
  ASSERT_TRUE(decode_image_file(photo, stored));
  std::vector<std::uint8_t> no_header = maker_exif();
  // With its first byte changed the block can no longer be read from its header on, so no tag
  // survives, unlike in the cut block, where the model can still be read.
  no_header[0] = 'X';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> exif;
    const char* says;
    const char* model;  // what is left of the camera's tags
  };
  // The cut block still yields the model but has lost the maker, and the block without a header
  // yields neither. That is why the model differs between the rows while the maker is "(none)" for
  // both at the end of the loop.
  const Case cases[] = {{"cut.jpg", cut_maker_exif(), "damaged EXIF: the tags that could not be read are left out", "K-9"},
                        {"unreadable.jpg", no_header, "unreadable EXIF left out", "(none)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureMeta meta;
    meta.exif = c.exif;
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(encode_picture(stored, PictureFormat::Jpeg, 90, jpeg, nullptr, nullptr, &meta));
    const std::string picture = path(c.name);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    JournalRecorder rec;
    rec.start(4, 94, 74, 96, {});
    // Recorded after the picture is on disk: a replay refuses a picture that has changed since its
    // journal was made, so the order of the two writes matters.
    rec.command(load_step(picture));
    rec.command(journal_step(StepKind::Draw, 0));
    std::ofstream(path("session.journal"), std::ios::binary) << rec.text();
    for (const auto& args : {std::vector<std::string>{"--quiet", "--seed", "1", picture, path("o.jpg")},
                             std::vector<std::string>{"--quiet", "--replay", path("session.journal"), path("o.jpg")}}) {
      // Both routes write the same name, so the old file goes first; otherwise the second round
      // could read back the painting of the first.
      fs::remove(path("o.jpg"));
      const Result r = run(args);
      EXPECT_EQ(r.code, 0) << r.err;
      // The whole of standard error is compared, so a second warning or a repeated one fails as
      // well.
      EXPECT_EQ(r.err, "tachelune-render: warning: " + picture + ": " + c.says + "\n");
      Image back;
      const std::string bytes = slurp(path("o.jpg"));
      const DecodeResult d = decode_image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), back);
      ASSERT_TRUE(d) << d.reason;
      EXPECT_EQ(exif_value(d.meta.exif, "Exif.Image.Model"), c.model);
      EXPECT_EQ(exif_value(d.meta.exif, "Exif.Image.Make"), "(none)");
    }
  }
}

// By default a painting has the picture's own size; --long-side keeps its
// shape, --size is obeyed, and the thread count never changes a byte.
TEST_F(CliTest, PaintsAtThePicturesOwnSizeOrTheSizeAsked) {
  struct Case {
    std::vector<std::string> args;
    int w, h;
  };
  // A long side of 10 makes the height 36 * 10 / 48 = 7.5, which rounds up to 8. The last row's 30
  // x 70 has nothing of the photo's shape, because --size is taken as it is.
  const std::vector<Case> cases = {
      {{}, 48, 36}, {{"--long-side", "96"}, 96, 72}, {{"--long-side=10"}, 10, 8}, {{"--size", "30x70"}, 30, 70}};
  for (const Case& c : cases) {
    // Five fixed words come first, so args[5] in the messages below is the first size option, or
    // the photo's path in the row that has none.
    std::vector<std::string> args = {"--quiet", "--seed", "4", "--style", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {photo, path("o.png")});
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Image img;
    ASSERT_TRUE(decode_image_file(path("o.png"), img));
    EXPECT_EQ(img.width, c.w) << args[5];
    EXPECT_EQ(img.height, c.h) << args[5];
  }
  std::string first;
  for (const char* threads : {"1", "2", "3"}) {
    // The long side of 300 gives 300 x 225, larger than the photo, so there is more work to share
    // out than at 48 x 36.
    ASSERT_EQ(run({"--quiet", "--seed", "4", "--style", "12", "--long-side", "300", "--threads", threads, photo,
                   path("t.png")}).code, 0);
    // The file painted by one thread is the reference, and those of two and three threads have to
    // match it byte for byte.
    if (first.empty()) first = slurp(path("t.png"));
    else EXPECT_TRUE(slurp(path("t.png")) == first) << threads << " threads";
  }
  // The painting at the size differs from the canvas's stretched to it.
  ASSERT_EQ(run({"--quiet", "--seed", "4", "--style", "12", "--canvas", photo, path("c.png")}).code, 0);
  ASSERT_EQ(run({"--quiet", "--seed", "4", "--style", "12", photo, path("f.png")}).code, 0);
  EXPECT_NE(slurp(path("c.png")), slurp(path("f.png")));
}

// Every option --help lists is in the manual page, and the other way round.
TEST_F(CliTest, ManualPageListsTheOptionsOfTheHelp) {
  const Result r = run({"--help"});
  ASSERT_EQ(r.code, 0);
  // Collects the option names that follow a given pair of dashes. In the manual's source a dash is
  // written as a backslash and a dash, so "\-\-long\-side" there and "--long-side" in the help
  // both come out as "long-side".
  auto options_in = [](const std::string& text, const std::string& dash) {
    std::set<std::string> found;
    for (std::size_t at = text.find(dash); at != std::string::npos; at = text.find(dash, at + 1)) {
      std::size_t end = at + dash.size();
      std::string name;
      // Stops at the first character that cannot belong to a name, such as a space, an equals sign
      // or a comma, so a value or a second spelling is not taken in.
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                   text.compare(end, 2, "\\-") == 0)) {
        // The escaped dash is tried first because it takes two characters for one of the name;
        // read singly, its backslash would end the name.
        if (text.compare(end, 2, "\\-") == 0) {
          name += '-';
          end += 2;
        } else {
          name += text[end++];
        }
      }
      // "--name=value" is the help's example; --journal is the window's option.
      if (name.size() > 1 && name != "name" && name != "journal") found.insert(name);
    }
    return found;
  };
  const std::set<std::string> in_help = options_in(r.out, "--");
  const std::set<std::string> in_page = options_in(slurp(std::string(TL_SOURCE_DIR) + "/data/tachelune-render.1.in"),
                                                   "\\-\\-");
  EXPECT_EQ(in_help, in_page);
  // Two empty sets would be equal, so this catches a help text or a manual page in which no option
  // was found at all.
  EXPECT_GT(in_help.size(), 20u);
}

// What was asked for goes to standard output, so it can be piped, and no input or output name is
// needed for it.
TEST_F(CliTest, InformationOptionsExitWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Version 1.14"), std::string::npos);
  for (const char* help : {"--help", "-h"}) {
    r = run({help});
    EXPECT_EQ(r.code, 0);
    for (const char* listed : {"--semi-auto", "-q, --quiet", "-h, --help", "--list-posts", "--quality", "--format"})
      EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
  }
  r = run({"--list-posts"});
  EXPECT_EQ(r.code, 0);
  // The labels keep the spaces around them, as shown by the quotes, and numbers below ten are
  // padded to two places. The unpadded " OFF " of a changed layout would not match.
  EXPECT_NE(r.out.find(" 0  \" OFF \""), std::string::npos);
  EXPECT_NE(r.out.find("19  \" Negatif \""), std::string::npos);
  // The entries that read the paint's thickness come after the colour filters.
  EXPECT_NE(r.out.find("19  \" Negatif \"\n20  \" Relief \"\n21  \" Toile \""), std::string::npos) << r.out;
  r = run({"--list-styles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("31  \" Spirelle \""), std::string::npos);
  EXPECT_NE(r.out.find("35  \"No Work\""), std::string::npos);
  EXPECT_NE(r.out.find("38  \"Brosse sèche au fil\""), std::string::npos);
  EXPECT_NE(r.out.find("39  \"Couteau au fil\""), std::string::npos);
}

TEST_F(CliTest, FileErrorsExitWithOneAndNameTheFile) {
  // A picture that cannot be read, or a place that cannot be written, is status 1: the command
  // line was well formed.
  Result r = run({"--quiet", path("missing.jpg"), path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read " + path("missing.jpg")), std::string::npos) << r.err;

  // The first two bytes are those of a real JPEG, so the file gets as far as the JPEG decoder and
  // fails there. The colon in the expected text shows that a reason follows the name.
  std::ofstream(path("junk.jpg")) << "\xff\xd8 this is no JPEG";
  r = run({"--quiet", path("junk.jpg"), path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read " + path("junk.jpg") + ": "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("o.png")));

  const std::string nowhere = path("no/such/folder/o.png");
  // Style 35 is "No Work", which paints nothing. Many tests use it where only the files and
  // messages matter, because it makes a run quick.
  r = run({"--quiet", "--style", "35", photo, nowhere});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write " + nowhere + ": "), std::string::npos) << r.err;
}

// A damaged picture is painted all the same, and said on standard error even
// with --quiet, from a file or from standard input.
TEST_F(CliTest, DamagedPicturesArePaintedWithAWarning) {
  for (const DamagedJpeg& d : damaged_jpegs(64, 48)) {
    SCOPED_TRACE(d.name);
    const std::string name = path("damaged.jpg");
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(d.bytes.data()),
                                                static_cast<std::streamsize>(d.bytes.size()));
    for (const bool piped : {false, true}) {
      // The same bytes come either by name or through standard input. The warning must then call
      // the source "standard input", since there is no file name to give.
      const Result r = run({"--quiet", "--style", "35", piped ? "-" : name, path("o.png")}, piped ? name : "/dev/null");
      EXPECT_EQ(r.code, 0) << r.err;
      const std::string said = "tachelune-render: warning: " + (piped ? std::string("standard input") : name) + ": ";
      // A search from the end limited to position 0 is a test of how the text begins, so nothing
      // may be printed before the warning.
      EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
      EXPECT_TRUE(fs::exists(path("o.png")));
      // Removed after each round, so that the check above it speaks for the run just made.
      fs::remove(path("o.png"));
    }
    JournalRecorder rec;
    rec.start(1, 94, 74, 96, {});
    // The journal is made anew for each damaged picture, as the file behind the same name has
    // changed and a replay would refuse the older record.
    rec.command(load_step(name));
    rec.command(journal_step(StepKind::Draw, 35));
    std::ofstream(path("damaged.journal"), std::ios::binary) << rec.text();
    const Result replay = run({"--quiet", "--replay", path("damaged.journal"), path("o.png")});
    EXPECT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(replay.err.rfind("tachelune-render: warning: " + name + ": ", 0), 0u) << replay.err;
    EXPECT_NE(replay.err.find(d.says), std::string::npos) << replay.err;
    fs::remove(path("o.png"));
  }
  // The counterpart: an undamaged picture gives no warning, so the warnings above are not simply
  // printed for everything.
  const Result whole = run({"--quiet", "--style", "35", photo, path("o.png")});
  EXPECT_EQ(whole.err, "");
}

// --max-pixels lowers (or raises) the budget, for files and standard input alike.
TEST_F(CliTest, MaxPixelsBoundsThePicture) {
  // The photo is 48 x 36 = 1728 pixels.
  for (const bool piped : {false, true}) {
    const std::string in = piped ? "-" : photo, feed = piped ? photo : "/dev/null";
    // One pixel below the photo's 1728 is refused and exactly 1728 is accepted, so the limit is
    // inclusive. The status is 1, since it is the picture that fails the limit and not the option.
    Result r = run({"--quiet", "--style", "35", "--max-pixels", "1727", in, path("o.png")}, feed);
    EXPECT_EQ(r.code, 1) << piped;
    EXPECT_NE(r.err.find("image too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("o.png")));
    r = run({"--quiet", "--style", "35", "--max-pixels=1728", in, path("o.png")}, feed);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("o.png")));
    fs::remove(path("o.png"));
  }
  // Zero lies outside the option's own range, so this is a usage error, found without looking at
  // the picture.
  EXPECT_EQ(run({"--max-pixels", "0", photo, path("o.png")}).code, 2);
}

TEST_F(CliTest, SameSeedSameFileAtThePictureSize) {
  // The seed fixes the random part of the painting. Here the canvas size and the picture's size
  // differ on purpose: the result is still 48 x 36, as the canvas only sets where the strokes are
  // laid.
  const std::vector<std::string> common = {"--quiet", "--seed", "42", "--canvas", "90x70", "--style", "Croix", "--post", "2"};
  auto a = common, b = common;
  a.insert(a.end(), {photo, path("a.png")});
  b.insert(b.end(), {photo, path("b.png")});
  ASSERT_EQ(run(a).code, 0);
  ASSERT_EQ(run(b).code, 0);
  EXPECT_EQ(slurp(path("a.png")), slurp(path("b.png")));
  Image img;
  ASSERT_TRUE(decode_image_file(path("a.png"), img));
  EXPECT_EQ(img.width, 48);
  EXPECT_EQ(img.height, 36);

  ASSERT_EQ(run({"--quiet", "--canvas", "90x70", "--keep-canvas-size", "--style", "35", photo, path("c.png")}).code, 0);
  ASSERT_TRUE(decode_image_file(path("c.png"), img));
  // A 90 x 70 control less 2 pixels on each side leaves 86 x 66.
  EXPECT_EQ(img.width, 86);  // the surface inside the control's 2-pixel edge
  EXPECT_EQ(img.height, 66);
}

// The first bytes that tell each format.
std::string format_of(const std::string& bytes) {
  if (bytes.rfind("\x89PNG", 0) == 0) return "png";
  if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "jpg";
  if (bytes.rfind("BM", 0) == 0) return "bmp";
  if (bytes.rfind("II*", 0) == 0 || bytes.rfind("MM", 0) == 0) return "tif";
  if (bytes.rfind("RIFF", 0) == 0 && bytes.compare(8, 4, "WEBP") == 0) return "webp";
  // AVIF and HEIC share one container: "ftyp" at byte 4, then the brand at byte 8. The length is
  // tested first because compare() throws when its start lies past the end. Any brand other than
  // avif counts as heic here.
  if (bytes.size() > 12 && bytes.compare(4, 4, "ftyp") == 0) return bytes.compare(8, 4, "avif") == 0 ? "avif" : "heic";
  return "?";
}

TEST_F(CliTest, OutputFormatFollowsTheExtensionOrFormat) {
  struct Case {
    std::vector<std::string> options;
    std::string output;  // "-": standard output
    std::string want;
  };
  // An explicit --format wins over the extension, so o.png may hold a JPEG. Extensions and format
  // names are read without regard to case, and standard output, having no name, falls back to PNG.
  const std::vector<Case> cases = {
      {{}, "o.png", "png"},        {{}, "o.jpg", "jpg"},
      {{}, "o.JPEG", "jpg"},       {{}, "o.bmp", "bmp"},
      {{"--format=jpg"}, "o.png", "jpg"}, {{"--format", "BMP"}, "o.jpg", "bmp"},
      {{}, "-", "png"},            {{"--format", "jpg"}, "-", "jpg"},
      {{}, "o.tif", "tif"},        {{}, "o.TIFF", "tif"},
      {{}, "o.webp", "webp"},      {{}, "o.avif", "avif"},
      {{"--format=heic"}, "-", "heic"}, {{"--format", "tiff"}, "o.png", "tif"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--quiet", "--style", "35"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // With "-" for both names, the input and the output are told apart by position alone.
    args.push_back("-");  // the photo comes on standard input
    args.push_back(c.output == "-" ? "-" : path(c.output));
    const Result r = run(args, photo);
    SCOPED_TRACE(c.output + " " + c.want);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = c.output == "-" ? r.out : slurp(path(c.output));
    EXPECT_EQ(format_of(bytes), c.want);
    Image img;
    ASSERT_TRUE(decode_image_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), img));
    EXPECT_EQ(img.width, 48);  // the picture's own size, as for a file
    // Several rows write the same name in different formats, so a file left over could stand in
    // for one that was never written.
    if (c.output != "-") fs::remove(path(c.output));
  }
  // --quality reaches the encoder.
  ASSERT_EQ(run({"--quiet", "--style", "35", "--quality", "5", photo, path("low.jpg")}).code, 0);
  ASSERT_EQ(run({"--quiet", "--style", "35", photo, path("default.jpg")}).code, 0);
  EXPECT_LT(fs::file_size(path("low.jpg")), fs::file_size(path("default.jpg")));
  // Each format reads as a picture, never as a clip of one frame.
  Image stored;
  ASSERT_TRUE(decode_image_file(photo, stored));
  // Some of these containers can also hold moving pictures, so each is read as an input here too
  // and has to give a painting of the photo's width.
  for (PictureFormat f : {PictureFormat::Tiff, PictureFormat::Webp, PictureFormat::Avif, PictureFormat::Heic}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encode_picture(stored, f, 90, bytes));
    const std::string in = path("in" + std::string(extension_of(f)));
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const Result r = run({"--quiet", "--style", "35", in, path("from.png")});
    ASSERT_EQ(r.code, 0) << in << r.err;
    Image painted;
    ASSERT_TRUE(decode_image_file(path("from.png"), painted));
    EXPECT_EQ(painted.width, 48) << in;
  }
  ASSERT_EQ(run({"--quiet", "--style", "35", "--quality", "5", photo, path("low.webp")}).code, 0);
  ASSERT_EQ(run({"--quiet", "--style", "35", photo, path("default.webp")}).code, 0);
  EXPECT_LT(fs::file_size(path("low.webp")), fs::file_size(path("default.webp")));
}

TEST_F(CliTest, SpellingsOfOneChoicePaintTheSamePicture) {
  // Each row: the same painting asked for in other words.
  const std::vector<std::vector<std::string>> spellings = {
      {"--seed", "5", "--style", "1", "--post", "2", "--opacity", "200"},
      {"--seed=5", "--style=1", "--post=2", "--opacity=200"},
      {"--seed", "5", "--style", " croix ", "--post", "  LIGHT ++", "--opacity", "200"},
  };
  std::string first;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    auto args = spellings[i];
    // The shared options go in front, so each row stays just the words being compared. Style 1 is
    // "Croix" and post 2 is "Light ++": a name matches whatever its case and the spaces around it.
    args.insert(args.begin(), {"--quiet", "--canvas", "90x70"});
    const std::string out = path("s" + std::to_string(i) + ".png");
    args.insert(args.end(), {photo, out});
    ASSERT_EQ(run(args).code, 0) << i;
    if (i == 0) first = slurp(out);
    else EXPECT_TRUE(slurp(out) == first) << i;
  }
}

TEST_F(CliTest, OutputFolderIsMadeWithItsParents) {
  // With -o the whole chain of folders is created, unlike a single output path, whose folder has
  // to exist already. The name comes from the input's, with the extension of the format.
  const Result r = run({"--quiet", "--style", "35", "--format", "bmp", "-o", path("made/for/us"), photo});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(format_of(slurp(path("made/for/us/photo.bmp"))), "bmp");
  // A file where the folder should be cannot become one.
  std::ofstream(path("plain")) << "x";
  // "plain" is an ordinary file, so no folder can be made below it. That is a file error and not a
  // usage error.
  const Result blocked = run({"--quiet", "--style", "35", "-o", path("plain/sub"), photo});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.err.find("cannot write to " + path("plain/sub")), std::string::npos) << blocked.err;
}

TEST_F(CliTest, SemiAutoAndProgressOnRequest) {
  const Result r = run({"--progress", "--seed", "1", "--canvas", "90x70", "--style", "12", "--semi-auto", "--strokes",
                        "20", "--size-x", "30", photo, path("s.png")});
  EXPECT_EQ(r.code, 0) << r.err;
  // Not a terminal: one line per status text.
  EXPECT_EQ(r.err, "Phase 1/9\nTerminé !\n");
}

TEST_F(CliTest, SeveralInputsIntoAFolderInParallel) {
  fs::create_directories(path("out"));
  fs::copy_file(photo, path("second.png"));
  // Three inputs for two workers, one of them unreadable: the others are still painted, and the
  // status of 1 reports that something failed.
  const Result r = run({"--quiet", "--seed", "3", "--canvas", "60x50", "--style", "9", "-j", "2", "-o", path("out"),
                        photo, path("second.png"), path("missing.bmp")});
  EXPECT_EQ(r.code, 1);  // one input could not be read
  EXPECT_NE(r.err.find("cannot read " + path("missing.bmp")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(path("out/photo.png")));
  EXPECT_TRUE(fs::exists(path("out/second.png")));
  // Each input is painted in its own session with the same seed: same picture, same file.
  EXPECT_EQ(slurp(path("out/photo.png")), slurp(path("out/second.png")));
}

// PNG frames: seconds x fps of them, the first the blank canvas, the last the
// saved painting; the same seed gives the same film; the painting is the one
// made without a film.
TEST_F(CliTest, TimelapseFramesFollowThePainting) {
  // Two seconds at four frames a second make 8 frames, numbered 0 to 7. The trailing slash of the
  // film's name picks a folder of PNG frames, which are lossless and can be compared byte for
  // byte. --keep-canvas-size gives the saved painting the frames' own dimensions, and an empty
  // film name runs without a film.
  auto paint = [&](const std::string& style, const std::string& seed, const std::string& film, const std::string& out) {
    std::vector<std::string> args = {"--quiet", "--seed", seed, "--canvas", "52x40", "--keep-canvas-size", "--style",
                                     style, "--post", "2", "--timelapse-seconds", "2", "--fps", "4"};
    if (!film.empty()) args.insert(args.end(), {"--timelapse", path(film)});
    args.insert(args.end(), {photo, path(out)});
    return run(args).code;
  };
  ASSERT_EQ(paint("1", "9", "a/", "a.png"), 0);
  ASSERT_EQ(paint("1", "9", "b/", "b.png"), 0);
  ASSERT_EQ(paint("1", "9", "", "plain.png"), 0);
  ASSERT_EQ(paint("12", "3", "other/", "other.png"), 0);
  // Filming only watches: taking frames must not use up random numbers or change the order of the
  // strokes.
  EXPECT_EQ(slurp(path("a.png")), slurp(path("plain.png")));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path("a"))) names.push_back(e.path().filename().string());
  // A folder lists its files in no fixed order. The numbers are padded with zeros, so sorting by
  // name also sorts by time.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names.front(), "frame-00000.png");
  EXPECT_EQ(names.back(), "frame-00007.png");
  for (const std::string& n : names) EXPECT_EQ(slurp(path("a/" + n)), slurp(path("b/" + n))) << n;
  // Nothing is painted yet in the first frame: another style and seed start alike.
  EXPECT_EQ(slurp(path("a/frame-00000.png")), slurp(path("other/frame-00000.png")));
  // The last frames have to differ, which shows that the two films are not equal throughout and
  // gives the match of their first frames its meaning.
  EXPECT_NE(slurp(path("a/frame-00007.png")), slurp(path("other/frame-00007.png")));

  Image last, painting;
  ASSERT_TRUE(decode_image_file(path("a/frame-00007.png"), last));
  ASSERT_TRUE(decode_image_file(path("a.png"), painting));
  // The saved canvas is the surface the frames show.
  ASSERT_EQ(painting.width, last.width);
  for (int y = 0; y < last.height; ++y)
    ASSERT_TRUE(std::equal(last.at(0, y), last.at(0, y) + last.stride(), painting.at(0, y))) << "row " << y;
}

TEST_F(CliTest, TimelapsesOfSeveralInputsAreNamedAfterThem) {
  fs::copy_file(photo, path("second.png"));
  fs::create_directories(path("films"));
  // With several inputs the given name only sets the kind and the place. "films/any.mp4" becomes
  // one film per input beside it, and "frames/" gets one folder per input. One second at five
  // frames ends on frame 00004.
  for (const std::string film : {"films/any.mp4", "frames/"}) {
    const Result r = run({"--quiet", "--canvas", "40x30", "--style", "35", "--timelapse", path(film),
                          "--timelapse-seconds", "1", "--fps", "5", "-o", path("out"), photo, path("second.png")});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  EXPECT_TRUE(fs::exists(path("films/photo.mp4")));
  EXPECT_TRUE(fs::exists(path("films/second.mp4")));
  EXPECT_FALSE(fs::exists(path("films/any.mp4")));
  EXPECT_TRUE(fs::exists(path("frames/photo/frame-00004.png")));
  EXPECT_TRUE(fs::exists(path("frames/second/frame-00004.png")));
}

// A film that cannot be written stops the run before any painting starts.
TEST_F(CliTest, UnwritableFilmIsRefusedBeforePainting) {
  std::ofstream(path("plain")) << "a file";
  // Three ways to fail: a folder that does not exist, a folder below an ordinary file, and an
  // ordinary file where the folder itself should be.
  for (const std::string film : {"no/such/folder/f.mp4", "plain/frames/", "plain/"}) {
    const Result r = run({"--progress", "--style", "35", "--timelapse", path(film), photo, path("o.png")});
    EXPECT_EQ(r.code, 1) << film;
    EXPECT_NE(r.err.find("cannot write " + path(film) + ": "), std::string::npos) << r.err;
    // With --progress the painting announces its phases, so a text without "Phase" shows that no
    // painting had begun.
    EXPECT_EQ(r.err.find("Phase"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("o.png"))) << film;
  }
}

// Outputs are checked as films are: every one before any painting, so a batch
// does not paint for seconds to find that it cannot write.
TEST_F(CliTest, UnwritableOutputIsRefusedBeforePainting) {
  // Folders that bear the very names of the outputs, so each path exists but cannot be written as
  // a file.
  fs::create_directories(path("folder.png"));
  fs::create_directories(path("out/photo.png"));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{photo, path("folder.png")}, "cannot write " + path("folder.png") + ": is a folder"},
      {{photo, path("no/such/o.png")}, "cannot write " + path("no/such/o.png") + ": no such folder"},
      {{"-o", path("out"), path("other.png"), photo}, "cannot write " + path("out/photo.png") + ": is a folder"},
  };
  // In the last row other.png comes first and could be painted; only the photo's output is
  // blocked. The whole batch has to be refused, which is what the last check of the loop looks
  // for.
  std::ofstream(path("other.png")) << slurp(photo);
  for (const auto& [args, says] : cases) {
    std::vector<std::string> all = {"--progress", "--style", "35"};
    all.insert(all.end(), args.begin(), args.end());
    const Result r = run(all);
    EXPECT_EQ(r.code, 1) << says;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Phase"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out/other.png"))) << "nothing of the batch is painted";
  }
}

TEST_F(CliTest, InterruptStopsThePaintingAndWritesNothing) {
  // Without a film, then with one: the film under way is dropped with its temporary file.
  const std::string film = path("films/never.mp4");
  fs::create_directories(path("films"));
  for (const bool filming : {false, true}) {
    // A semi-automatic pass that would take hours: only the signal can end it.
    const std::string out = path("never.png"), err = path("stderr");
    fs::remove(err);  // the last round's "Phase" must not pass for this one's
    // Forked here instead of using run(), which waits for the end and would not give the
    // renderer's own process number to signal.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    // The child leaves through _exit, so it neither runs the test framework's clean-up nor writes
    // its buffered output twice. 126 and 127 mark a child that never became the renderer and
    // cannot be taken for the expected 130.
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
      // The argument list has a fixed length, so the round without a film fills the two places
      // with a harmless --fps 30.
      execl(TL_RENDER_PATH, TL_RENDER_PATH, "--progress", "--canvas", "90x70", "--style", "0", "--semi-auto",
            "--strokes", "2000000000", filming ? "--timelapse" : "--fps", filming ? film.c_str() : "30", photo.c_str(),
            out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The first status text says the painting is under way.
    for (int i = 0; i < 3000 && slurp(err).find("Phase") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program has to catch the signal and exit by itself. 130 is 128 + 2, the shell's
    // convention for an interrupt.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(slurp(err).find("interrupted, " + out + " not written"), std::string::npos) << slurp(err);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(slurp(err).find("Terminé"), std::string::npos) << "the stopped painting is not done";
    // The folder held nothing before the run, so whatever is found here, even under another name,
    // was left by the film.
    EXPECT_TRUE(fs::is_empty(path("films"))) << filming;
  }
}

// A stop in the middle of a batch: each painting is either written whole and
// named in the last message, or not written at all (the old file stays),
// whenever the signal comes; the exit says it was stopped.
TEST_F(CliTest, InterruptInABatchSaysWhichPaintingsWereWritten) {
  fs::create_directories(path("out"));
  std::vector<std::string> args = {"--progress", "--canvas", "90x70", "--style", "0", "--semi-auto",
                                   "--strokes", "1000000", "-j", "2", "-o", path("out")};
  for (int i = 0; i < 6; ++i) {
    const std::string in = path("p" + std::to_string(i) + ".png");
    std::ofstream(in) << slurp(photo);
    // Each output already exists with a content that is no picture, so a file that was replaced,
    // one that was half written and one that was left alone can be told apart.
    std::ofstream(path("out/p" + std::to_string(i) + ".png")) << "old";
    args.push_back(in);
  }
  const std::string err = path("stderr");
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    // execv wants an array of writable pointers ended by a null one. They point into args, which
    // does not change after this, so they stay valid until the call.
    std::vector<char*> argv = {const_cast<char*>(TL_RENDER_PATH)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(TL_RENDER_PATH, argv.data());
    _exit(127);
  }
  // Stopped once the first painting is written, while others are under way.
  for (int i = 0; i < 6000 && slurp(err).find(" -> ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string said = slurp(err);
  // The search below starts from this message, because the arrow lines before it name finished
  // outputs as well and would otherwise be counted.
  const std::size_t at = said.find("tachelune-render: interrupted: ");
  ASSERT_NE(at, std::string::npos) << said;
  int written = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string out = path("out/p" + std::to_string(i) + ".png");
    const bool named = said.find(out, at) != std::string::npos;
    Image back;
    // Has to hold in both directions: a named output decodes as a picture, and one that is not
    // named does not, as it still holds "old". A half-written file would fail one or the other.
    EXPECT_EQ(decode_image_file(out, back), named) << out << "\n" << said;
    if (!named) {
      EXPECT_EQ(slurp(out), "old") << out;
    }
    written += named;
  }
  // At least one, because the signal was held back until a painting had been reported. The exact
  // number depends on timing, so the message is checked against the count found on disk.
  EXPECT_GE(written, 1);
  EXPECT_NE(said.find("interrupted: " + std::to_string(written) + " of 6 written"), std::string::npos) << said;
}

// Pictures of any size film; a batch keeps going and leaves no temporary.
TEST_F(CliTest, TinyAndThinPicturesFilmInABatch) {
  // A single pixel and a strip 250 times as wide as it is high: shapes for which a film's frame
  // size cannot simply be the picture's.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {5000, 20}, {16, 16}};
  std::vector<std::string> args = {"--quiet", "--canvas", "60x50", "--style", "35", "--timelapse", path("films/any.mp4"),
                                   "--timelapse-seconds", "1", "--fps", "4", "-j", "2", "-o", path("out")};
  for (const auto& [w, h] : sizes) {
    const std::string name = path("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    Image img(w, h, 3);
    std::fill(img.pixels.begin(), img.pixels.end(), std::uint8_t{90});
    ASSERT_TRUE(encode_png_file(img, name));
    args.push_back(name);
  }
  fs::create_directories(path("films"));
  const Result r = run(args);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> films;
  for (const auto& e : fs::directory_iterator(path("films"))) films.push_back(e.path().filename().string());
  std::sort(films.begin(), films.end());
  // The complete list is compared, so a leftover temporary file fails too. "p16x16" sorts before
  // "p1x1" because the digit 6 comes before the letter x.
  EXPECT_EQ(films, (std::vector<std::string>{"p16x16.mp4", "p1x1.mp4", "p5000x20.mp4"}));
}

// Standard output closed early (`| head -c 10`): said, exit status 1, no death by SIGPIPE.
TEST_F(CliTest, ClosedStandardOutputIsSaid) {
  // A BMP of 600 x 600 outgrows the pipe's buffer, so the write meets the closed end.
  const std::string cmd = std::string("{ '") + TL_RENDER_PATH + "' --quiet --style 35 --canvas 600x600 " +
                          "--keep-canvas-size --format bmp '" + photo + "' - 2>'" + path("stderr") + "'; echo $? >'" +
                          path("code") + "'; } | head -c 10 >/dev/null";
  // The value tested here is that of head, the last command of the pipe. The renderer's own status
  // would be lost, which is why the braces write it to a file from inside. The surface of 596 x
  // 596 at 3 bytes a pixel is about a megabyte, against the 64 KiB a Linux pipe usually holds.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // A death by SIGPIPE would have left 141 here, which is 128 + 13.
  EXPECT_EQ(slurp(path("code")), "1\n");
  EXPECT_NE(slurp(path("stderr")).find("cannot write standard output: standard output closed"), std::string::npos)
      << slurp(path("stderr"));
}

// Journals that are no files, or name pictures that are none, are refused at
// once with what they are; nothing is written.
TEST_F(CliTest, HostileJournalsAreRefusedAtOnce) {
  // Opening a FIFO that nobody writes to waits for ever, so the program has to look at the kind of
  // file before it opens it. If it did not, this test would hang.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directories(path("folder"));
  // A link to itself exists as a name but leads nowhere; the answer may not be that the picture is
  // missing.
  fs::create_symlink(path("loop"), path("loop"));
  const std::string header = "tachelune-journal 1\nseed 1\ncanvas 94 74\ndpi 96\n";
  // Writes the journal and returns its name. Each call overwrites the last, so a journal has to be
  // replayed before the next one is made.
  auto journal_loading = [&](const std::string& picture) {
    const std::string name = path("loads.journal");
    // The load step is written out by hand, because these are pictures that a recorder could not
    // read to record them.
    std::ofstream(name, std::ios::binary) << header << "load 10 00000000000000ff " << picture << "\ndraw 0\n";
    return name;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "/dev/zero: is a device, not a regular file"},
      {path("fifo"), path("fifo") + ": is a FIFO, not a regular file"},
      {path("folder"), path("folder") + ": is a folder"},
      {journal_loading("/dev/zero"), "line 5: the picture /dev/zero is a device, not a regular file"},
  };
  for (const auto& [journal, says] : cases) {
    const Result r = run({"--replay", journal, "--keep-canvas-size", path("o.png")});
    EXPECT_EQ(r.code, 1) << journal;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  }
  for (const std::string& picture : {path("fifo"), path("folder"), path("loop")}) {
    const Result r = run({"--replay", journal_loading(picture), "--keep-canvas-size", path("o.png")});
    EXPECT_EQ(r.code, 1) << picture;
    EXPECT_NE(r.err.find("line 5: the picture " + picture + " "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
  }
  std::ofstream(path("empty.journal"), std::ios::binary) << header << "clean\nresize 0 500\n";
  const Result r = run({"--replay", path("empty.journal"), "--keep-canvas-size", path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 6: the canvas ends empty"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("o.png")));
}

// Ctrl-C reaches a replayed command as it reaches the painting job.
TEST_F(CliTest, InterruptStopsAReplay) {
  JournalRecorder rec;
  // Both starting steps are needed: the semi-automatic mode makes the stroke count apply, and the
  // largest 32-bit count keeps the command from ending by itself.
  rec.start(1, 94, 74, 96, {journal_step(StepKind::Field, kStrokeCountField, "2147483647"), journal_step(StepKind::Semi, 1)});
  rec.command(load_step(photo));
  rec.command(journal_step(StepKind::Draw, 0));
  std::ofstream(path("long.journal"), std::ios::binary) << rec.text();
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const int fd = open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    execl(TL_RENDER_PATH, TL_RENDER_PATH, "--replay", path("long.journal").c_str(), "--keep-canvas-size",
          path("o.png").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The replay says nothing as it paints; its 2^31 strokes take hours. The
  // signal goes once the renderer catches it: a start-up slowed by the
  // sanitizers on a busy machine may take longer than any fixed wait.
  const auto catches_interrupt = [pid] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1u;
    return 0ull;
  };
  for (int i = 0; i < 3000 && !catches_interrupt(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The handler is in place before the replay begins, so this short pause lets the signal meet the
  // painting rather than the reading of the journal.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(slurp(path("stderr")).find("interrupted, " + path("o.png") + " not written"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("o.png")));
}

TEST_F(CliTest, ReplayWritesTheCanvasOrRefusesTheJournal) {
  JournalRecorder rec;
  rec.start(9, 94, 74, 96, {});
  rec.command(load_step(photo));
  rec.command(journal_step(StepKind::Style, 2));
  rec.command(journal_step(StepKind::Draw, 2));
  rec.change(journal_step(StepKind::Field, kOpacityField, "90"));
  rec.command(journal_step(StepKind::Post, 19));
  const std::string journal = path("session.journal");
  std::ofstream(journal, std::ios::binary) << rec.text();

  Result r = run({"--replay", journal, "--keep-canvas-size", path("o.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  // The journal is replayed inside the test as well and saved by the library, which gives the
  // bytes that the program has to match.
  JournalReplay replay(*parse_journal(rec.text(), nullptr));
  replay.run_to_end();
  ASSERT_TRUE(save_painting_file(replay.session(), path("want.png"), true));
  // Compared as a truth value, so a mismatch does not print two whole PNG files.
  EXPECT_TRUE(slurp(path("o.png")) == slurp(path("want.png")));
  // The runs below have to fail and leave no o.png, which could not be checked with this one still
  // in place.
  fs::remove(path("o.png"));

  // Without --keep-canvas-size, at the picture's size or the size asked.
  for (const auto& [size, w, h] : {std::tuple{std::vector<std::string>{}, 48, 36}, {{"--long-side", "96"}, 96, 72}}) {
    std::vector<std::string> args = {"--replay", journal};
    args.insert(args.end(), size.begin(), size.end());
    args.push_back(path("full.png"));
    r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Image full;
    ASSERT_TRUE(decode_image_file(path("full.png"), full));
    EXPECT_EQ(full.width, w);
    EXPECT_EQ(full.height, h);
  }
  // A replay without an output name is a usage error, just like a painting without one.
  EXPECT_EQ(run({"--replay", journal, "--keep-canvas-size"}).code, 2);

  // Nine good lines and then a bad tenth. The journal is refused whole, with the number of the
  // line, rather than replayed up to the damage.
  std::ofstream(path("damaged.journal"), std::ios::binary) << rec.text() << "draw x\n";
  r = run({"--replay", path("damaged.journal"), "--keep-canvas-size", path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(path("damaged.journal") + ": line 10: "), std::string::npos) << r.err;

  // Extra bytes after the end of a PNG may not stop it from being decoded, so the refusal has to
  // come from comparing the file with what the journal recorded. This spoils the photo, so it has
  // to stay the last step.
  std::ofstream(photo, std::ios::binary | std::ios::app) << "changed";
  r = run({"--replay", journal, "--keep-canvas-size", path("o.png")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 5: the picture " + photo + " has changed"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("o.png")));
}

// A film names what the painting's file carries: the photographer, the
// copyright, when and where the photo was taken, the program, style and seed;
// with --strip, nothing.
TEST_F(CliTest, FilmsNameWhatThePaintingCarries) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Artist"] = "A. Photographer";
  exif["Exif.Image.Copyright"] = "CC BY";
  exif["Exif.Photo.DateTimeOriginal"] = "2026:07:14 10:30:00";
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  // Degrees, minutes and seconds as fractions: 48 + 51 / 60 = 48.85 north and 2 + 21 / 60 = 2.35
  // west. The film's single text takes decimal degrees with a sign, so west turns negative and the
  // longitude is padded to three digits.
  exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
  exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
  exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 0/1";
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  PictureMeta meta;
  meta.exif.assign(blob.begin(), blob.end());
  Image stored;
  ASSERT_TRUE(decode_image_file(photo, stored));
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(encode_picture(stored, PictureFormat::Jpeg, 90, jpeg, nullptr, nullptr, &meta));
  std::ofstream(path("taken.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  // Returns the first value under a key, or "(none)", which keeps a tag that is absent apart from
  // one that is there but empty.
  auto tag = [](const FilmRead& film, const std::string& key) {
    for (const auto& [k, v] : film.tags)
      if (k == key) return v;
    return std::string("(none)");
  };
  // The stripped round comes second and writes over the film of the first, so a film that was not
  // replaced would still name the photographer and fail.
  for (const bool strip : {false, true}) {
    std::vector<std::string> args = {"--quiet", "--seed", "5", "--style", "3", "--timelapse", path("f.mp4"),
                                     "--timelapse-seconds", "1", "--fps", "2"};
    if (strip) args.push_back("--strip");
    args.insert(args.end(), {path("taken.jpg"), path("o.png")});
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const FilmRead film = read_film(path("f.mp4"));
    ASSERT_TRUE(film.ok);
    if (strip) {
      EXPECT_EQ(tag(film, "artist"), "(none)");
      EXPECT_EQ(tag(film, "comment"), "(none)");
      continue;
    }
    EXPECT_EQ(tag(film, "artist"), "A. Photographer");
    EXPECT_EQ(tag(film, "copyright"), "CC BY");
    // EXIF puts colons between the parts of the day and a space before the time; the film's tag
    // has to use hyphens and a T.
    EXPECT_EQ(tag(film, "date"), "2026-07-14T10:30:00");
    EXPECT_EQ(tag(film, "location"), "+48.8500-002.3500/");
    EXPECT_NE(tag(film, "comment").find("style 3 ("), std::string::npos) << tag(film, "comment");
    EXPECT_NE(tag(film, "comment").find("seed 5"), std::string::npos) << tag(film, "comment");
  }
}

// A film ends on the painting that is saved, at its own size and on the canvas.
TEST_F(CliTest, FilmEndsOnTheSavedPainting) {
  Image big(300, 200, 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      std::uint8_t* p = big.at(x, y);
      // Soft as a photograph: a film's colours are shared by 2 x 2 pixels.
      p[0] = static_cast<std::uint8_t>(x * 255 / 300), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(128 + (x - y) / 4);
    }
  ASSERT_TRUE(encode_png_file(big, path("big.png")));
  // The first mode paints at the picture's own size, the second on the canvas before it is brought
  // to that size, so the film's last frame has to follow two different ways of reaching the saved
  // file.
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--canvas"}}) {
    std::vector<std::string> args = {"--quiet", "--seed", "5", "--style", "12", "--timelapse", path("f.mp4"),
                                     "--timelapse-seconds", "1", "--fps", "4"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.insert(args.end(), {path("big.png"), path("o.png")});
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const FilmRead film = read_film(path("f.mp4"));
    ASSERT_TRUE(film.ok);
    // Taking the last frame of an empty film would be undefined, so the test stops here first.
    ASSERT_FALSE(film.frames.empty());
    const Image& last = film.frames.back();
    Image saved;
    ASSERT_TRUE(decode_image_file(path("o.png"), saved));
    // In light (BT.709 luma): a film's colours are shared by 2 x 2 pixels, which
    // on brush texture alone costs a few levels of colour.
    const Image shrunk = resize_box_average(saved, last.width, last.height);
    auto luma = [](const std::uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    double sum = 0;
    for (int y = 0; y < last.height; ++y)
      for (int x = 0; x < last.width; ++x) sum += std::abs(luma(shrunk.at(x, y)) - luma(last.at(x, y)));
    // The mean difference may be 2 levels out of 255. That leaves room for the film's compression,
    // but not for a last frame taken before the painting was finished.
    EXPECT_LE(sum / (last.width * last.height), 2.0) << (mode.empty() ? "full size" : "--canvas");
  }
}

// Hand strokes of a window session are repainted at the painting's size where
// they landed on the canvas, and nowhere else.
TEST_F(CliTest, FullSizeReplayPaintsHandStrokesWhereTheyLanded) {
  // Makes two journals that differ in the mouse steps alone. Neither has a draw step, so any pixel
  // that differs between the two paintings comes from the hand strokes.
  auto journal_with = [&](bool strokes) {
    JournalRecorder rec;
    rec.start(9, 94, 74, 96,
              {journal_step(StepKind::Field, kStrokeCountField, "1000"), journal_step(StepKind::Field, kOpacityField, "255"),
               journal_step(StepKind::Field, kSizeXField, "10"), journal_step(StepKind::Field, kSizeYField, "10")});
    rec.command(load_step(photo));
    if (strokes) {
      // On the 90 x 70 surface at (45, 35) to (47, 35): the middle of the picture.
      for (const auto& [kind, x, buttons] : {std::tuple{CanvasMouse::LeftDown, 45, 1}, {CanvasMouse::Move, 46, 1},
                                             {CanvasMouse::Move, 47, 1}, {CanvasMouse::LeftUp, 47, 0}}) {
        JournalStep m = journal_step(StepKind::Mouse, static_cast<int>(kind));
        m.x = x;
        m.y = 35;
        // The button is held on the press and on both moves and is up on release, as a window
        // would report a short drag. The steps have to stay in this order to form one stroke.
        m.buttons = buttons;
        rec.command(m);
      }
    }
    const std::string file = path(strokes ? "strokes.journal" : "plain.journal");
    std::ofstream(file, std::ios::binary) << rec.text();
    return file;
  };
  ASSERT_EQ(run({"--replay", journal_with(true), "--long-side", "360", path("strokes.png")}).code, 0);
  ASSERT_EQ(run({"--replay", journal_with(false), "--long-side", "360", path("plain.png")}).code, 0);
  Image a, b;
  ASSERT_TRUE(decode_image_file(path("strokes.png"), a));
  ASSERT_TRUE(decode_image_file(path("plain.png"), b));
  // The 48 x 36 photo at a long side of 360 is 360 x 270, so the 90 x 70 surface grows by 4 across
  // and by about 3.86 down.
  ASSERT_EQ(a.width, 360);
  ASSERT_EQ(b.height, 270);
  int changed = 0, far = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) continue;
      ++changed;
      // The middle of the stroke, (46, 35) on the surface, lands at 46 * 4 = 184 and 35 * 270 / 70
      // = 135. The 40 pixels allowed around it are about ten on the canvas, the size of the brush.
      if (std::abs(x - 184) > 40 || std::abs(y - 135) > 40) ++far;
    }
  // Without a lower bound, a replay that dropped the strokes altogether would pass, since then
  // nothing would be far away either.
  EXPECT_GT(changed, 20);
  EXPECT_EQ(far, 0);
}

}  // namespace
}  // namespace tl::test
