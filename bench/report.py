#!/usr/bin/env python3
"""Runs the built benchmarks and prints the results beside their references.

Called by bench/run.sh after the builds; writes OUT/results.md. Every figure
is measured in this run, its reference on the same machine in the same run.
"""
import argparse
import json
import os
import pathlib
import platform
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEV_KEY = ROOT / "tests/keys/development.key"
DEV_STRONG_KEY = ROOT / "tests/keys/development-strong.key"
WINE_RUN = ROOT / "scripts/wine-run.sh"
OPENSSL_WITHOUT_SHA = ":~0x20000000"  # cpuid(7).EBX bit 29, the SHA extensions
MIB = 1 << 20


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def built(path):
    """The program at its place in the build tree that run.sh made; a build
    holds other programs of the same name (the strong DLL's, test installs),
    so none is ever looked for."""
    if not path.is_file():
        sys.exit(f"bench: {path} is not built")
    return path


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def mm(low, mid, digits=1):
    """A figure as min / median."""
    return f"{low:.{digits}f} / {mid:.{digits}f}"


def sign_bench(binary, env_extra=None, bench_filter="."):
    """5 repetitions of each benchmark: the best (least disturbed by other
    work on the machine) as us and mib_s, the median beside it."""
    env = dict(os.environ)
    env.update(env_extra or {})
    result = subprocess.run(
        [str(binary), "--benchmark_format=json", f"--benchmark_filter={bench_filter}",
         "--benchmark_repetitions=5"],
        env=env, check=True, capture_output=True, text=True)
    runs = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        if b.get("error_occurred"):
            runs.setdefault(name, None)
            continue
        us = b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        runs.setdefault(name, []).append((us, b.get("bytes_per_second", 0) / MIB))
    figures = {}
    for name, values in runs.items():
        if values is None:
            figures[name] = None
            continue
        figures[name] = {"us": min(v[0] for v in values), "us_med": median([v[0] for v in values]),
                         "mib_s": max(v[1] for v in values),
                         "mib_s_med": median([v[1] for v in values])}
    return figures


FRESH_PROCESSES = 10


def fresh_processes(program, runs=FRESH_PROCESSES):
    """Runs a Windows benchmark program in runs fresh processes; each line
    "<name...> <value>" becomes name -> the list of values, one a process
    (None where the program said unavailable)."""
    figures = {}
    for _ in range(runs):
        code, text = wine(program)
        if code != 0:
            sys.exit(f"bench: {program.name} failed: {text.strip()}")
        for line in text.splitlines():
            parts = line.split()
            if len(parts) < 2:
                continue
            key = " ".join(parts[:-1])
            figures.setdefault(key, []).append(None if parts[-1] == "unavailable" else float(parts[-1]))
    return figures


def spread(values):
    """min / median / max and max over min, of the values that exist."""
    values = [v for v in values if v]
    return min(values), median(values), max(values), max(values) / min(values)


def wine(program, *args):
    """The program's exit code and output. The output goes through a file:
    the prefix's server and its services outlive the program and hold its
    standard streams, so a pipe would end only when they do."""
    with tempfile.TemporaryFile(mode="w+") as output:
        result = subprocess.run([str(WINE_RUN), str(program), *args], check=False,
                                stdout=output, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        output.seek(0)
        return result.returncode, output.read()


def winpath(path):
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def make_folder(data, name, count, size, sign_tool, strong=False):
    """A flat folder of count random bases of size bytes, signed and indexed
    with the development key (and the development strong key when strong) by
    the publisher's tool; made once. A strong folder's index names release 1,
    which a library with strong keys requires; its marker says so, so that a
    folder made before without one is made again."""
    folder = data / name
    marker = data / f"{name}.made"
    release = ["--serial", "1"] if strong else []
    spec = f"{count} {size}{' strong, serial 1' if strong else ''}\n"
    if marker.exists() and marker.read_text() == spec:
        return folder
    log(f"generating {name}: {count} bases of {size} bytes")
    if folder.exists():
        subprocess.run(["rm", "-rf", str(folder)], check=True)
    folder.mkdir(parents=True)
    for i in range(count):
        (folder / f"base{i:05d}.dat").write_bytes(os.urandom(size))
    keys = ["--key", str(DEV_KEY)] + (["--strong-key", str(DEV_STRONG_KEY)] if strong else [])
    subprocess.run([str(sign_tool), "index", *keys, *release, "--sign-bases", "--quiet", str(folder)],
                   check=True, stderr=subprocess.DEVNULL)
    marker.write_text(spec)
    return folder


def folder_files(folder):
    return sorted(str(p) for p in folder.iterdir() if p.is_file())


def warm(files):
    for f in files:
        with open(f, "rb") as handle:
            while handle.read(1 << 20):
                pass


def time_openssl_dgst(files, repeats=3, digest="-sha1"):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        for i in range(0, len(files), 2000):
            subprocess.run(["openssl", "dgst", digest, *files[i:i + 2000]], check=True,
                           stdout=subprocess.DEVNULL)
        took = time.perf_counter() - start
        best = took if best is None or took < best else best
    return best


def check_folder(host, folder, repeats=3, workers=None, platform=False):
    """The host's figures; a failed check is reported, not fatal, since a
    folder can exceed what Wine can hold open (see the notes). workers: as
    Quarmel_SetWorkers takes it, automatic when None. platform: each check
    beside the platform's own open, size and read of the folder's files in
    the same process (platform_seconds, ratio_min, ratio_median)."""
    extra = [] if workers is None and not platform else [str(0 if workers is None else workers)]
    if platform:
        extra.append("platform")
    code, out = wine(host, winpath(folder), str(repeats), *extra)
    fields = out.split()
    values = dict(zip(fields[0::2], fields[1::2]))
    if "result" not in values:
        sys.exit(f"bench: the host failed on {folder}: {out.strip()}")
    return {k: float(v) for k, v in values.items()}


def read_costs(program, folder):
    code, out = wine(program, winpath(folder))
    if code != 0:
        sys.exit(f"bench: file_read_costs failed on {folder}: {out.strip()}")
    costs = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            costs[parts[0]] = (float(parts[1]), float(parts[2]))
    return costs


def make_index_folder(data, name, size, line_of, sign_tool):
    """A folder holding only an index of about size bytes: [Bases] and the
    lines line_of(n) gives, signed with the development key; made once."""
    folder = data / name
    marker = data / f"{name}.made"
    spec = f"{size} {line_of(0)!r}\n"
    if marker.exists() and marker.read_text() == spec:
        return folder
    log(f"generating {name}: an index of {size / MIB:.0f} MiB")
    folder.mkdir(parents=True, exist_ok=True)
    index = folder / "zeq.dnx"
    with open(index, "wb") as out:
        out.write(b"[Bases]\r\n")
        written, n = 0, 0
        lines = []
        while written < size:
            line = line_of(n).encode() + b"\r\n"
            lines.append(line)
            written += len(line)
            n += 1
            if len(lines) == 100000:
                out.write(b"".join(lines))
                lines = []
        out.write(b"".join(lines))
    subprocess.run([str(sign_tool), "sign", "-k", str(DEV_KEY), "-q", str(index)], check=True,
                   stderr=subprocess.DEVNULL)
    marker.write_text(spec)
    return folder


def index_memory_rows(host, data, sign_tool):
    """The check's memory for large indexes: below the size limit with the
    lines that cost the reader most, and the 100 MiB index of short lines that
    once took a host to 2 GB."""
    cases = (
        ("index-30MiB-short-lines", 30 * MIB, lambda n: "k=v",
         "30 MiB of k=v lines: no entry"),
        ("index-30MiB-entries", 30 * MIB, lambda n: f"{n}=a,,1,",
         "30 MiB of entries (about 2.1 million), all parsed before the first fails to lock"),
        ("index-100MiB-short-lines", 100 * MIB, lambda n: "k=v",
         "100 MiB of k=v lines: above the limit"),
    )
    rows = ["## The index's size limit and the check's memory (i686 DLL under Wine)\n",
            "| index | size (MiB) | result | check (s) | peak working set − before (MiB) | peak / index size |",
            "|---|---:|---:|---:|---:|---:|"]
    for name, size, line_of, what in cases:
        folder = make_index_folder(data, name, size, line_of, sign_tool)
        actual = os.path.getsize(folder / "zeq.dnx")
        log(f"checking {name}")
        checked = check_folder(host, folder, repeats=1)
        grown = checked["peak_working_set"] - checked["working_set_before"]
        rows.append(f"| {what} | {actual / MIB:.1f} | {checked['result']:.0f} | "
                    f"{checked['seconds']:.3f} | {grown / MIB:.1f} | {grown / actual:.2f} |")
    rows.append("\nThe library refuses an index above 32 MiB (-3, trace \"xmlname too large\") "
                "before it reads a byte of it. Below the limit the check holds the index's text, "
                "four bytes per key line of [Bases] and the parsed entry list (32 bytes an "
                "entry in the 32-bit build) at once. One check in a fresh host process.\n")
    return rows


def stage_rows(program, folders):
    """The check's stages for one base, from base_check_costs."""
    rows = ["## One base in the bases check, stage by stage (µs per base, i686 build under Wine)\n",
            "| folder | bases | lookup | open | size | read | verify | close | sum |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for folder in folders:
        code, out = wine(program, winpath(folder))
        if code != 0:
            sys.exit(f"bench: base_check_costs failed on {folder}: {out.strip()}")
        stages, bases = {}, 0
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3:
                stages[parts[0]] = float(parts[2])
            elif len(parts) == 2 and parts[0] == "bases":
                bases = int(parts[1])
        order = ("lookup", "open", "size", "read", "verify", "close")
        rows.append(f"| {folder.name} | {bases} | " + " | ".join(f"{stages[k]:.1f}" for k in order) +
                    f" | {sum(stages[k] for k in order):.1f} |")
    rows.append("\nFastest of 3 passes over every entry, files in the page cache. lookup: the "
                "entry list read from the verified index text, per entry; open: LockBaseFile (the "
                "lock's open and its size); size: GetFileSize once more; read: the whole base "
                "through the check's one read block; verify: the signature check with its own "
                "read, less read; close: UnlockBaseFile. Targets: a 4 KiB base ≤ 200 µs in the "
                "whole check, 10,000 bases ≤ 2.5 s (the table above).\n")
    return rows


def ratio(value, reference):
    return f"{value / reference:.2f}×" if value and reference else "n/a"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    out = pathlib.Path(options.out).resolve()
    native, win32, data = out / "native", out / "win32", out / "data"
    data.mkdir(parents=True, exist_ok=True)
    bench = built(native / "bench" / "sign_bench")
    sign_tool = built(native / "tools" / "quarmel-sign")
    throughput = built(win32 / "bench" / "sha0_throughput.exe")
    host = built(win32 / "bin" / "bases_check_host.exe")
    strong_host = built(out / "win32-strong" / "bin" / "bases_check_host.exe")
    costs_program = built(win32 / "bench" / "file_read_costs.exe")
    stages_program = built(win32 / "bin" / "base_check_costs.exe")

    log("native benchmarks (Google Benchmark, best of 5)")
    nat = sign_bench(bench)
    nat_plain = sign_bench(bench, {"OPENSSL_ia32cap": OPENSSL_WITHOUT_SHA}, "OpenSslSha1")
    ossl_fast = nat["BM_OpenSslSha1"]["mib_s"]
    ossl_plain = nat_plain["BM_OpenSslSha1"]["mib_s"]
    ossl_best = max(ossl_fast, ossl_plain)

    log(f"SHA-0 in the i686 Windows build, under Wine, in {FRESH_PROCESSES} fresh processes")
    sha0_runs = fresh_processes(throughput)
    win = {name: sha0_runs.get(f"sha0 {name}") or [None] for name in ("portable", "sha_extensions")}
    win_best = max(v for values in win.values() for v in values if v)

    summary = []  # (what, measured, target, unit)
    rows = []
    rows.append("## SHA-0 throughput on 64 MiB (MiB/s)\n")
    rows.append("| build | path | SHA-0 | OpenSSL SHA-1, fastest | ratio | OpenSSL SHA-1 without SHA extensions | ratio |")
    rows.append("|---|---|---:|---:|---:|---:|---:|")
    for name, label in (("chosen", "chosen at run time"), ("portable", "portable"),
                        ("sha_extensions", "SHA extensions")):
        f = nat.get(f"BM_Sha0/{name}")
        v = f["mib_s"] if f else None
        rows.append(f"| native x86-64 | {label} | {v:.0f} (median {f['mib_s_med']:.0f}) | {ossl_best:.0f} | "
                    f"{ratio(v, ossl_best)} | {ossl_plain:.0f} | {ratio(v, ossl_plain)} |" if v else
                    f"| native x86-64 | {label} | unavailable | {ossl_best:.0f} | | {ossl_plain:.0f} | |")
    for name, label in (("portable", "portable"), ("sha_extensions", "SHA extensions")):
        if not any(win[name]):
            rows.append(f"| i686 DLL build, Wine | {label} | unavailable | {ossl_best:.0f} | | {ossl_plain:.0f} | |")
            continue
        low, mid, high, _ = spread(win[name])
        rows.append(f"| i686 DLL build, Wine | {label} | {low:.0f} / {mid:.0f} / {high:.0f} | {ossl_best:.0f} | "
                    f"{ratio(mid, ossl_best)} | {ossl_plain:.0f} | {ratio(mid, ossl_plain)} |")
    rows.append(f"\nNative figures are the best of 5 Google Benchmark repetitions (median beside it); "
                f"the i686 ones min / median / max over {FRESH_PROCESSES} fresh processes, each the best of "
                f"7 runs, the ratios of the median. OpenSSL figures: EVP SHA-1 over the same 64 MiB in the "
                f"native benchmark; without SHA extensions means OPENSSL_ia32cap={OPENSSL_WITHOUT_SHA}. "
                f"Target: SHA-0 in the i686 DLL build ≥ 0.9× OpenSSL's fastest: "
                f"{ratio(win_best, ossl_best)}.\n")
    rows += fresh_process_rows(sha0_runs, "sha0 sha_extensions" if any(win["sha_extensions"]) else "sha0 portable",
                               "SHA-0, chosen body (MiB/s)")
    summary.append(("SHA-0 in i686, fresh processes: max / min", spread(win["sha_extensions"] if any(win["sha_extensions"]) else win["portable"])[3], "≤ 1.10", "x"))

    verify = nat["BM_SignVerifyOne"]
    commit = nat["BM_SignCommitment"]
    if not nat.get("BM_OpenSslModExp2"):
        sys.exit("bench: BM_OpenSslModExp2 did not run (see sign_bench's error)")
    ossl_exp = nat["BM_OpenSslModExp2"]["us"]
    log(f"the 512-bit exponentiation in the i686 build, in {FRESH_PROCESSES} fresh processes")
    commit_runs = fresh_processes(built(win32 / "bench" / "commitment_throughput.exe"))
    win_bodies = {k.split()[1]: v for k, v in commit_runs.items() if any(v)}
    rows.append("## One signature check (µs)\n")
    rows.append("| build | measure | ours (min / median) | OpenSSL BN_mod_exp2_mont, native | ratio (ours / OpenSSL) |")
    rows.append("|---|---|---:|---:|---:|")
    rows.append(f"| native x86-64 | SignVerifyOne (g^s·y^e mod p and the transcript hash) | {mm(verify['us'], verify['us_med'])} | {ossl_exp:.1f} | {verify['us'] / ossl_exp:.2f} |")
    rows.append(f"| native x86-64 | SignCommitment (g^s·y^e mod p alone) | {mm(commit['us'], commit['us_med'])} | {ossl_exp:.1f} | {commit['us'] / ossl_exp:.2f} |")
    for name, f in nat.items():
        if name.startswith("BM_SignCommitmentBody/") and f:
            rows.append(f"| native x86-64 | SignCommitment, body {name.split('/')[1]} | {mm(f['us'], f['us_med'])} | "
                        f"{ossl_exp:.1f} | {f['us'] / ossl_exp:.2f} |")
    chosen_i686 = None
    for body, values in win_bodies.items():
        low, mid, high, _ = spread(values)
        chosen_i686 = mid
        rows.append(f"| i686 DLL build, Wine | SignCommitment, body {body} | {mm(low, mid, 2)} (max {high:.2f}) | "
                    f"{ossl_exp:.1f} | {mid / ossl_exp:.2f} |")
    rows.append("\nThe OpenSSL figure is one BN_mod_exp2_mont with its Montgomery context made "
                "beforehand, on the same p, g, y, s (144 bits) and e (72 bits) as the native "
                "SignCommitment; the benchmark checks that both give the same commitment (the native "
                "body rows force one body of the product, the first row takes the chosen one). The i686 "
                "figures (commitment_throughput.exe) take full-length exponents and key numbers of "
                f"the same size, per body of the product offered there, over {FRESH_PROCESSES} "
                "fresh processes. The last i686 row is the body chosen there. Target: the i686 build ≤ 1.3× "
                "OpenSSL's native time.\n")
    if chosen_i686:
        summary.append(("512-bit check in i686 / OpenSSL BN_mod_exp2_mont native", chosen_i686 / ossl_exp, "≤ 1.30", "x"))

    rows += strong_rows(built(native / "bench" / "strong_bench"),
                        built(win32 / "bench" / "strong_throughput.exe"), summary)

    big = make_folder(data, "bases-200x2.5MiB", 200, (512 * MIB) // 200, sign_tool)
    small1k = make_folder(data, "bases-1000x4KiB", 1000, 4096, sign_tool)
    small9k = make_folder(data, "bases-9000x4KiB", 9000, 4096, sign_tool)
    small10k = make_folder(data, "bases-10000x4KiB", 10000, 4096, sign_tool)

    rows.append("## The whole bases check through Quarmel_LockAndCheckContext (i686 DLL under Wine)\n")
    rows.append("| folder | files | MiB | result | check (s) | openssl dgst -sha1 (s) | ratio (openssl time / check) | per base (ms) | peak working set − before (MiB) | largest base (MiB) |")
    rows.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    results = {}
    for folder in (big, small1k, small9k, small10k):
        files = folder_files(folder)
        total = sum(os.path.getsize(f) for f in files)
        largest = max(os.path.getsize(f) for f in files if not f.endswith("zeq.dnx"))
        log(f"checking {folder.name} ({len(files)} files)")
        warm(files)
        checked = check_folder(host, folder)
        dgst = time_openssl_dgst(files)
        bases = len(files) - 1
        grown = (checked["peak_working_set"] - checked["working_set_before"]) / MIB
        results[folder.name] = checked
        rows.append(f"| {folder.name} | {len(files)} | {total / MIB:.1f} | {checked['result']:.0f} | "
                    f"{checked['seconds']:.3f} | {dgst:.3f} | {dgst / checked['seconds']:.2f} | "
                    f"{1000 * checked['seconds'] / bases:.3f} | {grown:.1f} | {largest / MIB:.3f} |")
    r1, r9 = results[small1k.name]["seconds"], results[small9k.name]["seconds"]
    r10 = results[small10k.name]
    rows.append(f"\nBest of 3 checks in one host process, each with a fresh context, files in the "
                f"page cache; openssl dgst is best of 3 over the same files (index included), "
                f"process starts included. 9,000 / 1,000 bases: time × {r9 / r1:.1f} "
                f"(linear is × 9). Peak memory is GetProcessMemoryInfo's PeakWorkingSetSize of "
                f"the host process less its working set before the first check; "
                f"PeakPagefileUsage: " + ", ".join(
                    f"{n} {v['peak_pagefile'] / MIB:.1f} MiB" for n, v in results.items()) + ".")
    rows.append(f"\nThe 10,000-base folder: result {r10['result']:.0f}. A held base keeps only "
                f"its file open, one descriptor of Wine's server (descriptor limit here: ulimit -n "
                f"{resource_limit()}).")
    rows.append("")

    rows += stage_rows(stages_program, (small10k, big))
    rows += index_memory_rows(host, data, sign_tool)

    rows.append("## Address space of mapped views during the check (MEM_MAPPED regions, VirtualQuery)\n")
    rows.append("| folder | result | before the check (MiB) | peak during the check − before (MiB) | held after the check − before (MiB) | the same in 64 KiB slots (MiB) | after Quarmel_Done − before (MiB) |")
    rows.append("|---|---:|---:|---:|---:|---:|---:|")
    for name, v in results.items():
        base = v["mapped_before"]
        rows.append(f"| {name} | {v['result']:.0f} | {base / MIB:.2f} | "
                    f"{(v['mapped_peak'] - base) / MIB:.2f} | {(v['mapped_held'] - base) / MIB:.2f} | "
                    f"{(v['slots_held'] - v['slots_before']) / MIB:.2f} | "
                    f"{(v['mapped_after_done'] - base) / MIB:.2f} |")
    rows.append("\nOne more check by the same host after those timed above, so that walking "
                "the address space does not count in their working set: the peak is the most a "
                "second thread of the host saw while the check ran, polling VirtualQuery over the "
                "whole address space. A view starts on a 64 KiB boundary, so the slots column "
                "counts each one rounded up to that: the address space others can no longer use.")
    rows.append("")

    strong_big = make_folder(data, "bases-200x2.5MiB-strong", 200, (512 * MIB) // 200, sign_tool,
                             strong=True)
    files = folder_files(strong_big)
    log(f"checking {strong_big.name} with the strong build and the legacy build")
    warm(files)
    strong_checked = check_folder(strong_host, strong_big)
    legacy_checked = check_folder(host, strong_big)
    dgst256 = time_openssl_dgst(files, digest="-sha256")
    dgst1 = time_openssl_dgst(files)
    rows.append("## The 512 MiB bases check with a strong key (i686 DLL under Wine)\n")
    rows.append("| build | result | check (s) | openssl dgst -sha256 (s) | ratio (openssl time / check) | openssl dgst -sha1 (s) | ratio |")
    rows.append("|---|---:|---:|---:|---:|---:|---:|")
    for label, checked in (("development strong key built in", strong_checked),
                           ("legacy (no strong key)", legacy_checked)):
        rows.append(f"| {label} | {checked['result']:.0f} | {checked['seconds']:.3f} | {dgst256:.3f} | "
                    f"{dgst256 / checked['seconds']:.2f} | {dgst1:.3f} | {dgst1 / checked['seconds']:.2f} |")
    rows.append(f"\nThe same 200 bases of 2.56 MiB, each and the index signed with the development key "
                f"and the development strong key; the strong build hashes every base with SHA-0 and "
                f"SHA-256 in one pass and checks both signatures. Best of 3 as above. "
                f"Target: ≥ 0.6× openssl dgst -sha256.\n")

    scaling = {}
    rows += worker_rows(host, strong_host, big, strong_big, small1k, dgst1, dgst256, scaling)
    rows += base_count_rows(host, data, sign_tool, scaling)

    rows.append("## One big base (i686 DLL under Wine)\n")
    rows.append("| base | check (s), min / median | openssl dgst -sha1 (s) | ratio (openssl time / check) |")
    rows.append("|---|---:|---:|---:|")
    for label, size in (("256 MiB", 256 * MIB), ("1 GiB", 1024 * MIB)):
        single = make_folder(data, f"bases-1x{label.replace(' ', '')}", 1, size, sign_tool)
        single_files = folder_files(single)
        log(f"checking one {label} base")
        warm(single_files)
        one = check_folder(host, single, repeats=5)
        one_dgst = time_openssl_dgst(single_files, repeats=5)
        rows.append(f"| {label} | {mm(one['seconds'], one['median_seconds'], 3)} | {one_dgst:.3f} | "
                    f"{one_dgst / one['seconds']:.2f} |")
        summary.append((f"one {label} base: openssl dgst -sha1 time / check", one_dgst / one["seconds"], "≥ 0.95", "x"))
    rows.append("\nOne signed base and its index, 5 checks in one host process (automatic workers), "
                "openssl dgst best of 5 over the same two files. A base of 8 MiB or more is hashed "
                "while a second thread reads its next chunk. Target: ≥ 0.95×.\n")

    rows += publisher_rows(data, sign_tool, summary)

    rows.append("## Where the time of a base goes (i686 build under Wine, file by file)\n")
    rows.append("| folder | open + fresh image + read + free | read into one reused buffer | SHA-0 alone | SignReadFileSignature (all of it) | the same through SignCheckStream, 64 KiB buffer | CreateFile + GetFileSize + ReadFile, handles held |")
    rows.append("|---|---:|---:|---:|---:|---:|---:|")
    costs = {}
    for folder in (big, small1k, small10k):
        c = costs[folder.name] = read_costs(costs_program, folder)
        rows.append(f"| {folder.name} | " + " | ".join(
            f"{c[k][0]:.3f} s ({c[k][1]:.0f} MiB/s)" for k in
            ("fresh_image", "reused_image", "hash_only", "driver", "stream_64k", "platform_held")) + " |")
    rows.append("")

    strong_small = make_folder(data, "bases-10000x4KiB-strong", 10000, 4096, sign_tool, strong=True)
    log("checking 10,000 × 4 KiB beside the platform's own reads, both builds")
    rows.append("## 10,000 × 4 KiB beside the platform's own open, size and read (i686 under Wine)\n")
    rows.append("| build | check (s), min / median | CreateFile + GetFileSize + ReadFile, handles held (s), min / median | ratio (check / platform), min / median of the pairs |")
    rows.append("|---|---:|---:|---:|")
    for label, program, folder, target in (("legacy", host, small10k, "≤ 1.05"),
                                           ("development strong key built in", strong_host, strong_small, "≤ 1.15")):
        warm(folder_files(folder))
        c = check_folder(program, folder, repeats=7, platform=True)
        rows.append(f"| {label} | {mm(c['seconds'], c['median_seconds'], 3)} | "
                    f"{mm(c['platform_seconds'], c['platform_median_seconds'], 3)} | "
                    f"{mm(c['ratio_min'], c['ratio_median'], 2)} |")
        summary.append((f"10,000 × 4 KiB, {label.split()[0]} check / platform open+size+read (median of pairs)",
                        c["ratio_median"], target, "x"))
    rows.append("\nEach of 7 checks in one host process (automatic workers, fresh context) right after "
                "the platform's CreateFile + GetFileSize + ReadFile of the same folder's files with "
                "the handles held (closed untimed); the ratio is taken pair by pair, so that what "
                "other work on the machine does to Wine's server counts on both sides. Targets: "
                "legacy ≤ 1.05×, strong ≤ 1.15×.\n")

    header = (f"# Benchmark results\n\n{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
              f"{platform.processor() or platform.machine()}, {os.cpu_count()} cores; "
              f"cpu: {cpu_name()}.\n")
    draw_charts(out, scaling)
    charts = "![The check by worker count](scaling-workers.png)\n\n![The check by number of bases](scaling-bases.png)\n"
    report = header + "\n" + "\n".join(summary_rows(summary) + rows) + "\n" + charts
    (out / "results.md").write_text(report)
    print(report)
    log(f"written to {out / 'results.md'}")


WORKER_COUNTS = (1, 2, 3, 4, 5, 6, 7, 8, 0)


def worker_rows(host, strong_host, big, strong_big, small, dgst1, dgst256, scaling):
    """The check with each worker count that Quarmel_SetWorkers can be given;
    scaling["workers"] gets the figures for the chart."""
    log("the bases check with 1 to 8 and the automatic count of workers")
    small_files = folder_files(small)
    warm(small_files)
    small_dgst = time_openssl_dgst(small_files)
    rows = ["## The bases check by worker count (i686 DLL under Wine)\n",
            f"Processors: {os.cpu_count()}; the automatic count takes them, at most 8. Each "
            f"figure min / median of 3 checks.\n",
            "| workers | 512 MiB (s) | ratio to openssl dgst -sha1 | 512 MiB, strong key (s) | ratio to openssl dgst -sha256 | 1000 × 4 KiB (s) | ratio to one worker | ratio to openssl dgst -sha1 |",
            "|---|---:|---:|---:|---:|---:|---:|---:|"]
    one_small = None
    series = scaling.setdefault("workers", [])
    for workers in WORKER_COUNTS:
        warm(folder_files(big))
        plain = check_folder(host, big, workers=workers)
        warm(folder_files(strong_big))
        strong = check_folder(strong_host, strong_big, workers=workers)
        little = check_folder(host, small, workers=workers)
        if one_small is None:
            one_small = little["seconds"]
        label = "automatic" if workers == 0 else str(workers)
        if workers:
            series.append((workers, plain["seconds"], strong["seconds"], little["seconds"]))
        rows.append(f"| {label} | {mm(plain['seconds'], plain['median_seconds'], 3)} | {dgst1 / plain['seconds']:.2f}× | "
                    f"{mm(strong['seconds'], strong['median_seconds'], 3)} | {dgst256 / strong['seconds']:.2f}× | "
                    f"{mm(little['seconds'], little['median_seconds'], 4)} | {one_small / little['seconds']:.2f}× | "
                    f"{small_dgst / little['seconds']:.2f}× |")
    rows.append(f"\nopenssl dgst over the same files: -sha1 {dgst1:.3f} s (512 MiB), -sha256 "
                f"{dgst256:.3f} s (512 MiB, strong folder), -sha1 {small_dgst:.3f} s (1000 × 4 KiB). "
                f"Ratios of the best checks; results all 0. Targets: 512 MiB ≥ 2× openssl dgst -sha1 "
                f"(automatic), ≥ 1.5× -sha256 with a strong key; one worker ≥ 0.9× -sha1; "
                f"small bases no slower than one worker. Chart: scaling-workers.png.\n")
    return rows


BASE_COUNTS = (1000, 3000, 10000, 100000)


def base_count_rows(host, data, sign_tool, scaling):
    """The check of folders of 4 KiB bases from 1,000 to 100,000 (automatic
    workers); the largest runs once, past Wine's descriptor limit."""
    log("the bases check by number of bases")
    rows = ["## The bases check by number of 4 KiB bases (i686 DLL under Wine, automatic workers)\n",
            "| bases | result | check (s), min / median | per base (µs) |",
            "|---:|---:|---:|---:|"]
    series = scaling.setdefault("bases", [])
    for count in BASE_COUNTS:
        folder = make_folder(data, f"bases-{count}x4KiB", count, 4096, sign_tool)
        warm(folder_files(folder))
        checked = check_folder(host, folder, repeats=3 if count <= 10000 else 1)
        per_base = 1e6 * checked["seconds"] / count
        series.append((count, checked["result"], checked["seconds"]))
        rows.append(f"| {count} | {checked['result']:.0f} | "
                    f"{mm(checked['seconds'], checked['median_seconds'], 3)} | "
                    f"{per_base:.0f}{'' if checked['result'] == 0 else ' (to the failure)'} |")
    rows.append(f"\nA held base is one descriptor of Wine's server (limit here: ulimit -n "
                f"{resource_limit()}); a folder of more bases fails with -3 when it is reached. "
                f"Chart: scaling-bases.png.\n")
    return rows


def draw_charts(out, scaling):
    """The scaling figures as PNG charts beside results.md."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    workers = scaling.get("workers", [])
    if workers:
        figure, big_axes = plt.subplots(figsize=(7, 4.5))
        counts = [w[0] for w in workers]
        big_axes.plot(counts, [w[1] for w in workers], "o-", label="512 MiB, 200 bases")
        big_axes.plot(counts, [w[2] for w in workers], "s-", label="512 MiB, strong key")
        big_axes.set_xlabel("workers")
        big_axes.set_ylabel("check of a big folder (s)")
        small_axes = big_axes.twinx()
        small_axes.plot(counts, [w[3] for w in workers], "^--", color="tab:red",
                        label="1000 × 4 KiB (right)")
        small_axes.set_ylabel("check of a small folder (s)")
        big_axes.set_ylim(bottom=0)
        small_axes.set_ylim(bottom=0)
        lines = big_axes.get_legend_handles_labels()
        more = small_axes.get_legend_handles_labels()
        big_axes.legend(lines[0] + more[0], lines[1] + more[1], loc="upper right")
        big_axes.set_title("The bases check by worker count (i686 DLL under Wine, best of 3)")
        figure.tight_layout()
        figure.savefig(out / "scaling-workers.png", dpi=110)
        plt.close(figure)
    bases = scaling.get("bases", [])
    if bases:
        figure, axes = plt.subplots(figsize=(7, 4.5))
        passed = [b for b in bases if b[1] == 0]
        failed = [b for b in bases if b[1] != 0]
        axes.plot([b[0] for b in passed], [1e6 * b[2] / b[0] for b in passed], "o-", label="checked")
        if failed:
            axes.plot([b[0] for b in failed], [1e6 * b[2] / b[0] for b in failed], "x", color="tab:red",
                      markersize=10, label="failed at the descriptor limit (time to the failure)")
        axes.set_xscale("log")
        axes.set_xlabel("4 KiB bases in the folder")
        axes.set_ylabel("µs per base")
        axes.set_ylim(bottom=0)
        axes.legend()
        axes.set_title("The bases check by number of bases (i686 DLL under Wine)")
        figure.tight_layout()
        figure.savefig(out / "scaling-bases.png", dpi=110)
        plt.close(figure)


def timed(command, repeats=3, before=None):
    """min and median seconds of command, before() run untimed ahead of each."""
    times = []
    for _ in range(repeats):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times), median(times)


def publisher_rows(data, sign_tool, summary, repeats=5):
    """quarmel-sign beside minisign -S over the same files: 10,000 × 4 KiB
    signed (and indexed) in one process, and one 1 GiB file; the ratios of
    the best runs and of the medians, with the machine's load."""
    log("the publisher's tool beside minisign")
    load_before = os.getloadavg()[0]
    source = data / "publisher-10000x4KiB"
    marker = data / "publisher-10000x4KiB.made"
    if not marker.exists():
        source.mkdir(parents=True, exist_ok=True)
        for i in range(10000):
            (source / f"base{i:05d}.dat").write_bytes(os.urandom(4096))
        marker.write_text("10000 4096\n")
    big = data / "publisher-1GiB.dat"
    if not big.exists() or big.stat().st_size != 1 << 30:
        with open(big, "wb") as handle:
            for _ in range(1 << 4):
                handle.write(os.urandom(64 * MIB))
    key = data / "minisign.key"
    if not key.exists():
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(data / "minisign.pub"), "-s", str(key)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    work = data / "publisher-work"

    def fresh_copy():
        subprocess.run(["rm", "-rf", str(work)], check=True)
        subprocess.run(["cp", "-r", str(source), str(work)], check=True)

    def work_files():
        return sorted(str(p) for p in work.iterdir() if p.suffix == ".dat")

    ours = timed([str(sign_tool), "index", "--key", str(DEV_KEY), "--sign-bases", "--quiet", str(work)],
                 repeats, before=fresh_copy)
    fresh_copy()
    theirs = timed(["minisign", "-S", "-s", str(key), "-m", *work_files()], repeats)
    big_copy = data / "publisher-1GiB-work.dat"

    def fresh_big():
        subprocess.run(["cp", str(big), str(big_copy)], check=True)

    ours_big = timed([str(sign_tool), "sign", "-k", str(DEV_KEY), "-q", str(big_copy)], repeats, before=fresh_big)
    theirs_big = timed(["minisign", "-S", "-s", str(key), "-m", str(big_copy)], repeats, before=fresh_big)
    dgst_big = timed(["openssl", "dgst", "-sha1", str(big)], repeats)
    cp_big = timed(["cp", str(big), str(big_copy)], repeats)
    subprocess.run(["rm", "-rf", str(work), str(big_copy), str(big_copy) + ".minisig"], check=True)
    peer_big = (dgst_big[0] + cp_big[0], dgst_big[1] + cp_big[1])
    rows = ["## The publisher's tool beside minisign (native)\n",
            "| job | quarmel-sign (s), min / median | peer (s), min / median | ratio (ours / peer), min / median |",
            "|---|---:|---:|---:|",
            f"| 10,000 × 4 KiB: `index --sign-bases` / `minisign -S -m` all files in one process | "
            f"{mm(*ours, 3)} | {mm(*theirs, 3)} | {mm(ours[0] / theirs[0], ours[1] / theirs[1], 2)} |",
            f"| one 1 GiB file: `sign` / `minisign -S -m` | {mm(*ours_big, 3)} | {mm(*theirs_big, 3)} | "
            f"{mm(ours_big[0] / theirs_big[0], ours_big[1] / theirs_big[1], 2)} |",
            f"| one 1 GiB file: `sign` / `openssl dgst -sha1` plus `cp` | {mm(*ours_big, 3)} | {mm(*peer_big, 3)} | "
            f"{mm(ours_big[0] / peer_big[0], ours_big[1] / peer_big[1], 2)} |",
            f"\nOn fresh copies of the same files, {repeats} runs each (the copy untimed); openssl dgst -sha1 "
            f"{mm(*dgst_big, 3)} s, cp {mm(*cp_big, 3)} s; load average {load_before:.1f} before, "
            f"{os.getloadavg()[0]:.1f} after. Targets: 10,000 × 4 KiB ≤ 0.6× minisign; 1 GiB ≤ 1.5× dgst "
            f"plus cp.\n"]
    summary.append(("publisher, 10,000 × 4 KiB / minisign -S (medians)", ours[1] / theirs[1], "≤ 0.60", "x"))
    summary.append(("publisher, 1 GiB / (openssl dgst -sha1 + cp) (medians)", ours_big[1] / peer_big[1], "≤ 1.50", "x"))
    return rows


def summary_rows(summary):
    rows = ["## Targets, measured in this run\n", "| figure | measured | target |", "|---|---:|---:|"]
    for what, value, target, unit in summary:
        rows.append(f"| {what} | {value:.2f}{'×' if unit == 'x' else ''} | {target} |")
    rows.append("")
    return rows


def fresh_process_rows(runs, key, title, digits=0):
    """One figure in each fresh process, side by side, with its spread."""
    values = runs.get(key) or []
    present = [v for v in values if v]
    if not present:
        return []
    low, mid, high, ratio_high_low = spread(present)
    return [f"{title}, one fresh process each: " + ", ".join(f"{v:.{digits}f}" for v in present) +
            f" (min {low:.{digits}f}, median {mid:.{digits}f}, max {high:.{digits}f}; "
            f"max / min {ratio_high_low:.3f}).\n"]


def strong_rows(bench, throughput, summary):
    """SHA-256 and Ed25519 verification, ours beside OpenSSL's in the same run."""
    log("strong signature primitives natively (Google Benchmark, 5 repetitions)")
    nat = sign_bench(bench)
    nat_plain = sign_bench(bench, {"OPENSSL_ia32cap": OPENSSL_WITHOUT_SHA}, "OpenSsl")
    ossl_fast = nat["BM_OpenSslSha256"]["mib_s"]
    ossl_plain = nat_plain["BM_OpenSslSha256"]["mib_s"]
    ossl_best = max(ossl_fast, ossl_plain)
    ossl_verify = min(nat["BM_OpenSslEd25519Verify"]["us"], nat_plain["BM_OpenSslEd25519Verify"]["us"])
    log(f"SHA-256 and Ed25519 in the i686 Windows build, under Wine, in {FRESH_PROCESSES} fresh processes")
    runs = fresh_processes(throughput)
    win = {}
    for name in ("portable", "sha_extensions"):
        values = runs.get(f"sha256 {name}")
        if values and any(values):
            win[name] = median([v for v in values if v])
        elif values:
            win[name] = None
    verify_runs = [v for v in runs.get("ed25519_verify", []) if v]
    both_separately = median(runs["both separately"])
    both_in_turn = median(runs["both in_turn"])
    rows = ["## SHA-256 throughput on 64 MiB (MiB/s)\n",
            "| build | path | SHA-256 | OpenSSL SHA-256, fastest | ratio | OpenSSL SHA-256 without SHA extensions | ratio |",
            "|---|---|---:|---:|---:|---:|---:|"]
    for build, figures in (("native x86-64", {n: (nat.get(f"BM_Sha256/{n}") or {}).get("mib_s")
                                               for n in ("chosen", "portable", "sha_extensions")}),
                           ("i686 DLL build, Wine (median of processes)", win)):
        for name, label in (("chosen", "chosen at run time"), ("portable", "portable"),
                            ("sha_extensions", "SHA extensions")):
            if name not in figures:
                continue
            v = figures[name]
            rows.append(f"| {build} | {label} | {v:.0f} | {ossl_best:.0f} | {ratio(v, ossl_best)} | "
                        f"{ossl_plain:.0f} | {ratio(v, ossl_plain)} |" if v else
                        f"| {build} | {label} | unavailable | {ossl_best:.0f} | | {ossl_plain:.0f} | |")
    win_best = max(v for k, v in win.items() if k in ("portable", "sha_extensions") and v)
    rows.append(f"\nTarget: SHA-256 in the i686 DLL build ≥ 0.9× OpenSSL's fastest: {ratio(win_best, ossl_best)}. "
                f"SHA-0 and SHA-256 over the same 64 MiB in the i686 build, the chosen bodies: "
                f"{both_separately:.0f} MiB/s one update after the other, "
                f"{both_in_turn:.0f} MiB/s in one pass (HashPairUpdate: the body of both where the "
                f"processor has the SHA extensions, else block by block in turn).\n")
    low, mid, high, _ = spread(verify_runs)
    native = nat["BM_Ed25519Verify"]
    rows += ["## One Ed25519 verification (µs)\n",
             "| build | ours (min / median) | worst process | OpenSSL EVP_DigestVerify, native | ratio (ours / OpenSSL), median | worst process |",
             "|---|---:|---:|---:|---:|---:|",
             f"| native x86-64 | {mm(native['us'], native['us_med'])} | | {ossl_verify:.1f} | "
             f"{native['us_med'] / ossl_verify:.2f} | |",
             f"| i686 DLL build, Wine, {len(verify_runs)} fresh processes | {mm(low, mid)} | {high:.1f} | "
             f"{ossl_verify:.1f} | {mid / ossl_verify:.2f} | {high / ossl_verify:.2f} |"]
    # The path of a processor without AVX2, measured on this one.
    scalar_native = nat.get("BM_Ed25519VerifyWithoutAvx2")
    scalar_runs = [v for v in runs.get("ed25519_verify without_avx2", []) if v]
    if scalar_native:
        rows.append(f"| native x86-64, path without AVX2 | {mm(scalar_native['us'], scalar_native['us_med'])} | | "
                    f"{ossl_verify:.1f} | {scalar_native['us_med'] / ossl_verify:.2f} | |")
    if scalar_runs:
        s_low, s_mid, s_high, _ = spread(scalar_runs)
        rows.append(f"| i686 DLL build, Wine, path without AVX2 | {mm(s_low, s_mid)} | {s_high:.1f} | "
                    f"{ossl_verify:.1f} | {s_mid / ossl_verify:.2f} | {s_high / ossl_verify:.2f} |")
    rows += [f"\nTarget: one verification in the i686 build ≤ 1.2× OpenSSL's native time in every "
             f"process. The path is the one this processor takes (AVX2 where it has it); the rows "
             f"without AVX2 are that of older processors, measured here.\n"]
    rows += fresh_process_rows(runs, "ed25519_verify", "Ed25519 verification in i686 (µs)", 1)
    summary.append(("Ed25519 verify in i686, worst process / OpenSSL native", high / ossl_verify, "≤ 1.20", "x"))
    summary.append(("Ed25519 verify in i686, fresh processes: max / min", high / low, "≤ 1.10", "x"))
    return rows


def resource_limit():
    import resource
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


if __name__ == "__main__":
    main()
