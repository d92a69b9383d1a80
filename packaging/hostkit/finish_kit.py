#!/usr/bin/env python3
"""Finishes an installed host kit, after every file of it is installed.

    finish_kit.py KIT_DIR OBJCOPY OSSLSIGNCODE SAMPLE README_ARGS... -- BUILT=INSTALLED...

For each binary, BUILT (the linker's output) and INSTALLED (its stripped
copy, relative to KIT_DIR): the debugging information of BUILT goes into
debug/NAME.debug, which INSTALLED then names in its debug link. With the
environment's QUARMEL_AUTHENTICODE_CERT and QUARMEL_AUTHENTICODE_KEY (PEM
files) every binary is then signed, with the signing time taken from
SOURCE_DATE_EPOCH and no time-stamping service, so that a fixed key gives
the same bytes on every build. Then README.md (kit_readme.py with
README_ARGS and SAMPLE) and last SHA256SUMS, over every other file."""
import hashlib
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def run(*command):
    # The tools' own output goes to the caller's log only on failure; it
    # names files, never a key's content.
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit(f"finish_kit: {command[0]} failed:\n{done.stdout}")


def split_debug(kit, objcopy, built, installed):
    debug = kit / "debug" / (installed.name + ".debug")
    debug.parent.mkdir(exist_ok=True)
    run(objcopy, "--only-keep-debug", str(built), str(debug))
    run(objcopy, f"--add-gnu-debuglink={debug}", str(kit / installed))


def authenticode(kit, osslsigncode, binaries):
    cert = os.environ.get("QUARMEL_AUTHENTICODE_CERT")
    key = os.environ.get("QUARMEL_AUTHENTICODE_KEY")
    if not cert and not key:
        return
    if not cert or not key:
        sys.exit("finish_kit: QUARMEL_AUTHENTICODE_CERT and QUARMEL_AUTHENTICODE_KEY go together")
    if not osslsigncode:
        sys.exit("finish_kit: Authenticode signing needs osslsigncode (scripts/setup.sh installs it)")
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "0")
    for installed in binaries:
        target = kit / installed
        signed = target.with_name(target.name + ".signed")
        run(osslsigncode, "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "Quarmel",
            "-time", epoch, "-in", str(target), "-out", str(signed))
        signed.replace(target)


def sums(kit):
    lines = []
    for path in sorted(p for p in kit.rglob("*") if p.is_file() and p.name != "SHA256SUMS"):
        name = path.relative_to(kit).as_posix()
        lines.append(f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {name}\n")
    (kit / "SHA256SUMS").write_text("".join(lines))


def main():
    args = sys.argv[1:]
    if "--" not in args or len(args[:args.index("--")]) < 4:
        sys.exit(__doc__)
    kit, objcopy, osslsigncode, sample, *readme_args = args[:args.index("--")]
    kit = pathlib.Path(kit)
    pairs = [pair.split("=", 1) for pair in args[args.index("--") + 1:]]
    binaries = [pathlib.Path(installed) for _, installed in pairs]
    for built, installed in pairs:
        split_debug(kit, objcopy, pathlib.Path(built), pathlib.Path(installed))
    authenticode(kit, osslsigncode, binaries)
    template, def_file, header, bindings = readme_args
    run(sys.executable, str(HERE / "kit_readme.py"), template, str(kit), def_file, header, bindings, sample)
    sums(kit)


if __name__ == "__main__":
    main()
