#!/usr/bin/env python3
"""How zorvane-farm cuts a stretch into segments and what it expects of each.
   farm_plan_test.py PATH_TO_ZORVANE_FARM"""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

loader = importlib.machinery.SourceFileLoader("zorvane_farm", sys.argv.pop(1))
farm = importlib.util.module_from_spec(importlib.util.spec_from_loader("zorvane_farm", loader))
loader.exec_module(farm)


class Planning(unittest.TestCase):
    def check_cover(self, segments, first, end):
        # Every frame in exactly one segment, in order, none empty.
        self.assertEqual(segments[0][0], first)
        self.assertEqual(segments[-1][1], end)
        for (a, b), (c, _) in zip(segments, segments[1:]):
            self.assertEqual(b, c)
        self.assertTrue(all(a < b for a, b in segments))

    def test_without_times_the_cuts_are_equal_lengths(self):
        segments = farm.plan_segments(1200, 1320, 30, 4, [])
        self.assertEqual(segments, [[1200, 1230], [1230, 1260], [1260, 1290], [1290, 1320]])

    def test_a_slow_stretch_gets_shorter_segments(self):
        # 0 to 10 s: the second half costs nine times the first; at 10 frames a second.
        costs = [(0.0, 10.0), (5.0, 90.0)]
        segments = farm.plan_segments(0, 100, 10, 4, costs)
        self.check_cover(segments, 0, 100)
        work = [sum(10 if f < 50 else 90 for f in range(a, b)) for a, b in segments]
        self.assertLess(max(work) / min(work), 1.2, segments)
        self.assertGreater(segments[0][1], 50)  # the cheap half fits in the first segment

    def test_more_segments_than_frames_gives_one_frame_each(self):
        self.assertEqual(farm.plan_segments(7, 10, 30, 8, []), [[7, 8], [8, 9], [9, 10]])

    def test_one_costly_frame_leaves_a_frame_for_each_segment_after_it(self):
        segments = farm.plan_segments(0, 6, 1, 3, [(0, 0.0), (5, 1000.0)])
        self.check_cover(segments, 0, 6)
        self.assertEqual(len(segments), 3)


class Expectations(unittest.TestCase):
    plan = {"audio_rate": 44100, "fps": 24, "show_frames": 100}

    def test_samples_follow_the_frame_grid(self):
        # Frame n holds floor(n x rate / fps) on: at 24 frames a second 1837 and 1838 alternate.
        self.assertEqual(farm.expected_samples(self.plan, 0, 2), (3675, 3675))
        self.assertEqual(farm.expected_samples(self.plan, 1, 3), (3675, 3675))
        self.assertEqual(farm.expected_samples(self.plan, 0, 1), (1837, 1837))

    def test_the_last_frame_of_the_show_may_hold_part_of_its_share(self):
        low, high = farm.expected_samples(self.plan, 98, 100)
        self.assertEqual(high, 3675)
        self.assertEqual(low, 1837 + 1)

    def test_until_is_half_a_frame_before_the_end(self):
        for end in (1226, 1320, 3 * 7):
            seconds = float(farm.until_seconds(end, 30))
            self.assertTrue((end - 1) / 30 < seconds < end / 30)


class Plans(unittest.TestCase):
    good = {"version": 1, "fps": 30, "capture_size": "320x180", "supersample": 1, "first_frame": 870,
            "end_frame": 990, "show_frames": 4857, "audio_rate": 44100, "output": "/o.mkv", "crf": 18,
            "retries": 2, "scheduler": "local", "segments": [[870, 900], [900, 990]]}

    def load(self, **changes):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "plan.json"), "w") as f:
                farm.json.dump(dict(self.good, **changes), f)
            return farm.Work(folder).plan

    def test_a_plan_as_written_is_read(self):
        self.assertEqual(self.load()["segments"], [[870, 900], [900, 990]])

    def test_a_damaged_plan_is_refused_not_half_followed(self):
        for changes in ({"segments": [[870, 900], [901, 990]]}, {"segments": [[870, 900], [900, 980]]},
                        {"segments": [[870, 870], [870, 990]]}, {"segments": [[870, "900"], [900, 990]]},
                        {"segments": []}, {"fps": None}, {"end_frame": 5000, "segments": [[870, 5000]]}):
            with self.assertRaisesRegex(farm.FarmError, "not what zorvane-farm wrote"):
                self.load(**changes)


class FrameTimes(unittest.TestCase):
    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
            f.write(text)
        try:
            return farm.read_frame_costs(f.name)
        finally:
            os.unlink(f.name)

    def test_rows_of_a_stats_file_and_a_cut_last_line(self):
        costs = self.read("frame,music_seconds,frame_ms,A_gpu_ms\n0,1.5,20.0,\n1,1.0,10.0,3\n2,2.0,4")
        self.assertEqual(costs, [(1.0, 10.0), (1.5, 20.0)])

    def test_other_files_are_refused_with_the_line(self):
        with self.assertRaisesRegex(farm.FarmError, "not a --stats file"):
            self.read("time,ms\n1,2\n")
        with self.assertRaisesRegex(farm.FarmError, "line 3 is not a row"):
            self.read("frame,music_seconds,frame_ms\n0,1.0,2.0\n1,x,2\n")


if __name__ == "__main__":
    unittest.main()
