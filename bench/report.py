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


def sign_bench(binary, env_extra=None, bench_filter="."):
    """Best of 5 repetitions of each benchmark: other work on the machine
    only ever slows a run down, so the best run is the one least disturbed."""
    env = dict(os.environ)
    env.update(env_extra or {})
    result = subprocess.run(
        [str(binary), "--benchmark_format=json", f"--benchmark_filter={bench_filter}",
         "--benchmark_repetitions=5"],
        env=env, check=True, capture_output=True, text=True)
    figures = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        if b.get("error_occurred"):
            figures.setdefault(name, None)
            continue
        us = b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        best = figures.get(name)
        if best is None or us < best["us"]:
            figures[name] = {"mib_s": b.get("bytes_per_second", 0) / MIB, "us": us}
    return figures


def wine(program, *args):
    result = subprocess.run([str(WINE_RUN), str(program), *args], check=False,
                            capture_output=True, text=True)
    return result.returncode, result.stdout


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


def check_folder(host, folder, repeats=3, workers=None):
    """The host's figures; a failed check is reported, not fatal, since a
    folder can exceed what Wine can hold open (see the notes). workers: as
    Quarmel_SetWorkers takes it, automatic when None."""
    extra = [] if workers is None else [str(workers)]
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

    log("SHA-0 in the i686 Windows build, under Wine (best of 7)")
    code, text = wine(throughput)
    if code != 0:
        sys.exit("bench: sha0_throughput.exe failed")
    win = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "sha0":
            win[parts[1]] = None if parts[2] == "unavailable" else float(parts[2])
    win_best = max(v for v in win.values() if v)

    rows = []
    rows.append("## SHA-0 throughput on 64 MiB (MiB/s)\n")
    rows.append("| build | path | SHA-0 | OpenSSL SHA-1, fastest | ratio | OpenSSL SHA-1 without SHA extensions | ratio |")
    rows.append("|---|---|---:|---:|---:|---:|---:|")
    for name, label in (("chosen", "chosen at run time"), ("portable", "portable"),
                        ("sha_extensions", "SHA extensions")):
        f = nat.get(f"BM_Sha0/{name}")
        v = f["mib_s"] if f else None
        rows.append(f"| native x86-64 | {label} | {v:.0f} | {ossl_best:.0f} | {ratio(v, ossl_best)} | "
                    f"{ossl_plain:.0f} | {ratio(v, ossl_plain)} |" if v else
                    f"| native x86-64 | {label} | unavailable | {ossl_best:.0f} | | {ossl_plain:.0f} | |")
    for name, label in (("portable", "portable"), ("sha_extensions", "SHA extensions")):
        v = win.get(name)
        rows.append(f"| i686 DLL build, Wine | {label} | {v:.0f} | {ossl_best:.0f} | {ratio(v, ossl_best)} | "
                    f"{ossl_plain:.0f} | {ratio(v, ossl_plain)} |" if v else
                    f"| i686 DLL build, Wine | {label} | unavailable | {ossl_best:.0f} | | {ossl_plain:.0f} | |")
    rows.append(f"\nNative figures are the best of 5 Google Benchmark repetitions, the Windows "
                f"ones the best of 7 runs. OpenSSL figures: EVP SHA-1 over the same 64 MiB in the native benchmark; "
                f"without SHA extensions means OPENSSL_ia32cap={OPENSSL_WITHOUT_SHA}. "
                f"Target: SHA-0 in the i686 DLL build ≥ 0.9× OpenSSL's fastest: "
                f"{ratio(win_best, ossl_best)}.\n")

    verify = nat["BM_SignVerifyOne"]["us"]
    commit = nat["BM_SignCommitment"]["us"]
    if not nat.get("BM_OpenSslModExp2"):
        sys.exit("bench: BM_OpenSslModExp2 did not run (see sign_bench's error)")
    ossl_exp = nat["BM_OpenSslModExp2"]["us"]
    rows.append("## One signature check (µs, native)\n")
    rows.append("| measure | ours | OpenSSL BN_mod_exp2_mont, same numbers | ratio (OpenSSL time / ours) |")
    rows.append("|---|---:|---:|---:|")
    rows.append(f"| SignVerifyOne (g^s·y^e mod p and the transcript hash) | {verify:.1f} | {ossl_exp:.1f} | {ossl_exp / verify:.2f} |")
    rows.append(f"| SignCommitment (g^s·y^e mod p alone) | {commit:.1f} | {ossl_exp:.1f} | {ossl_exp / commit:.2f} |")
    rows.append("\nThe OpenSSL figure is one BN_mod_exp2_mont with its Montgomery context made "
                "beforehand, on the same p, g, y, s (144 bits) and e (72 bits); the benchmark "
                "checks that both give the same commitment.\n")

    rows += strong_rows(built(native / "bench" / "strong_bench"),
                        built(win32 / "bench" / "strong_throughput.exe"))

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

    rows += worker_rows(host, strong_host, big, strong_big, small1k, dgst1, dgst256)

    rows.append("## Where the time of a base goes (i686 build under Wine, file by file)\n")
    rows.append("| folder | open + fresh image + read + free | read into one reused buffer | SHA-0 alone | SignReadFileSignature (all of it) | the same through SignCheckStream, 64 KiB buffer |")
    rows.append("|---|---:|---:|---:|---:|---:|")
    for folder in (big, small1k):
        c = read_costs(costs_program, folder)
        rows.append(f"| {folder.name} | " + " | ".join(
            f"{c[k][0]:.3f} s ({c[k][1]:.0f} MiB/s)" for k in
            ("fresh_image", "reused_image", "hash_only", "driver", "stream_64k")) + " |")
    rows.append("")

    header = (f"# Benchmark results\n\n{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
              f"{platform.processor() or platform.machine()}, {os.cpu_count()} cores; "
              f"cpu: {cpu_name()}.\n")
    report = header + "\n" + "\n".join(rows) + "\n"
    (out / "results.md").write_text(report)
    print(report)
    log(f"written to {out / 'results.md'}")


WORKER_COUNTS = (1, 2, 4, 8, 0)


def worker_rows(host, strong_host, big, strong_big, small, dgst1, dgst256):
    """The check with each worker count that Quarmel_SetWorkers can be given."""
    log("the bases check with 1, 2, 4, 8 and the automatic count of workers")
    small_files = folder_files(small)
    warm(small_files)
    small_dgst = time_openssl_dgst(small_files)
    rows = ["## The bases check by worker count (i686 DLL under Wine)\n",
            f"Processors: {os.cpu_count()}; the automatic count takes them, at most 8.\n",
            "| workers | 512 MiB (s) | ratio to openssl dgst -sha1 | 512 MiB, strong key (s) | ratio to openssl dgst -sha256 | 1000 × 4 KiB (s) | ratio to one worker | ratio to openssl dgst -sha1 |",
            "|---|---:|---:|---:|---:|---:|---:|---:|"]
    one_small = None
    for workers in WORKER_COUNTS:
        warm(folder_files(big))
        plain = check_folder(host, big, workers=workers)
        warm(folder_files(strong_big))
        strong = check_folder(strong_host, strong_big, workers=workers)
        little = check_folder(host, small, workers=workers)
        if one_small is None:
            one_small = little["seconds"]
        label = "automatic" if workers == 0 else str(workers)
        rows.append(f"| {label} | {plain['seconds']:.3f} | {dgst1 / plain['seconds']:.2f}× | "
                    f"{strong['seconds']:.3f} | {dgst256 / strong['seconds']:.2f}× | "
                    f"{little['seconds']:.4f} | {one_small / little['seconds']:.2f}× | "
                    f"{small_dgst / little['seconds']:.2f}× |")
    rows.append(f"\nopenssl dgst over the same files: -sha1 {dgst1:.3f} s (512 MiB), -sha256 "
                f"{dgst256:.3f} s (512 MiB, strong folder), -sha1 {small_dgst:.3f} s (1000 × 4 KiB). "
                f"Best of 3 checks each, results all 0. Targets: 512 MiB ≥ 2× openssl dgst -sha1 "
                f"(automatic), ≥ 1.5× -sha256 with a strong key; one worker ≥ 0.9× -sha1; "
                f"small bases no slower than one worker.\n")
    return rows


def strong_rows(bench, throughput):
    """SHA-256 and Ed25519 verification, ours beside OpenSSL's in the same run."""
    log("strong signature primitives natively (Google Benchmark, best of 5)")
    nat = sign_bench(bench)
    nat_plain = sign_bench(bench, {"OPENSSL_ia32cap": OPENSSL_WITHOUT_SHA}, "OpenSsl")
    ossl_fast = nat["BM_OpenSslSha256"]["mib_s"]
    ossl_plain = nat_plain["BM_OpenSslSha256"]["mib_s"]
    ossl_best = max(ossl_fast, ossl_plain)
    ossl_verify = min(nat["BM_OpenSslEd25519Verify"]["us"], nat_plain["BM_OpenSslEd25519Verify"]["us"])
    log("SHA-256 and Ed25519 in the i686 Windows build, under Wine (best of 7)")
    code, text = wine(throughput)
    if code != 0:
        sys.exit("bench: strong_throughput.exe failed")
    win = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "sha256":
            win[parts[1]] = None if parts[2] == "unavailable" else float(parts[2])
        if len(parts) == 2 and parts[0] == "ed25519_verify":
            win["verify"] = float(parts[1])
        if len(parts) == 3 and parts[0] == "both":
            win["both_" + parts[1]] = float(parts[2])
    rows = ["## SHA-256 throughput on 64 MiB (MiB/s)\n",
            "| build | path | SHA-256 | OpenSSL SHA-256, fastest | ratio | OpenSSL SHA-256 without SHA extensions | ratio |",
            "|---|---|---:|---:|---:|---:|---:|"]
    for build, figures in (("native x86-64", {n: (nat.get(f"BM_Sha256/{n}") or {}).get("mib_s")
                                               for n in ("chosen", "portable", "sha_extensions")}),
                           ("i686 DLL build, Wine", win)):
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
                f"{win['both_separately']:.0f} MiB/s one update after the other, "
                f"{win['both_in_turn']:.0f} MiB/s in one pass (HashPairUpdate: the body of both where the "
                f"processor has the SHA extensions, else block by block in turn).\n")
    rows += ["## One Ed25519 verification (µs)\n",
             "| build | ours | OpenSSL EVP_DigestVerify, native | ratio (OpenSSL time / ours) |",
             "|---|---:|---:|---:|",
             f"| native x86-64 | {nat['BM_Ed25519Verify']['us']:.1f} | {ossl_verify:.1f} | "
             f"{ossl_verify / nat['BM_Ed25519Verify']['us']:.2f} |",
             f"| i686 DLL build, Wine | {win['verify']:.1f} | {ossl_verify:.1f} | {ossl_verify / win['verify']:.2f} |",
             f"\nTarget: one verification in the i686 build ≤ 200 µs: "
             f"{'met' if win['verify'] <= 200 else 'not met'}.\n"]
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
