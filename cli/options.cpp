/*
 * Turns the command line into Options, or throws a UsageError. The arguments are first rewritten
 * into forms that CLI11 reads as meant, then CLI11 stores most values as plain text in Typed, and
 * they are converted and checked once the whole line is read. Options a replay cannot use are
 * refused first, then come the painting's size, the single values, and last the rules that join
 * several of them; stroke sizes are bounded by the canvas, so the size has to be settled before
 * them. Help, version and the lists print to standard output and return an exit code before those
 * checks.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "tachelune.hpp"

namespace tachelune::cli {

namespace {

// The head of the help text. It ends with a blank line because make_help appends the options
// straight after it.
const char kUsage[] =
    "usage: tachelune-render [options] INPUT OUTPUT\n"
    "       tachelune-render [options] -o DIR INPUT...\n"
    "       tachelune-render --replay JOURNAL [--keep-canvas-size] OUTPUT\n"
    "\n"
    "Paints INPUT (JPEG, PNG, BMP, TIFF, WebP, HEIC or AVIF; - for standard input) at\n"
    "its own size with one of the styles and writes OUTPUT (- for standard output) as\n"
    "PNG, JPEG, BMP, TIFF, WebP, AVIF or HEIC by its extension. Long options also take\n"
    "their value as --name=value.\n"
    "\n";

// The whole text as a decimal number, or nothing. from_chars skips no leading space and takes no
// plus sign, and a value too large for T is an error instead of being cut; an unsigned T refuses a
// minus sign too.
template <class T>
std::optional<T> parse_number(const std::string& text) {
  T v{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars succeeds on a leading number and stops there: "12px" gives 12 with ptr at the p.
  // Comparing ptr with end is what refuses it.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

// A whole number within [low, high], or a usage error that names the range.
long long ranged(const std::string& option, const std::string& text, long long low, long long high) {
  const auto n = parse_number<long long>(text);
  // A number too big for long long also ends here, reported as no whole number instead of out of
  // range.
  if (!n) throw UsageError{option + " needs a whole number, not '" + text + "'"};
  if (*n < low || *n > high)
    throw UsageError{option + " must be " + std::to_string(low) + ".." + std::to_string(high) + ", not " + text};
  return *n;
}

// An entry of a list by its index or its label; a label that matches nothing
// is a usage error suggesting the closest labels.
int find_entry(const std::string& option, const std::string& text, tl_list list, const char* list_option) {
  // Text that parses as a number is an index and is not looked up as a label. In a list of 12
  // entries "12" is refused, the range being 0..11.
  if (parse_number<long long>(text)) return static_cast<int>(ranged(option, text, 0, tl_list_count(list) - 1));
  int index = 0, nearest[8], count = 0;
  // The 8 is the length of nearest, and the loop below reads count entries of it, so the two must
  // change together.
  if (tl_list_find(list, text.c_str(), &index, nearest, 8, &count, nullptr) == TL_OK) return index;
  std::string message = option + ": no entry is called '" + text + "'";
  if (count > 0) {
    std::string close;
    for (int i = 0; i < count; ++i)
      close += (close.empty() ? "" : " or ") + ("\"" + std::string(tl_list_label(list, nearest[i])) + "\"");
    message += "; did you mean " + close + "?";
  }
  throw UsageError{message + " (see " + list_option + ")"};
}

void print_list(tl_list list) {
  const std::vector<std::string> all = labels(list);
  for (std::size_t i = 0; i < all.size(); ++i) std::printf("%2zu  \"%s\"\n", i, all[i].c_str());
}

// WxH with both sides in [low, high].
std::pair<int, int> parse_sides(const std::string& option, const std::string& text, int low, int high) {
  // Split at the first x: "750x610" gives 750 and 610, while "10x20x30" leaves "20x30" for the
  // height, which parse_number refuses. Without an x both sides stay empty.
  const auto x = text.find('x');
  std::optional<int> w, h;
  if (x != std::string::npos) {
    w = parse_number<int>(text.substr(0, x));
    h = parse_number<int>(text.substr(x + 1));
  }
  // The empty cases are tested before the values are read; a bad form and a side out of range
  // share one message.
  if (!w || !h || *w < low || *h < low || *w > high || *h > high)
    throw UsageError{option + " needs WxH with sides from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not '" + text + "'"};
  return {*w, *h};
}

// Help in the layout of other Linux tools: "-q, --quiet", the value's name, the
// text wrapped under it.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string out = kUsage;
    for (const CLI::Option* opt : app->get_options()) {
      // Positionals are skipped, as the usage lines already show them.
      if (opt->get_positional()) continue;
      std::string names;
      for (const std::string& s : opt->get_snames()) names += (names.empty() ? "-" : ", -") + s;
      for (const std::string& l : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
      if (opt->get_type_size() != 0) names += " " + opt->get_type_name();
      std::string line = "  " + names;
      const std::string& text = opt->get_description();
      std::size_t start = 0;
      bool first = true;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        // A head shorter than 22 characters is padded and shares its line with the first piece of
        // text: "  --seed N" has 10 and gets 12 spaces. "  --timelapse-seconds N" has 23, so it
        // stands alone and its text starts on the next line.
        if (first && line.size() < 22) {
          line.resize(22, ' ');
          out += line + part + "\n";
        } else {
          if (first) out += line + "\n";
          out += std::string(22, ' ') + part + "\n";
        }
        first = false;
        start = end + 1;
      }
      // Still true when the description is empty, as the loop did not run; the head is written
      // here.
      if (first) out += line + "\n";
    }
    return out;
  }
};

// Options that take no value; "--semi-auto=yes" is refused rather than read as true.
constexpr std::string_view kFlags[] = {"--semi-auto", "--keep-canvas-size", "--keep-profile", "--strip", "--progress",
                                       "--quiet", "--list-styles", "--list-posts", "--version", "--help"};

// "--canvas" alone is the window's canvas; "--canvas WxH" (a value that starts
// like one) its size. CLI11 would take any next word as the value.
std::vector<std::string> normalised(int argc, char** argv) {
  std::vector<std::string> args;
  // A loose test on digits and x: "800x600" passes, and so does "800", which parse_sides refuses
  // later. "photo.jpg" fails and stays an input.
  auto looks_like_sides = [](const std::string& t) {
    return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) &&
           t.find_first_not_of("0123456789x") == std::string::npos;
  };
  bool options_done = false;
  // Starts at 1 to leave out the program's name. After a bare "--" the words are copied unchanged,
  // so a file may be named like an option.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done) {
      args.push_back(arg);
      continue;
    }
    if (arg == "--") options_done = true;
    for (std::string_view flag : kFlags)
      if (arg.size() > flag.size() && arg.compare(0, flag.size(), flag) == 0 && arg[flag.size()] == '=')
        throw UsageError{std::string(flag) + " takes no value"};
    // A negative number after an option is its value, not a short option.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2 && arg.find('=') == std::string::npos && i + 1 < argc &&
        argv[i + 1][0] == '-' && std::isdigit(static_cast<unsigned char>(argv[i + 1][1])) &&
        std::find(std::begin(kFlags), std::end(kFlags), arg) == std::end(kFlags)) {
      // "--seed -5" becomes "--seed=-5" and reaches the check of its value, which can then say
      // what is wrong. Flags are left out of this, since they take no value.
      args.push_back(arg + "=" + argv[++i]);
      continue;
    }
    // Either way the value is joined with "=", so CLI11 does not take an INPUT that follows as the
    // size. The default here has to agree with canvas_w and canvas_h in Options and with the help
    // text.
    if (arg == "--canvas") arg = i + 1 < argc && looks_like_sides(argv[i + 1]) ? "--canvas=" + std::string(argv[++i]) : "--canvas=750x610";
    args.push_back(arg);
  }
  return args;
}

// The options' values as typed, checked once the whole line is read (a size's
// range follows the canvas, which may come after it).
struct Typed {
  std::string style, canvas, size, long_side, threads, seed, max_pixels, format, quality, film_seconds, fps, jobs, size_x,
      size_y;
  std::vector<std::string> posts;
  bool version = false, list_styles = false, list_posts = false;
};

// Binds the options to fields of t and o. CLI11 writes through these references while parsing, so
// both must live until the parse is over.
void declare(CLI::App& app, Typed& t, Options& o) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  // Words CLI11 does not know are kept in remaining() instead of ending the parse; parse_options
  // sorts them out.
  app.allow_extras();
  // Read from the library's lists, so the ranges in the help follow them when entries are added.
  const std::string last_style = std::to_string(tl_list_count(TL_STYLES) - 1);
  const std::string last_post = std::to_string(tl_list_count(TL_POSTS) - 1);
  app.add_option("--style", t.style, "style index 0.." + last_style + " or its label (default 0; see --list-styles)")
                      ->type_name("N|LABEL");
  // Without allow_extra_args(false) a vector option goes on taking words, and "--post 3 in.png
  // out.png" would swallow both files.
  app.add_option("--post", t.posts,
                                "post-process entry 0.." + last_post + " or its label after the style;\n"
                                "repeatable, run in order (see --list-posts)")
                     ->type_name("N|LABEL")
                     ->allow_extra_args(false);
  app.add_option("--seed", t.seed, "seed of the random strokes (same seed, same picture)")->type_name("N");
  app.add_option("--long-side", t.long_side,
                                "paint with the long side at N pixels, the picture's shape kept\n"
                                "(default: at the picture's own size)")
                     ->type_name("N");
  app.add_option("--size", t.size, "paint at exactly W x H pixels (the picture stretched)")->type_name("WxH");
  app.add_option("--canvas", t.canvas,
                                  "paint on the window's canvas, WxH the canvas control's size\n"
                                  "(default 750x610), and save it stretched to the picture")
                       ->type_name("[WxH]");
  app.add_flag("--keep-canvas-size", o.keep_canvas_size,
                              "with --canvas: save at the canvas size instead of the picture's");
  app.add_option("--threads", t.threads,
                                   "threads that lay each painting's strokes (default: the\n"
                                   "number of cores; the same bytes for every N)")
                        ->type_name("N");
  app.add_flag("--semi-auto", o.semi_auto, "one pass of the style's painter with the values below");
  app.add_option("--strokes", o.strokes, "stroke count 0..2147483647 (default 1000)")->type_name("N");
  app.add_option("--size-x", t.size_x, "stroke size x, 1 to the canvas width (default 10)")->type_name("N");
  app.add_option("--size-y", t.size_y, "stroke size y, 1 to the canvas height (default 10)")->type_name("N");
  app.add_option("--opacity", o.opacity,
                                   "opacity 0..255 (default 255; also read by the post-process filters)")
                        ->type_name("N");
  app.add_option("--max-pixels", t.max_pixels, "refuse pictures of more than N pixels (default 134217728)")->type_name("N");
  app.add_option("--replay", o.replay,
                 "repaint a session the window recorded, at the size of the last\n"
                 "picture it loaded (or --long-side, --size, --keep-canvas-size)")
      ->type_name("JOURNAL");
  app.add_option("--format", t.format,
                                  "output format, whatever OUTPUT's extension (default: by the\n"
                                  "extension, .png .jpg .jpeg .bmp .tif .tiff .webp .avif .heic;\n"
                                  "PNG for standard output)")
                       ->type_name("png|jpg|bmp|tif|webp|avif|heic");
  app.add_option("--quality", t.quality,
                 "JPEG, WebP, AVIF and HEIC quality 1..100 (default 92); for a clip,\n"
                 "the constant rate factor, lower is better (H.264 up to 51, default\n"
                 "20; VP9 up to 63, default 31)")
      ->type_name("N");
  app.add_flag("--keep-profile", o.keep_profile,
               "write the painting in the picture's own colour profile, and carry\n"
               "it (default: converted to sRGB, and said so)");
  app.add_flag("--strip", o.strip, "write no colour profile and none of the picture's metadata");
  app.add_option("--timelapse", o.film,
                                "film the painting as it is laid: FILE.mp4 (H.264), or DIR/ for\n"
                                "PNG frames; with -o, each film is named after its INPUT")
                     ->type_name("FILM");
  app.add_option("--timelapse-seconds", t.film_seconds,
                                   "the film's length, 1..3600 (default 10; the finished\n"
                                   "painting holds the last 1.5 s)")
                        ->type_name("N");
  app.add_option("--fps", t.fps, "the film's frames a second, 1..240 (default 30)")->type_name("N");
  app.add_option("-o", o.out_dir,
                               "write DIR/<input name>.png (or the --format's extension) for\n"
                               "every INPUT; DIR is created when missing")
                    ->type_name("DIR");
  app.add_option("-j", t.jobs, "paint N inputs at a time (default: the number of cores)")->type_name("N");
  app.add_flag("--progress", o.force_progress, "status texts even when stderr is not a terminal (one line each)");
  app.add_flag("-q,--quiet", o.quiet, "no status texts, no progress bar (warnings are still shown)");
  app.add_flag("--list-styles", t.list_styles, "print the styles and exit");
  app.add_flag("--list-posts", t.list_posts, "print the post-process entries and exit");
  app.add_flag("--version", t.version, "print the version and exit");
  // The name has no dash, which makes this positional. check_mode settles what the words are:
  // INPUT and OUTPUT, one OUTPUT for a replay, or inputs alone with -o.
  app.add_option("inputs", o.inputs)->type_name("INPUT");

}

// Whether an option was on the command line.
class Given {
 public:
  // Keeps a reference, so it must not outlive the app.
  explicit Given(const CLI::App& app) : app_(app) {}
  // Tells an option typed with its default value from one left out. get_option throws for a name
  // that was not declared, so the names used here must match those in declare.
  bool operator()(const char* name) const { return app_.get_option(name)->count() > 0; }

 private:
  const CLI::App& app_;
};

// The painting's size: the picture's own, a long side, W x H or the canvas.
void check_size(const Given& given, const Typed& t, Options& o) {
  // Each answer counts as 0 or 1, so a sum above 1 means at least two were typed.
  if (given("--canvas") + given("--long-side") + given("--size") > 1)
    throw UsageError{"give one of --canvas, --long-side and --size"};
  if (given("--canvas")) {
    // The surface is 4 pixels smaller than the control; pictures stop at 32767.
    std::tie(o.canvas_w, o.canvas_h) = parse_sides("--canvas", t.canvas, 5, TL_MAX_SIDE);
    // Two sides that each pass can still make too many pixels: 20000x20000 is 400000000, above
    // 2^28 = 268435456. The product is taken in 64 bits, so it cannot overflow an int.
    if (static_cast<std::int64_t>(o.canvas_w) * o.canvas_h > TL_MAX_PIXELS)
      throw UsageError{"--canvas " + t.canvas + " is above the limit of " + std::to_string(TL_MAX_PIXELS) +
                       " pixels (2^28)"};
    o.size = o.keep_canvas_size ? TL_SIZE_CANVAS_KEPT : TL_SIZE_CANVAS;
  } else if (given("--long-side")) {
    o.size = TL_SIZE_LONG_SIDE;
    // The long side travels in width alone; height stays 0.
    o.width = static_cast<int>(ranged("--long-side", t.long_side, 1, TL_MAX_SIDE));
  } else if (given("--size")) {
    const auto [w, h] = parse_sides("--size", t.size, 1, TL_MAX_SIDE);
    if (static_cast<std::int64_t>(w) * h > TL_MAX_PIXELS)
      throw UsageError{"--size " + t.size + " is above the limit of " + std::to_string(TL_MAX_PIXELS) +
                       " pixels (2^28)"};
    o.size = TL_SIZE_EXACT;
    o.width = w;
    o.height = h;
  }
  // A replay may have the flag without --canvas, which refuse_unused has already turned away
  // there. o.size is then left alone and the flag itself carries the choice.
  if (o.keep_canvas_size && o.replay.empty() && !given("--canvas"))
    throw UsageError{"--keep-canvas-size saves the canvas: add --canvas"};
}

void check_values(const Given& given, const Typed& t, Options& o) {
  if (!t.style.empty()) o.style = find_entry("--style", t.style, TL_STYLES, "--list-styles");
  // Kept in the order typed, duplicates included.
  for (const std::string& p : t.posts) o.posts.push_back(find_entry("--post", p, TL_POSTS, "--list-posts"));
  if (given("--seed")) {
    // Takes the full unsigned 64-bit range. Without the option o.seed stays empty, which differs
    // from a seed of 0.
    const auto n = parse_number<std::uint64_t>(t.seed);
    if (!n) throw UsageError{"--seed needs a non-negative whole number, not '" + t.seed + "'"};
    o.seed = *n;
  }
  if (given("--threads")) o.threads = static_cast<int>(ranged("--threads", t.threads, 1, 1024));
  // Called for the check alone: Options holds strokes and opacity as text, so the number returned
  // is dropped.
  if (given("--strokes")) ranged("--strokes", o.strokes, 0, INT32_MAX);
  if (given("--opacity")) ranged("--opacity", o.opacity, 0, 255);
  if (!t.max_pixels.empty()) {
    const auto n = parse_number<std::uint64_t>(t.max_pixels);
    // Zero is refused because in Options it stands for the decoders' own budget.
    if (!n || *n == 0) throw UsageError{"--max-pixels needs a positive whole number, not '" + t.max_pixels + "'"};
    o.max_pixels = *n;
  }
  if (given("--format")) {
    // TL_FORMAT_AUTO is treated as an unknown name. Without --format o.format stays empty instead.
    const tl_format f = tl_format_named(t.format.c_str());
    if (f == TL_FORMAT_AUTO) throw UsageError{"--format must be " + std::string(tl_format_names()) + ", not '" + t.format + "'"};
    o.format = f;
  }
  if (given("--quality")) o.quality = static_cast<int>(ranged("--quality", t.quality, 1, 100));
  // A typed 92 and the default 92 look alike in o.quality, so this is stored apart.
  o.quality_given = given("--quality");
  if (given("--timelapse")) {
    tl_message why;
    if (tl_check_film_name(o.film.c_str(), &why) != TL_OK)
      throw UsageError{"--timelapse: " + std::string(why.text) + ", not '" + o.film + "'"};
  }
  if (given("--timelapse-seconds")) o.film_seconds = static_cast<int>(ranged("--timelapse-seconds", t.film_seconds, 1, 3600));
  if (given("--fps")) o.fps = static_cast<int>(ranged("--fps", t.fps, 1, 240));
  // check_mode tells the modes apart by an empty out_dir, so an empty folder would pass for no -o
  // at all.
  if (given("-o") && o.out_dir.empty()) throw UsageError{"-o needs a folder"};
  if (o.keep_profile && o.strip) throw UsageError{"--keep-profile and --strip say opposite things: give one"};
  if (given("-j")) {
    const auto n = parse_number<int>(t.jobs);
    if (!n || *n < 1) throw UsageError{"-j needs a positive number, not '" + t.jobs + "'"};
    o.jobs = *n;
  }
}

// A replay repaints what the journal says: options that would change it are refused.
void refuse_unused(const Given& given, const Options& o) {
  // Runs before the values are checked, so "--replay J --style nonsense" is told that --style does
  // not belong there, not that the label is unknown. Options outside the list, such as --threads
  // and --format, still go through.
  if (o.replay.empty()) return;
  for (const char* name : {"--style", "--post", "--seed", "--canvas", "--semi-auto", "--strokes", "--size-x", "--size-y",
                           "--opacity", "--timelapse", "--timelapse-seconds", "--fps", "-o", "-j"})
    if (given(name)) throw UsageError{std::string(name) + " is not used with --replay"};
}

// What the mode needs: one journal, one painting, or a folder of them.: a replay, one painting, or a folder of them.
void check_mode(const Given& given, const Typed& t, Options& o) {
  if (!o.replay.empty()) {
    // The journal is in o.replay, so the one word left is the OUTPUT.
    if (o.inputs.size() != 1) throw UsageError{"give --replay JOURNAL and one OUTPUT"};
    if (o.keep_canvas_size && (given("--long-side") || given("--size")))
      throw UsageError{"--keep-canvas-size keeps the canvas: give no --long-side or --size"};
    return;
  }
  // Stroke sizes are lengths of the canvas, or of the reference canvas at any other size.
  if (given("--size-x")) ranged("--size-x", o.size_x = t.size_x, 1, o.canvas_w);
  // The assignment in the call stores the text and passes it on to the check. canvas_h must
  // already be set: with --canvas 300x200 a --size-y of 250 is refused, without --canvas the bound
  // is 610.
  if (given("--size-y")) ranged("--size-y", o.size_y = t.size_y, 1, o.canvas_h);
  if (o.out_dir.empty() && o.inputs.size() != 2) throw UsageError{"give INPUT and OUTPUT (or -o DIR and inputs)"};
  if (!o.out_dir.empty() && o.inputs.empty()) throw UsageError{"give at least one INPUT after -o DIR"};
  // Seconds times rate is the number of frames, 300 by default. Within the ranges allowed only 1 x
  // 1 falls short, and the largest, 3600 x 240 = 864000, fits an int.
  if (o.film_seconds * o.fps < 2) throw UsageError{"a film needs at least 2 frames (--timelapse-seconds x --fps)"};
}

}  // namespace

// o is written as the parse goes on, so after a UsageError it may hold a mix of typed values and
// defaults.
std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App app{"", "tachelune-render"};
  Typed t;
  declare(app, t, o);
  const std::vector<std::string> args = normalised(argc, argv);
  // CLI11 takes the words of a vector from its back, so the first argument has to come last.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CLI11 signals -h by an exception. It and ArgumentMismatch derive from ParseError, so their
    // handlers must stay above that one, or help would end as a usage error.
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ArgumentMismatch& e) {
    // The option's name stands before the first colon of CLI11's message; with no colon the whole
    // text is kept.
    const std::string what = e.what();
    throw UsageError{what.substr(0, what.find(':')) + " needs a value"};
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what()};
  }
  for (const std::string& extra : app.remaining()) {
    // A lone "-" is standard input or output, so it stays a name. "--foo=3" is reported as --foo.
    if (extra.size() > 1 && extra[0] == '-') throw UsageError{"unknown option " + extra.substr(0, extra.find('='))};
    o.inputs.push_back(extra);
  }
  // An unknown option is an error even beside --version, but values are still unchecked here:
  // "--version --seed abc" prints the version.
  if (t.version) {
    std::printf("tachelune-render Version %s\n", tl_version());
    return kExitOk;
  }
  if (t.list_styles || t.list_posts) {
    // With both lists asked for, the styles alone are printed.
    print_list(t.list_styles ? TL_STYLES : TL_POSTS);
    return kExitOk;
  }
  const Given given(app);
  refuse_unused(given, o);
  check_size(given, t, o);
  check_values(given, t, o);
  check_mode(given, t, o);
  // An empty result tells the caller to go on with o.
  return std::nullopt;
}

}  // namespace tachelune::cli
