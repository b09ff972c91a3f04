// kelvaro-card, run as its users run it: options, the title list, validation with
// one line on standard error and no file left behind, and the cards it writes.

#include "patterns/pattern_titles.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn so the tool runs with the test's own environment.
extern char** environ;

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

#ifdef KELVARO_CARD

// Outcome of one run; exitCode stays -1 when the spawn fails or the process ends by a signal
// rather than by exiting.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as bytes; a missing file reads as an empty string, because inserting a buffer
// that yields no characters only sets failbit on s.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh folder for the cards and a sibling scratch folder for captured output;
// run, render and filesInDir all rely on that split.
class KelvaroCard : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern itself becomes the created folder's
        // name.
        std::string pattern = (fs::temp_directory_path() / "kelvaro-card-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The capture files live beside dir rather than inside it, so filesInDir sees only what
        // the tool wrote.
        scratch = dir.string() + ".io";
        fs::create_directories(scratch);
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove_all(scratch);
    }

    // Runs the tool with args; standard output goes to stdoutTo when given, and
    // launcher (a program and its arguments, such as prlimit) runs the tool.
    Result run(const std::vector<std::string>& args, const fs::path& stdoutTo = {},
               const std::vector<std::string>& launcher = {}) {
        // Both capture files are truncated on every run, so each Result holds only that run's
        // output.
        const fs::path out = scratch / "stdout", err = scratch / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1,
                                         stdoutTo.empty() ? out.c_str() : stdoutTo.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // In the test's folder, so that a file written under a relative name shows.
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        // With a launcher, argv[0] is the launcher and the tool's path becomes its first argument,
        // e.g. /usr/bin/prlimit --fsize=65536 <tool> --pattern ….
        std::vector<std::string> all = launcher;
        all.push_back(KELVARO_CARD);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Result r;
        // posix_spawn does no PATH search, so the tool and any launcher must be given as paths.
        if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot run " << all[0];
            return r;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // A run killed by a signal, such as SIGXFSZ, is recorded as -1 rather than a real exit
        // code.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // When stdout went to a caller's file or device, nothing is read back and out stays empty.
        r.out = stdoutTo.empty() ? readAll(out) : std::string();
        r.err = readAll(err);
        return r;
    }

    // Lists only the entries directly in dir, unsorted, so a leftover temporary or partial file
    // makes comparisons with an exact list fail.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }

    // A bare file name here is always resolved inside dir; tests compare against it for both the
    // absolute and the relative form.
    std::string output(const std::string& name = "card.png") const { return (dir / name).string(); }

    // Appends --output card.png, expects a silent success, and decodes the result with Qt, which
    // picks the reader from the file's contents.
    QImage render(std::vector<std::string> args) {
        const std::string file = output();
        args.insert(args.end(), {"--output", file});
        const Result r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return QImage(QString::fromStdString(file));
    }

    fs::path dir;
    fs::path scratch;
};

// The expected text is built from patternTitlesInPanelOrder, one title and a newline each, so the
// list must match that order exactly, with nothing extra on either stream.
TEST_F(KelvaroCard, ListsTheTwentyOneTitlesOneALine) {
    const Result r = run({"--list"});
    EXPECT_EQ(r.exitCode, 0);
    std::string expected;
    for (const auto& t : patternTitlesInPanelOrder())
        expected += t + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

// Only checks that each option name, and the .jpg extension, appears somewhere in the help;
// wording and order are free.
TEST_F(KelvaroCard, HelpDescribesTheOptions) {
    const Result r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option :
         {"--pattern", "--size", "--brightness", "--frame", "--markers", "--marker-brightness",
          "--marker-thickness", "--marker-scale", "--output", "--list", "--version", ".jpg"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(KelvaroCard, VersionIsTheProjectVersion) {
    const Result r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // KELVARO_VERSION comes from the build, so the line must be the program name, one space, that
    // version and a newline.
    EXPECT_EQ(r.out, std::string("kelvaro-card ") + KELVARO_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(KelvaroCard, WritesAnEightBitRgbPngOfTheGivenSize) {
    const QImage image = render({"--pattern", "Red", "--size", "16x9"});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 9));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(15, 8), qRgb(255, 0, 0));
    // Bytes 1 to 3 of a PNG signature spell PNG; after the 8-byte signature come IHDR's length,
    // its type, width and height (4 bytes each), putting bit depth at offset 24 and colour type at
    // 25.
    const std::string png = readAll(output());
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png[24], 8); // bit depth
    EXPECT_EQ(png[25], 2); // colour type: RGB, no alpha
    // Nothing else may remain in the folder, such as a temporary file used while writing.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"card.png"});
}

TEST_F(KelvaroCard, BrightnessScalesAsTheControlPanelsSliderDoes) {
    // White at 50 % is 0.5 × 255 = 127.5, which rounds to 128; Light Grey at 10 % is 0.7 × 0.1 ×
    // 255 = 17.85, which gives 18; both spellings, value apart and after '=', are accepted.
    EXPECT_EQ(render({"--pattern", "White", "--size", "4x4", "--brightness", "50"}).pixel(1, 1),
              qRgb(128, 128, 128));
    EXPECT_EQ(render({"--pattern", "Light Grey", "--size", "4x4", "--brightness=10"}).pixel(1, 1),
              qRgb(18, 18, 18));
}

TEST_F(KelvaroCard, FrameAdvancesTheMotionTest) {
    // The square starts at x 0 in white over the dark background, which 0.1 × 255 = 25.5 puts at
    // 26.
    const QImage start = render({"--pattern", "Motion Blur Test", "--size", "1000x600"});
    EXPECT_EQ(start.pixel(0, 300), qRgb(255, 255, 255));
    EXPECT_EQ(start.pixel(200, 300), qRgb(26, 26, 26));
    // 54 ticks: 810 would overrun the 1000-point view, so the square turns at 800.
    const QImage turned =
        render({"--pattern", "Motion Blur Test", "--size", "1000x600", "--frame", "54"});
    // After the turn the square spans 800 to 999, from x 800 to the right edge, and from y 200
    // downward in image rows.
    EXPECT_EQ(turned.pixel(799, 300), qRgb(26, 26, 26));
    EXPECT_EQ(turned.pixel(800, 300), qRgb(255, 255, 255));
    EXPECT_EQ(turned.pixel(999, 300), qRgb(255, 255, 255));
    EXPECT_EQ(turned.pixel(900, 199), qRgb(26, 26, 26));
    EXPECT_EQ(turned.pixel(900, 200), qRgb(255, 255, 255));
}

TEST_F(KelvaroCard, MarkersDrawOverThePatternWithTheirDefaults) {
    // A marker option without --markers draws nothing, so the centre keeps the Dark Grey of 0.3 ×
    // 255 = 76.5, that is 77.
    const QImage plain =
        render({"--pattern", "Dark Grey", "--size", "1920x1080", "--marker-thickness", "40"});
    EXPECT_EQ(plain.pixel(960, 540), qRgb(77, 77, 77));
    const QImage marked = render({"--pattern", "Dark Grey", "--size", "1920x1080", "--markers"});
    EXPECT_EQ(marked.pixel(960, 540), qRgb(219, 219, 219)); // white at 0.8 over 0.3 grey
    EXPECT_EQ(marked.pixel(1035, 540), qRgb(219, 219, 219));
    EXPECT_EQ(marked.pixel(1045, 540), qRgb(77, 77, 77));   // arm ends at 1040
    EXPECT_EQ(marked.pixel(960, 547), qRgb(219, 219, 219)); // 12 points thick
    EXPECT_EQ(marked.pixel(1000, 547), qRgb(77, 77, 77));
    const QImage styled =
        render({"--pattern", "Dark Grey", "--size", "1920x1080", "--markers", "--marker-brightness",
                "0", "--marker-thickness", "40", "--marker-scale", "3"});
    // At marker brightness 0, black at 0.8 over 0.3 grey leaves 0.2 × 0.3 × 255 = 15.3, that is
    // 15; with scale 3 the arm reaches past 1190 but not 1210, and thickness 40 covers y 555.
    EXPECT_EQ(styled.pixel(960, 540), qRgb(15, 15, 15));
    EXPECT_EQ(styled.pixel(1190, 555), qRgb(15, 15, 15));
    EXPECT_EQ(styled.pixel(1210, 540), qRgb(77, 77, 77));
}

TEST_F(KelvaroCard, ReplacesAnExistingFileWhole) {
    { std::ofstream(output()) << "old"; }
    render({"--pattern", "Blue", "--size", "8x8"});
    EXPECT_EQ(QImage(QString::fromStdString(output())).pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"card.png"});
}

// why names the case and becomes its test name; args may hold the placeholder OUT or paths
// starting with DIR/, resolved at run time.
struct BadInput {
    const char* why;
    std::vector<std::string> args;
};

class KelvaroCardRefuses : public KelvaroCard, public ::testing::WithParamInterface<BadInput> {};

// Placeholders are swapped for paths inside this test's folder, since the folder exists only after
// SetUp.
TEST_P(KelvaroCardRefuses, WithOneLineAndNoFile) {
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        if (a == "OUT")
            a = output();
        else if (a.rfind("DIR/", 0) == 0)
            a = output(a.substr(4));
    const Result r = run(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // rfind at position 0 is a prefix test: the message must start with the program name.
    EXPECT_EQ(r.err.rfind("kelvaro-card: ", 0), 0u) << r.err;
    // The first newline must be the last character, so the message is exactly one line, ended by a
    // newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // The refusal must come before anything is created: no card and no temporary file.
    EXPECT_TRUE(filesInDir().empty());
}

// A valid PLUGE command with extra appended, so each bad case differs from a good one in a single
// option.
std::vector<std::string> card(std::vector<std::string> extra) {
    std::vector<std::string> args{"--pattern", "PLUGE", "--size", "64x36", "--output", "OUT"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Same valid command with only the size varying; 16384 per side passes (see AcceptsTheLargestSide)
// and 16385 is refused.
std::vector<std::string> sized(const std::string& size) {
    return {"--pattern", "PLUGE", "--size", size, "--output", "OUT"};
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, KelvaroCardRefuses,
    ::testing::Values(
        BadInput{"unknown title", {"--pattern", "Purple", "--size", "64x36", "--output", "OUT"}},
        BadInput{"title in the wrong case",
                 {"--pattern", "pluge", "--size", "64x36", "--output", "OUT"}},
        BadInput{"zero width", sized("0x36")}, BadInput{"zero height", sized("64x0")},
        BadInput{"negative", sized("-64x36")}, BadInput{"unparsable", sized("big")},
        BadInput{"no height", sized("64x")}, BadInput{"fractional", sized("64.5x36")},
        BadInput{"too wide", sized("16385x36")}, BadInput{"too high", sized("64x16385")},
        BadInput{"dim", card({"--brightness", "9.9"})},
        BadInput{"bright", card({"--brightness", "101"})},
        BadInput{"brightness not a number", card({"--brightness", "half"})},
        BadInput{"negative frame", card({"--frame", "-1"})},
        BadInput{"fractional frame", card({"--frame", "1.5"})},
        BadInput{"frame too far", card({"--frame", "1000001"})},
        BadInput{"marker brightness", card({"--marker-brightness", "1.1"})},
        BadInput{"marker thickness", card({"--marker-thickness", "1"})},
        BadInput{"marker scale", card({"--marker-scale", "3.5"})},
        BadInput{"unknown option", card({"--colour", "red"})},
        BadInput{"value missing", {"--pattern", "PLUGE", "--output", "OUT", "--size"}},
        BadInput{"no output", {"--pattern", "PLUGE", "--size", "64x36"}},
        BadInput{"no pattern", {"--size", "64x36", "--output", "OUT"}},
        BadInput{"no size", {"--pattern", "PLUGE", "--output", "OUT"}},
        BadInput{"unknown extension",
                 {"--pattern", "PLUGE", "--size", "64x36", "--output", "DIR/card.tiff"}},
        BadInput{"text extension",
                 {"--pattern", "PLUGE", "--size", "64x36", "--output", "DIR/card.txt"}},
        BadInput{"no extension", {"--pattern", "PLUGE", "--size", "64x36", "--output", "DIR/card"}},
        BadInput{"only a dot", {"--pattern", "PLUGE", "--size", "64x36", "--output", "DIR/card."}},
        BadInput{"output in a missing folder",
                 {"--pattern", "PLUGE", "--size", "64x36", "--output",
                  "/nonexistent-kelvaro/card.png"}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', e.g. "too wide" gives too_wide; the why strings must stay distinct or the
        // names clash.
        std::string name;
        for (char ch : std::string(info.param.why))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(KelvaroCard, RefusesAFolderAsItsOutputAndKeepsAnExistingFileOnBadInput) {
    // The test folder itself is given as the output; it must be refused and left empty.
    const Result folder = run({"--pattern", "PLUGE", "--size", "64x36", "--output", dir.string()});
    EXPECT_NE(folder.exitCode, 0);
    EXPECT_EQ(folder.err.find('\n'), folder.err.size() - 1) << folder.err;
    EXPECT_TRUE(filesInDir().empty());

    { std::ofstream(output()) << "old"; }
    // An invalid title with an existing output must leave the old bytes untouched, so validation
    // comes before the file is opened.
    const Result bad = run({"--pattern", "Purple", "--size", "64x36", "--output", output()});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(readAll(output()), "old");
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"card.png"});
}

// Whatever stands at the output and is not a plain file is somebody else's: run
// as root, replacing a device node such as /dev/null would break the system.
TEST_F(KelvaroCard, RefusesAnOutputThatIsNotARegularFileAndLeavesItAlone) {
    // Each kind pairs a way to create the node with a check on lstat's mode that it is still that
    // kind.
    struct Node {
        const char* kind;
        std::function<bool(const fs::path&)> make;
        std::function<bool(mode_t)> is;
    };
    // Only the device node may fail to appear, because making one needs root; any other failure is
    // reported.
    const Node nodes[] = {
        {"fifo", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; },
         [](mode_t m) { return S_ISFIFO(m); }},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); },
         [](mode_t m) { return S_ISDIR(m); }},
        {"device", // the null device's numbers; only root may make one
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         [](mode_t m) { return S_ISCHR(m); }},
        {"socket",
         [](const fs::path& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is fixed-size and needs room for the terminating zero, so a path that long
             // cannot be bound.
             if (fd < 0 || p.string().size() >= sizeof address.sun_path)
                 return false;
             std::strcpy(address.sun_path, p.c_str());
             const bool bound =
                 bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             // Closing the socket leaves its file in the folder, and that file is what the tool is
             // pointed at.
             close(fd);
             return bound;
         },
         [](mode_t m) { return S_ISSOCK(m); }},
    };
    for (const Node& node : nodes) {
        SCOPED_TRACE(node.kind);
        const fs::path target = output();
        if (!node.make(target)) {
            EXPECT_EQ(std::string(node.kind), "device") << "cannot make a " << node.kind;
            continue;
        }
        const fs::path link = output("link.png");
        // A symlink to the node is tried too, so the check must look at what the link points to,
        // not the link itself.
        fs::create_symlink(target, link);
        for (const fs::path& given : {target, link}) {
            const Result r = run({"--pattern", "Red", "--size", "8x8", "--output", given.string()});
            EXPECT_NE(r.exitCode, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("kelvaro-card: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            struct stat status {};
            // lstat does not follow links, so this checks that the node itself was not replaced by
            // a regular file.
            ASSERT_EQ(lstat(target.c_str(), &status), 0);
            EXPECT_TRUE(node.is(status.st_mode));
            EXPECT_TRUE(fs::is_symlink(link));
            // Sorted, because directory order is unspecified; exactly the node and the link must
            // remain.
            auto names = filesInDir();
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"card.png", "link.png"}));
        }
        fs::remove(link);
        // remove_all because the folder kind is a directory; the next kind reuses the same name.
        fs::remove_all(target);
    }
}

TEST_F(KelvaroCard, DashWritesThePngToStandardOutput) {
    // "-" means standard output; the bytes captured in out must decode as a PNG, and no file named
    // "-" may appear.
    const Result r = run({"--pattern", "Red", "--size", "16x9", "--output", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(r.out.data()),
                                   static_cast<int>(r.out.size()), "PNG"));
    EXPECT_EQ(image.size(), QSize(16, 9));
    EXPECT_EQ(image.pixel(8, 4), qRgb(255, 0, 0));
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(KelvaroCard, TheFormatFollowsTheExtension) {
    // Each row gives a file name, the bytes the file must begin with, and how far a channel may
    // drift from the PNG.
    struct Row {
        const char* name;
        std::string magic;
        int tolerance; // JPEG is lossy
    };
    // Upper-case extensions must work as well, so the extension is matched without regard to case.
    const Row rows[] = {
        {"card.jpg", "\xff\xd8\xff", 3}, {"card.JPEG", "\xff\xd8\xff", 3}, {"card.bmp", "BM", 0},
        {"card.ppm", "P6", 0},           {"CARD.PNG", "\x89PNG", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = output(row.name);
        const Result r =
            run({"--pattern", "Light Grey", "--size", "16x9", "--output", file.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = readAll(file);
        EXPECT_EQ(bytes.substr(0, row.magic.size()), row.magic);
        const QImage image(QString::fromStdString(file.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(16, 9));
        // The reference pixel comes from a PNG of the same card, rendered fresh in each row.
        const QImage png = render({"--pattern", "Light Grey", "--size", "16x9"});
        const QRgb got = image.pixel(8, 4), want = png.pixel(8, 4);
        EXPECT_NEAR(qRed(got), qRed(want), row.tolerance);
        EXPECT_NEAR(qGreen(got), qGreen(want), row.tolerance);
        EXPECT_NEAR(qBlue(got), qBlue(want), row.tolerance);
        // Both files are removed so that each row starts from an empty folder.
        fs::remove(file);
        fs::remove(output());
    }
}

// The PNG encoder is the tool's own; Qt's writer, used for the uncompressed
// formats, is the reference for the pixels.
TEST_F(KelvaroCard, PngHoldsExactlyThePixelsOfTheCard) {
    struct Row {
        std::vector<std::string> card;
    };
    // Odd and lopsided sizes, markers, a brightness and a frame are included so that row lengths
    // and content vary.
    const Row rows[] = {
        {{"--pattern", "SMPTE 100% Bars", "--size", "1920x1080"}},
        {{"--pattern", "ISO Resolution Chart", "--size", "1280x720", "--markers"}},
        {{"--pattern", "Focus Star", "--size", "1001x999", "--brightness", "37"}},
        {{"--pattern", "Color Gradient", "--size", "640x480"}},
        {{"--pattern", "Motion Blur Test", "--size", "3x2000", "--frame", "7"}},
    };
    for (const Row& row : rows) {
        // card[1] is the pattern title, naming the row in any failure message.
        SCOPED_TRACE(row.card[1]);
        const QImage png = render(row.card);
        std::vector<std::string> args = row.card;
        args.insert(args.end(), {"--output", output("card.ppm")});
        ASSERT_EQ(run(args).exitCode, 0);
        const QImage reference(QString::fromStdString(output("card.ppm")));
        ASSERT_FALSE(png.isNull());
        ASSERT_EQ(png.size(), reference.size());
        // Both images go through RGB32 first, since the two readers may hand back different pixel
        // formats; only the pixel values are compared.
        EXPECT_TRUE(png.convertToFormat(QImage::Format_RGB32) ==
                    reference.convertToFormat(QImage::Format_RGB32));
    }
}

// A disk that fills while the card is written: one line, and nothing left
// behind, neither the card nor its temporary file.
TEST_F(KelvaroCard, AWriteErrorMidFileLeavesNoFileAndGivesOneLine) {
    const std::vector<std::string> card{"--pattern", "ISO Resolution Chart", "--size", "1920x1080"};
    std::vector<std::string> toFile = card;
    toFile.insert(toFile.end(), {"--output", output()});
    // The file size limit stands in for the full disk; its signal is ignored, as
    // the disk gives none, so that the write fails with an error instead.
    struct sigaction ignore {
    }, previous{};
    // An ignored signal stays ignored in a program started by exec, so the spawned tool inherits
    // SIG_IGN and its over-limit write fails with an error instead of killing it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    // prlimit caps files at 65536 bytes; the 1920x1080 chart must exceed that for the write to
    // fail partway.
    const Result limited = run(toFile, {}, {"/usr/bin/prlimit", "--fsize=65536"});
    // The test process's own handler is put back at once, so later tests are unaffected.
    sigaction(SIGXFSZ, &previous, nullptr);
    // Exit code 2 marks a failed write, unlike other refusals, which are only required to be
    // non-zero.
    EXPECT_EQ(limited.exitCode, 2);
    EXPECT_EQ(limited.err.rfind("kelvaro-card: cannot write ", 0), 0u) << limited.err;
    EXPECT_EQ(limited.err.find('\n'), limited.err.size() - 1) << limited.err;
    EXPECT_TRUE(filesInDir().empty());

    std::vector<std::string> toStdout = card;
    toStdout.insert(toStdout.end(), {"--output", "-"});
    // /dev/full accepts the open, but every write to it fails with ENOSPC, whose message the error
    // line must carry word for word.
    const Result full = run(toStdout, "/dev/full");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(full.err, "kelvaro-card: cannot write standard output: No space left on device\n");
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(KelvaroCard, AcceptsTheLargestSide) {
    // 16384 is the largest side accepted; the BadInputs cases refuse 16385 in either direction.
    const QImage image = render({"--pattern", "Green", "--size", "16384x1"});
    EXPECT_EQ(image.size(), QSize(16384, 1));
}

#endif

} // namespace
} // namespace kelvaro
