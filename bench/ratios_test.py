#!/usr/bin/env python3
"""The pairing and the choice of times of bench/ratios.py, on a small report."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ratios  # noqa: E402


def run(name, ns, run_type="iteration", aggregate=None):
    b = {"name": name, "run_name": name, "real_time": ns, "time_unit": "ns",
         "run_type": run_type}
    if aggregate:
        b["name"] = f"{name}_{aggregate}"
        b["aggregate_name"] = aggregate
    return b


class PairingTest(unittest.TestCase):
    def test_twins_by_name(self):
        cases = {
            "BM_Md5_Ours": "BM_Md5_OpenSSL",
            "BM_Sha1Short_Ours_Portable": "BM_Sha1Short_OpenSSL",
            "BM_Encrypt_Ours/1048576": "BM_Encrypt_OpenSSL/1048576",
            "BM_Key_Ours_ConstructKeyDestroy": "BM_Key_OpenSSL",
            "BM_Md5_OpenSSL": None,
            "BM_Loop_Script": None,
            "BM_Fingerprint32_Bridge": "BM_Fingerprint32_Native",
            "BM_Fingerprint32_Native": None,
        }
        for ours, theirs in cases.items():
            self.assertEqual(ratios.twin(ours), theirs, ours)

    def test_median_wins_over_runs_and_targets_are_judged(self):
        report = {"benchmarks": [
            run("BM_Encrypt_Ours/32", 500), run("BM_Encrypt_Ours/32", 100, "aggregate", "mean"),
            run("BM_Encrypt_Ours/32", 120, "aggregate", "median"),
            run("BM_Encrypt_OpenSSL/32", 100),
            run("BM_Md5_Ours", 200), run("BM_Md5_OpenSSL", 100),
            run("BM_Orphan_Ours", 1), run("BM_Loop_Script", 1),
        ]}
        paired, unpaired = ratios.rows(ratios.times([report]))
        by_name = {p[0]: p for p in paired}
        self.assertAlmostEqual(by_name["BM_Encrypt_Ours/32"][2], 1.2)
        self.assertFalse(by_name["BM_Encrypt_Ours/32"][4])  # time 1.2 > 1.05
        self.assertFalse(by_name["BM_Md5_Ours"][4])         # speed 0.5 < 0.95
        self.assertEqual(unpaired, ["BM_Orphan_Ours"])

    def test_program_rows_and_their_core_count(self):
        report = {"context": {"cores": "2"}, "benchmarks": [
            run("BM_Program_Rekey/jobs:1/iterations:1/real_time", 400),
            run("BM_Program_Rekey/jobs:4/iterations:1/real_time", 200),
            run("BM_Loop_Rekey/iterations:1/real_time", 350),
        ]}
        t = ratios.times([report])
        rows = {r[0]: r for r in ratios.program_rows(t, 2)}
        self.assertAlmostEqual(rows["zolvane rekey -j1 / loop"][1], 400 / 350)
        self.assertTrue(rows["zolvane rekey -j1 / loop"][3])       # 1.14 <= 1.30
        self.assertIsNone(rows["zolvane rekey -j4 speed-up"][3])   # 2 cores: not judged
        self.assertFalse(ratios.program_rows(t, 4)[-1][3])         # 2.0 < 2.5 on 4 cores
        self.assertEqual(ratios.rows(t)[1], [])

    def test_memory_rows_and_program_rows_per_report(self):
        peak = run("BM_Program_WholePeak/mib:128/iterations:1/real_time", 900, "aggregate",
                   "median")
        peak["peak_per_byte"] = 3.5
        all_cores = {"context": {"cores": "8"}, "benchmarks": [
            peak,
            run("BM_Program_Encrypt/jobs:4/iterations:1/real_time", 100),
            run("BM_Program_Encrypt/jobs:8/iterations:1/real_time", 90),
        ]}
        two_cores = {"context": {"cores": "2"}, "benchmarks": [
            run("BM_Program_Encrypt/jobs:4/iterations:1/real_time", 100),
            run("BM_Program_Encrypt/jobs:8/iterations:1/real_time", 130),
        ]}
        (row, value, _text, met), = ratios.memory_rows([all_cores])
        self.assertEqual(row, "zolvane encrypt --whole peak / text, 128 MiB")
        self.assertEqual((value, met), (3.5, False))
        # The same names in two reports are two rows, not one overwriting the other.
        eight = [ratios.program_rows(ratios.times([r]), 2)[0] for r in (all_cores, two_cores)]
        self.assertEqual([r[0] for r in eight], ["zolvane encrypt -j8 / -j4"] * 2)
        self.assertEqual([r[3] for r in eight], [True, False])
        self.assertEqual(ratios.rows(ratios.times([all_cores, two_cores]))[1], [])


    def test_ecb_rows_against_the_calibrated_bound(self):
        calibration = run("BM_CoreCalibration", 1, "aggregate", "median")
        calibration.update(ns_per_cycle=0.25, alu_per_cycle=4.0)
        ecb = run("BM_EcbEncipher_Ours", 80000)
        ecb["bytes_per_second"] = 65536 / 80000e-9
        report = {"benchmarks": [calibration, ecb]}
        (row, per_byte, bound, ratio, _text, met), = ratios.ecb_rows(
            [report], ratios.times([report]))
        # 20 operations per byte on 4 ALUs at 0.25 ns a cycle: 1.25 ns/B.
        self.assertAlmostEqual(bound, 1.25)
        self.assertAlmostEqual(per_byte, 80000 / 65536)
        self.assertAlmostEqual(ratio, 80000 / 65536 / 1.25)
        self.assertTrue(met)
        self.assertEqual(ratios.spreads([report])["BM_EcbEncipher_Ours"], (80e-6, 80e-6))


if __name__ == "__main__":
    unittest.main()
