// The preferences file: its bytes, its reading rules, where it lives, and the
// window it opens.
#include "app/preferences.h"

#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <sstream>

#include "tests/app/shell_fixture.h"

namespace tl::test {
namespace {

// Binary mode keeps each CRLF as it is on disk, so a comparison with kWritten checks the line
// endings too. A file that cannot be opened gives an empty string rather than an error.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Serves both as the exact output expected from the writer and as input for the reader, so a
// change to one byte here moves both sides. The blank after the lone semicolon counts, and the
// doubled backslashes are single ones in the file.
const char kWritten[] =
    "[Info]\r\nApplicationName = Velmora\r\nVersion = 1.00\r\n[Window]\r\n;  Les Window dimensions\r\n; \r\n"
    "WindowX = 100\r\nWindowY = 50\r\nWindowX_larg = 900\r\nWindowY_haut = 700\r\n[Path]\r\n"
    "chemin image = C:\\pics\\a.png\r\n";

TEST(Preferences, FormatIsTheTwelveCrlfLines) {
  EXPECT_EQ(format_preferences({100, 50, 900, 700, "C:\\pics\\a.png"}), kWritten);
  // Negative coordinates are written with their sign, and an empty path still gets its key,
  // followed by the blank after the equals sign.
  const std::string small = format_preferences({-3, 0, 1, 2, ""});
  EXPECT_EQ(small.substr(small.find("WindowX ")),
            "WindowX = -3\r\nWindowY = 0\r\nWindowX_larg = 1\r\nWindowY_haut = 2\r\n[Path]\r\nchemin image = \r\n");
}

// Trailing members left out of want take the defaults that Preferences gives them, so a case
// spells out the pressure and the shape only when it needs them.
struct ReadCase {
  const char* name;
  const char* text;
  Preferences want;
};

// A missing key and an unreadable value differ: without its key the width becomes 800, while "+ 3"
// is present but not a number and gives 0. Leading digits count, so "12px" reads as 12.
TEST(Preferences, ReadingRules) {
  const ReadCase cases[] = {
      {"round trip", kWritten, {100, 50, 900, 700, "C:\\pics\\a.png"}},
      {"upper-case keys and group", "[WINDOW]\nWINDOWX = 7\nwindowy_HAUT = 9\n", {7, 0, 800, 9, "c:\\"}},
      {"= without blanks, tabs, leading blanks", "[Window]\n\t WindowX=5\nWindowY\t=\t-6 \n", {5, -6, 800, 600, "c:\\"}},
      {"group without keys", "[Window]\r\n", {0, 0, 800, 600, "c:\\"}},
      {"empty file", "", {0, 0, 800, 600, "c:\\"}},
      {"not a number", "[Window]\nWindowX = abc\nWindowY = 12px\nWindowX_larg = + 3\n", {0, 12, 0, 600, "c:\\"}},
      {"keys of another group do not count", "[Path]\nWindowX = 4\n[Window]\n", {0, 0, 800, 600, "c:\\"}},
      {"first match wins; comments skipped", "[Window]\n;WindowX = 1\nWindowX = 2\nWindowX = 3\n",
       {2, 0, 800, 600, "c:\\"}},
      {"empty path", "[Path]\nchemin image = \n", {0, 0, 800, 600, ""}},
      {"path keeps inner blanks", "[Path]\nchemin image =  /home/a b/c.jpg \n", {0, 0, 800, 600, "/home/a b/c.jpg"}},
      {"pen pressure, any case", "[PEN]\npressure = Opacity\n", {0, 0, 800, 600, "c:\\", PressureMode::OpacityOnly}},
      {"unknown pressure reads as the default", "[Pen]\nPressure = loud\n", {0, 0, 800, 600, "c:\\"}},
      {"the photo's shape kept", "[View]\nKeepShape = 1\n",
       {0, 0, 800, 600, "c:\\", PressureMode::SizeAndOpacity, true}},
      {"the shape's key of another group does not count", "[Window]\nKeepShape = 1\n", {0, 0, 800, 600, "c:\\"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so that a value parsed from one text cannot make the next case
    // pass.
    Preferences p;
    parse_preferences(c.text, p);
    EXPECT_EQ(p.window_x, c.want.window_x);
    EXPECT_EQ(p.window_y, c.want.window_y);
    EXPECT_EQ(p.window_width, c.want.window_width);
    EXPECT_EQ(p.window_height, c.want.window_height);
    EXPECT_EQ(p.picture_path, c.want.picture_path);
    EXPECT_EQ(p.pen_pressure, c.want.pen_pressure);
    EXPECT_EQ(p.keep_shape, c.want.keep_shape);
  }
}

// Each mode here adds one group after the path line, leaving the twelve lines before it untouched,
// and must survive being parsed again.
TEST(Preferences, PenPressureFollowsTheTwelveLinesOnlyWhenChanged) {
  const std::pair<PressureMode, const char*> words[] = {
      {PressureMode::SizeOnly, "size"}, {PressureMode::OpacityOnly, "opacity"}, {PressureMode::Off, "none"}};
  for (const auto& [mode, word] : words) {
    const std::string text = format_preferences({100, 50, 900, 700, "C:\\pics\\a.png", mode});
    EXPECT_EQ(text, std::string(kWritten) + "[Pen]\r\nPressure = " + word + "\r\n");
    Preferences p;
    parse_preferences(text, p);
    EXPECT_EQ(p.pen_pressure, mode);
  }
}

// Off, the file is the twelve lines (or with the pen's group) as before.
TEST(Preferences, TheShapeKeptIsAGroupOfItsOwnWrittenOnlyWhenOn) {
  Preferences kept{100, 50, 900, 700, "C:\\pics\\a.png", PressureMode::Off, true};
  const std::string text = format_preferences(kept);
  EXPECT_EQ(text, std::string(kWritten) + "[Pen]\r\nPressure = none\r\n[View]\r\nKeepShape = 1\r\n");
  Preferences p;
  parse_preferences(text, p);
  EXPECT_TRUE(p.keep_shape);
  EXPECT_EQ(p.pen_pressure, PressureMode::Off);
  // Turning the shape off removes its group alone; the pen's group stays because the pressure is
  // still Off.
  kept.keep_shape = false;
  EXPECT_EQ(format_preferences(kept), std::string(kWritten) + "[Pen]\r\nPressure = none\r\n");
}

// With no file the object keeps its constructed 1050 x 760 and empty path. This is not the 800 x
// 600 and "c:\" that a file lacking those keys gives.
TEST(Preferences, MissingFileKeepsTheStartUpValues) {
  ScratchFolder f;
  Preferences p;
  EXPECT_FALSE(read_preferences({f.path(), f.path() / "config"}, p));
  EXPECT_EQ(p.window_width, 1050);
  EXPECT_EQ(p.window_height, 760);
  EXPECT_EQ(p.picture_path, "");
}

TEST(Preferences, UnwritableFolderFallsBackToTheConfigFolder) {
  ScratchFolder f;
  // A file where the current folder should be: nothing can be written there,
  // whatever the rights the tests run with.
  const auto blocked = f.path() / "blocked";
  std::ofstream(blocked) << "x";
  const PreferencesPlaces places{blocked, f.path() / "xdg" / "tachelune"};
  const auto written = write_preferences(places, {1, 2, 3, 4, "p"});
  ASSERT_TRUE(written);
  // The config folder and its parent do not exist beforehand, so a successful write also shows
  // that they are created.
  EXPECT_EQ(*written, places.config_folder / "Velmora.prefs");
  Preferences p;
  read_preferences(places, p);
  EXPECT_EQ(p.window_width, 3);
  // A writable current folder is the only place read, file or none.
  Preferences q;
  // The config folder still holds the file written above with width 3. Getting 1050 shows that it
  // is not consulted once the current folder is writable.
  EXPECT_FALSE(read_preferences({f.path(), places.config_folder}, q));
  EXPECT_EQ(q.window_width, 1050);
  std::ofstream(f.path() / "Velmora.prefs") << "[Window]\n";
  read_preferences({f.path(), places.config_folder}, q);
  // 800 can only come from the bare group in the current folder: the config file would give 3, and
  // no file at all would leave 1050.
  EXPECT_EQ(q.window_width, 800);
}

// A directory under the file's name must not count as an empty file, which would replace the
// start-up values with 800 x 600 and "c:\".
TEST(Preferences, FolderOfThatNameReadsAsNoFile) {
  ScratchFolder f;
  std::filesystem::create_directories(f.path() / "Velmora.prefs");
  Preferences p;
  EXPECT_FALSE(read_preferences({f.path(), {}}, p));
  EXPECT_EQ(p.window_width, 1050);
  EXPECT_EQ(p.picture_path, "");
}

TEST(Preferences, WindowIsBroughtOntoTheScreen) {
  struct Case {
    int x, y, w, h;
    int want_x, want_y, want_w, want_h;
  };
  // A 1920 x 1200 screen whose top left is (0, 0); a read size of 0 is what an
  // empty or non-numeric value gives.
  const Case cases[] = {
      {100, 50, 900, 700, 100, 50, 900, 700},
      {0, 0, 0, 0, 0, 0, 740, 580},
      {0, 0, -50, 600, 0, 0, 740, 600},
      {0, 0, 99999999, 99999999, 0, 0, 1920, 1200},
      {1800, -40, 1050, 760, 870, 0, 1050, 760},
      {-5000, 5000, 800, 600, 0, 600, 800, 600},
  };
  for (const Case& c : cases) {
    Preferences p{c.x, c.y, c.w, c.h, ""};
    // Position depends on the size after fitting. At x = 1800 a width of 1050 would end at 2850,
    // so x becomes 1920 - 1050 = 870; y = 5000 with height 600 becomes 1200 - 600 = 600. Negative
    // positions become 0, and sizes below 740 x 580 are raised to it.
    fit_to_screen(p, 0, 0, 1920, 1200);
    EXPECT_EQ(QRect(p.window_x, p.window_y, p.window_width, p.window_height),
              QRect(c.want_x, c.want_y, c.want_w, c.want_h))
        << c.x << " " << c.y << " " << c.w << " " << c.h;
  }
}

TEST_F(ShellTest, UnusableSizesInTheFileStillOpenAVisibleWindow) {
  for (const char* size : {"0", "-3", "", "wide", "99999999"}) {
    SCOPED_TRACE(size);
    // Every size gets its own folder and its own Shell, because the preferences are read at
    // start-up and written back at shutdown.
    ScratchFolder here;
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // start_up reads it.
    std::ofstream(here.path() / "Velmora.prefs", std::ios::binary)
        << "[Window]\r\nWindowX_larg = " << size << "\r\nWindowY_haut = " << size << "\r\n";
    ScriptedDialogs answers;
    Shell other(answers, 1);
    // Replaces the tone output with one that does nothing, so the test makes no sound.
    other.tone_output = [](int, int) {};
    other.start_up({here.path(), {}});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(other.window().width(), kMinWindowWidth);
    EXPECT_GE(other.window().height(), kMinWindowHeight);
    EXPECT_LE(other.window().width(), screen.width());
    EXPECT_LE(other.window().height(), screen.height());
    EXPECT_TRUE(other.window().isVisible());
    EXPECT_GT(other.canvas_width(), 0);
    // What closing writes back opens the same window next time.
    const auto written = other.shut_down();
    ASSERT_TRUE(written);
    Preferences again;
    read_preferences({here.path(), {}}, again);
    // The width saved is the fitted one, not the unusable text the file started with.
    EXPECT_EQ(again.window_width, other.window().width());
  }
}

TEST(Preferences, FailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchFolder f;
  // The rename cannot replace a folder that holds something.
  std::filesystem::create_directories(f.path() / "Velmora.prefs" / "inside");
  EXPECT_FALSE(write_file_whole(f.path() / "Velmora.prefs", "new"));
  EXPECT_TRUE(std::filesystem::is_directory(f.path() / "Velmora.prefs" / "inside"));
  // A single entry, the original folder, means that the failed write left no temporary file beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.path()), {}), 1);
  // The same call succeeds on a free name, so the failure above comes from the occupied target and
  // not from the scratch folder.
  EXPECT_TRUE(write_file_whole(f.path() / "other", "new"));
  EXPECT_EQ(read_all(f.path() / "other"), "new");
}

// The first base wins when both are given, and ".config" is added only under the second. With
// neither, the result is an empty path rather than a relative "tachelune".
TEST(Preferences, ConfigFolderFromTheEnvironment) {
  EXPECT_EQ(default_config_folder("/x", "/h"), std::filesystem::path("/x/tachelune"));
  EXPECT_EQ(default_config_folder("", "/h"), std::filesystem::path("/h/.config/tachelune"));
  EXPECT_EQ(default_config_folder(nullptr, nullptr), std::filesystem::path());
}

TEST_F(ShellTest, WindowGroupWithoutKeysOpensAtTheReadDefaults) {
  // The file has to be in place before start(), which reads it.
  write_prefs("[Window]\r\n");
  start();
  EXPECT_EQ(shell.window().size(), QSize(800, 600));
  EXPECT_EQ(shell.window().pos(), QPoint(0, 0));
  EXPECT_EQ(shell.session().state.picture_path, "c:\\");
  // The controls follow the smaller window: R = 670, canvas 500 x 450.
  EXPECT_EQ(shell.control(kSaveButton)->geometry(), QRect(670, 420, 130, 30));
  // The canvas spans x from 170 to 670, exactly where the button column begins, and that column's
  // 130 pixels end at the window's 800.
  EXPECT_EQ(shell.control(kCanvas)->geometry(), QRect(170, 120, 500, 450));
}

TEST_F(ShellTest, CloseWritesPositionSizeAndPath) {
  write_prefs(kWritten);
  start();
  EXPECT_EQ(shell.window().size(), QSize(900, 700));
  EXPECT_EQ(shell.window().pos(), QPoint(100, 50));
  shell.window().close();
  // Runs the pending turns until none is left, so the close has been handled before shut_down
  // writes.
  while (shell.turn(0)) {
  }
  // The starting file already holds the expected bytes. Removing it makes sure that the comparison
  // below reads what shut_down wrote and not the leftover input.
  std::filesystem::remove(folder.path() / "Velmora.prefs");
  const auto written = shell.shut_down();
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, folder.path() / "Velmora.prefs");
  EXPECT_EQ(read_all(*written), kWritten);
}

}  // namespace
}  // namespace tl::test
