"""The Python module as a NumPy user meets it, the renderer beside it as the
reference for its bytes (TL_RENDER: its path)."""

import mmap
import os
import pathlib
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

import numpy as np

import tachelune

RENDER = os.environ["TL_RENDER"]


def picture(width, height, channels=3):
    """Edges and gradients for the strokes to follow; with alpha, a ramp of it."""
    y, x = np.mgrid[0:height, 0:width]
    disc = (x - width // 3) ** 2 + (y - height // 2) ** 2 < height * height // 9
    out = np.empty((height, width, channels), np.uint8)
    out[..., 0] = np.where(disc, 230, x * 255 // width)
    out[..., 1] = np.where(disc, 60, y * 255 // height)
    out[..., 2] = np.where(disc, 40, 120)
    if channels == 4:
        out[..., 3] = 255 - x * 200 // width
    return out


def render(*args):
    subprocess.run([RENDER, "--quiet", *args], check=True)


class Folder(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="tl-python-")
        self.addCleanup(folder.cleanup)
        self.dir = pathlib.Path(folder.name)


class Painting(Folder):
    def test_paints_the_renderers_bytes_on_any_threads(self):
        tachelune.save(picture(97, 71), self.dir / "rgb.png")
        tachelune.save(picture(97, 71, 4), self.dir / "rgba.png")
        tachelune.save(picture(97, 71), self.dir / "rgb.jpg")
        cases = [
            ("rgb.png", dict(style=0, seed=9), "--style 0 --seed 9"),
            ("rgb.png", dict(style=4, seed=9, posts=[1]), "--style 4 --seed 9 --post 1"),
            ("rgb.png", dict(style=" SPIRELLE", seed=2**64 - 1, posts=["light ++", 3]),
             "--style 31 --seed 18446744073709551615 --post 2 --post 3"),
            ("rgb.png", dict(style=0, seed=3, posts="light ++", long_side=130), "--style 0 --seed 3 --post 2 --long-side 130"),
            ("rgb.png", dict(style=4, seed=3, size=(60, 90)), "--style 4 --seed 3 --size 60x90"),
            ("rgba.png", dict(style=4, seed=5), "--style 4 --seed 5"),
            ("rgb.jpg", dict(style=0, seed=5), "--style 0 --seed 5"),
        ]
        for source, kwargs, args in cases:
            with self.subTest(source=source, args=args):
                render(*shlex.split(args), str(self.dir / source), str(self.dir / "r.png"))
                expected = tachelune.load(self.dir / "r.png")
                pixels = tachelune.load(self.dir / source)
                for threads in (1, 3):
                    painted = tachelune.paint(pixels, threads=threads, **kwargs)
                    self.assertEqual((painted.dtype, painted.shape[2]), (np.uint8, 3))
                    self.assertTrue(painted.flags["C_CONTIGUOUS"] and painted.flags["WRITEABLE"])
                    np.testing.assert_array_equal(painted, expected, err_msg=f"{threads} threads")

    def test_takes_any_c_contiguous_uint8_array(self):
        rgb = picture(40, 30)
        reference = tachelune.paint(rgb, style=4, seed=1)

        class Sub(np.ndarray):
            pass

        frozen = rgb.copy()
        frozen.flags.writeable = False
        opaque = np.concatenate([rgb, np.full((30, 40, 1), 255, np.uint8)], axis=2)
        taller = np.concatenate([np.zeros((5, 40, 3), np.uint8), rgb])
        for name, pixels in [("read-only", frozen), ("a subclass", rgb.view(Sub)),
                             ("opaque RGBA", opaque), ("rows of a larger array", taller[5:])]:
            with self.subTest(name):
                before = pixels.copy()
                np.testing.assert_array_equal(tachelune.paint(pixels, style=4, seed=1), reference)
                np.testing.assert_array_equal(pixels, before)
        # NumPy calls a one-row array C-contiguous whatever its row stride says.
        row = np.lib.stride_tricks.as_strided(rgb[:1].copy(), shape=(1, 40, 3), strides=(0, 3, 1))
        self.assertTrue(row.flags["C_CONTIGUOUS"])
        np.testing.assert_array_equal(tachelune.paint(row, style=4, seed=1),
                                      tachelune.paint(rgb[:1].copy(), style=4, seed=1))
        self.assertEqual(tachelune.paint(np.zeros((1, 1, 3), np.uint8)).shape, (1, 1, 3))

    def test_refuses_what_it_cannot_paint_saying_why(self):
        rgb = picture(8, 6)
        # A picture above the pixel budget, whose pages are never touched.
        huge = mmap.mmap(-1, 12000 * 12000 * 3)
        self.addCleanup(huge.close)
        huge_array = np.frombuffer(huge, np.uint8).reshape(12000, 12000, 3)
        cases = [
            ([[[1, 2, 3]]], TypeError, "numpy array"),
            (b"\x00\x00\x00", TypeError, "numpy array"),
            (rgb.astype(np.float32), TypeError, "dtype uint8"),
            (rgb.astype(np.int8), TypeError, "dtype uint8"),
            (rgb.astype(bool), TypeError, "dtype uint8"),
            (rgb[..., 0], ValueError, "shape (6, 8)"),
            (np.zeros((6, 8, 2), np.uint8), ValueError, "H x W x 3 or H x W x 4"),
            (np.zeros((1, 6, 8, 3), np.uint8), ValueError, "H x W x 3 or H x W x 4"),
            (np.zeros((0, 8, 3), np.uint8), ValueError, "8 x 0 is empty"),
            (np.zeros((6, 0, 4), np.uint8), ValueError, "0 x 6 is empty"),
            (rgb[:, ::2], ValueError, "C-contiguous"),
            (np.asfortranarray(rgb), ValueError, "C-contiguous"),
            (np.broadcast_to(rgb[:1], (6, 8, 3)), ValueError, "C-contiguous"),
            (np.zeros((1, 32768, 3), np.uint8), ValueError, "above the limit of 32767"),
            (huge_array, ValueError, "above the limit of 134217728"),
        ]
        for pixels, error, said in cases:
            with self.subTest(said=said, kind=type(pixels).__name__):
                with self.assertRaisesRegex(error, said.replace("(", r"\(").replace(")", r"\)")):
                    tachelune.paint(pixels)

        arguments = [
            (dict(style=40), ValueError, "style must be 0..39, not 40"),
            (dict(style=-1), ValueError, "style must be 0..39, not -1"),
            (dict(style=2**70), ValueError, "style is out of range"),
            (dict(style="spirele"), ValueError, "no style is called 'spirele'; did you mean 31 ' Spirelle '"),
            (dict(style=1.0), TypeError, "style must be an int or a str, not float"),
            (dict(style=True), TypeError, "style must be an int or a str, not bool"),
            (dict(posts=[22]), ValueError, "post-process entry must be 0..21, not 22"),
            (dict(posts=[2, "nothing like it"]), ValueError, "no post-process entry is called"),
            (dict(posts=[None]), TypeError, "post-process entry must be an int or a str"),
            (dict(seed=-1), ValueError, r"seed must be 0..2\*\*64-1, not -1"),
            (dict(seed=2**64), ValueError, r"seed must be 0..2\*\*64-1"),
            (dict(seed="7"), TypeError, "seed must be an int"),
            (dict(long_side=0), ValueError, "the long side must be 1..32767, not 0"),
            (dict(size=(0, 5)), ValueError, "sides from 1 to 32767, not 0 x 5"),
            (dict(size=(20000, 20000)), ValueError, "above the limit of 268435456"),
            (dict(size=(5, 5, 5)), TypeError, r"size must be \(width, height\)"),
            (dict(size="5x5"), TypeError, r"size must be \(width, height\)"),
            (dict(size=(5, 5), long_side=5), ValueError, "long_side or size, not both"),
            (dict(threads=-1), ValueError, "threads must be 0..1024, not -1"),
            (dict(threads=2.5), TypeError, "threads must be an int"),
            (dict(progress=5), TypeError, "progress must be callable, not int"),
        ]
        for kwargs, error, said in arguments:
            with self.subTest(kwargs):
                with self.assertRaisesRegex(error, said):
                    tachelune.paint(rgb, **kwargs)

    def test_lists_and_version_are_the_renderers(self):
        def listed(option):
            out = subprocess.run([RENDER, option], check=True, capture_output=True, text=True).stdout
            return [(int(line.split(None, 1)[0]), line.split('"')[1]) for line in out.splitlines()]

        self.assertEqual(tachelune.styles(), listed("--list-styles"))
        self.assertEqual(tachelune.posts(), listed("--list-posts"))
        self.assertEqual(len(tachelune.styles()), 40)
        version = subprocess.run([RENDER, "--version"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(version.split()[-1], tachelune.__version__)


class Clips(Folder):
    def test_paints_a_clip_as_the_renderer(self):
        clip = self.dir / "in.mp4"
        made = subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=12",
                               "-frames:v", "3", "-c:v", "libx264", str(clip)])
        if made.returncode != 0:
            self.skipTest("ffmpeg cannot make a clip")
        render("--style", "4", "--seed", "5", str(clip), str(self.dir / "r.mp4"))
        seen = []
        tachelune.paint_video(clip, self.dir / "p.mp4", style=4, seed=5, threads=2,
                              progress=lambda f, text: seen.append((f, text)))
        self.assertEqual((self.dir / "p.mp4").read_bytes(), (self.dir / "r.mp4").read_bytes())
        self.assertEqual(seen[-1][0], 1.0)
        self.assertIn("frame 3 of 3", seen[-1][1])
        with self.assertRaisesRegex(ValueError, "webm"):
            tachelune.paint_video(clip, self.dir / "p.avi")
        self.assertFalse((self.dir / "p.avi").exists())


class Observing(unittest.TestCase):
    def test_progress_is_rate_limited_and_ends_at_one(self):
        calls = []
        start = time.monotonic()
        tachelune.paint(picture(300, 200), style=31, seed=2, threads=2,
                        progress=lambda fraction, text: calls.append((fraction, text)))
        elapsed = time.monotonic() - start
        self.assertGreaterEqual(len(calls), 2)
        self.assertTrue(all(0.0 <= f <= 1.0 and isinstance(t, str) for f, t in calls), calls)
        self.assertEqual(calls[-1][0], 1.0)
        self.assertTrue(calls[-1][1])
        # Calls during the painting are at least 0.1 s apart: at most one a
        # tenth of the time it took, plus the first one and the last.
        self.assertLessEqual(len(calls) - 2, elapsed / 0.1, calls)

    def test_what_progress_raises_stops_the_painting(self):
        class Stop(Exception):
            pass

        calls = []

        def progress(fraction, text):
            calls.append(fraction)
            raise Stop("enough")

        with self.assertRaisesRegex(Stop, "enough"):
            tachelune.paint(picture(300, 200), style=12, progress=progress)
        self.assertEqual(len(calls), 1)

    def test_ctrl_c_stops_a_painting_under_way(self):
        pixels = picture(600, 400)
        # A recorder written in C runs no Python code, so only the module's own
        # look at the signals can stop the painting; had it run to its end, its
        # last text would be among those recorded.
        seen = {}

        def interrupt():
            while not seen:
                time.sleep(0.001)
            os.kill(os.getpid(), signal.SIGINT)

        killer = threading.Thread(target=interrupt)
        killer.start()
        with self.assertRaises(KeyboardInterrupt):
            tachelune.paint(pixels, style=12, seed=4, threads=2, progress=seen.__setitem__)
        killer.join()

        # With Python's own progress, as a progress bar is written.
        after = []

        def progress(fraction, text):
            if not after:
                os.kill(os.getpid(), signal.SIGINT)
            after.append(fraction)

        with self.assertRaises(KeyboardInterrupt):
            tachelune.paint(pixels, style=12, seed=4, threads=2, progress=progress)
        self.assertLessEqual(len(after), 2)

        # And the next painting runs to its end.
        whole = {}
        tachelune.paint(pixels, style=12, seed=4, threads=2, progress=whole.__setitem__)
        self.assertNotIn(whole[1.0], seen.values(), seen)

    def test_paints_in_threads_while_python_runs(self):
        jobs = [dict(style=31, seed=1), dict(style=4, seed=2)]
        pixels = picture(97, 71)
        alone = [tachelune.paint(pixels, **job) for job in jobs]
        ticks = [0]
        seen = [[] for _ in jobs]
        results = [None] * len(jobs)

        def paint(i):
            results[i] = tachelune.paint(pixels, threads=1, progress=lambda f, t: seen[i].append(ticks[0]), **jobs[i])

        # No thread is asked to give the interpreter up meanwhile: this one runs
        # only while the paintings have let it go.
        interval = sys.getswitchinterval()
        sys.setswitchinterval(10)
        try:
            painters = [threading.Thread(target=paint, args=(i,)) for i in range(len(jobs))]
            for p in painters:
                p.start()
            while any(p.is_alive() for p in painters):
                ticks[0] += 1
                time.sleep(0.001)
        finally:
            sys.setswitchinterval(interval)
        for i, job in enumerate(jobs):
            np.testing.assert_array_equal(results[i], alone[i], err_msg=str(job))
        self.assertTrue(any(s[0] != s[-1] for s in seen), seen)


class Files(Folder):
    def test_saves_and_loads_every_format(self):
        rgb, rgba = picture(31, 17), picture(31, 17, 4)
        for name, pixels, exact in [("a.png", rgb, True), ("a.png", rgba, True), ("a.bmp", rgb, True),
                                    ("a.JPG", rgb, False), ("a.jpeg", rgb, False)]:
            with self.subTest(name, channels=pixels.shape[2]):
                tachelune.save(pixels, str(self.dir / name))
                back = tachelune.load(os.fsencode(self.dir / name))
                self.assertEqual(back.shape, pixels.shape)
                if exact:
                    np.testing.assert_array_equal(back, pixels)
                else:
                    self.assertLess(np.abs(back.astype(int) - pixels).mean(), 8)
        big = picture(200, 150)
        tachelune.save(big, self.dir / "low.jpg", quality=10)
        tachelune.save(big, self.dir / "high.jpg", quality=95)
        self.assertLess((self.dir / "low.jpg").stat().st_size, (self.dir / "high.jpg").stat().st_size)

    def test_file_errors(self):
        (self.dir / "text.png").write_text("not a picture")
        cases = [
            (lambda: tachelune.load(self.dir / "missing.png"), OSError, "missing.png"),
            (lambda: tachelune.load(self.dir / "text.png"), OSError, "not a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF"),
            (lambda: tachelune.load(self.dir), OSError, "folder"),
            (lambda: tachelune.load("a\0b"), ValueError, "NUL"),
            (lambda: tachelune.load(3), TypeError, ""),
            (lambda: tachelune.save(picture(4, 4), self.dir / "a.gif"), ValueError, "use .png, .jpg, .jpeg, .bmp, .tif"),
            (lambda: tachelune.save(picture(4, 4), self.dir / "no" / "a.png"), OSError, "cannot write"),
            (lambda: tachelune.save(picture(4, 4), self.dir / "a.jpg", quality=101), ValueError, "1..100, not 101"),
            (lambda: tachelune.save(picture(4, 4)[:, ::2], self.dir / "a.png"), ValueError, "C-contiguous"),
            (lambda: tachelune.replay(self.dir / "none.journal"), OSError, "none.journal"),
        ]
        for call, error, said in cases:
            with self.subTest(said):
                with self.assertRaisesRegex(error, said):
                    call()
        self.assertFalse((self.dir / "a.gif").exists())

    def test_a_damaged_picture_loads_with_a_warning(self):
        tachelune.save(picture(64, 64), self.dir / "whole.jpg")
        data = (self.dir / "whole.jpg").read_bytes()
        (self.dir / "cut.jpg").write_bytes(data[: len(data) * 2 // 3])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            self.assertEqual(tachelune.load(self.dir / "cut.jpg").shape, (64, 64, 3))
        self.assertEqual([w.category for w in caught], [RuntimeWarning])
        self.assertIn("cut.jpg", str(caught[0].message))

    def test_replays_a_journal_as_the_renderer(self):
        source = self.dir / "in.png"
        tachelune.save(picture(64, 48), source)
        data = source.read_bytes()
        stamp = 0xCBF29CE484222325
        for byte in data:
            stamp = ((stamp ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
        journal = self.dir / "session.journal"
        journal.write_text("tachelune-journal 1\nseed 5\ncanvas 104 84\ndpi 96\nfield 14 300\nfield 16 255\n"
                           f"field 20 10\nfield 22 10\nload {len(data)} {stamp:016x} {source}\ndraw 4\npost 1\n")
        for kwargs, args in [({}, []), (dict(long_side=80, threads=2), ["--long-side", "80"])]:
            with self.subTest(args):
                render("--replay", str(journal), *args, str(self.dir / "r.png"))
                np.testing.assert_array_equal(tachelune.replay(journal, **kwargs), tachelune.load(self.dir / "r.png"))
        tachelune.save(picture(64, 48, 4), source)
        with self.assertRaisesRegex(OSError, "has changed since it was loaded"):
            tachelune.replay(str(journal))


if __name__ == "__main__":
    unittest.main(verbosity=2)
