#!/usr/bin/env python3
"""Writes the host kit's README.md from its template and the built kit.

    kit_readme.py TEMPLATE KIT_DIR DEF_FILE HEADER BINDINGS_DIR SAMPLE

Each marker line of the template ("<!-- kit: NAME -->") is replaced by what
the sources and the kit say: the functions (the .def file's exports, each
with its declaration and the first sentence of its comment in the header),
the result codes and failure words (the header's), the sizes of the kit's
binaries and libraries, the language declarations of BINDINGS_DIR (when it
exists) and a note on the kit's sample (SAMPLE: test, publisher or none).
A function of the .def file that the header does not declare with a comment
fails, so that the README never names less than the DLL exports."""
import pathlib
import re
import sys

BINDING_LANGUAGES = {  # suffix: heading, code block language
    ".pas": ("Delphi", "pascal"),
    ".bas": ("Visual Basic (VB6 / VBA, 32-bit)", "vb"),
    ".py": ("Python (ctypes, 32-bit Python)", "python"),
    ".cs": ("C# (P/Invoke, x86)", "csharp"),
}

SAMPLE_NOTES = {
    "test": "`sample/` holds a bases folder signed with the development TEST KEY, which this "
            "kit's DLL accepts: `example/` checks it, and so does `bin/quarmel-check.exe`.",
    "publisher": "`sample/` holds a bases folder signed by the publisher with the keys this "
                 "kit's DLL carries: `example/` checks it, and so does `bin/quarmel-check.exe`.",
    "none": "This kit holds no sample bases folder: its publisher gave none signed with the "
            "keys its DLL carries. `example/` checks a folder of your own.",
}


def fail(message):
    sys.exit(f"kit_readme: {message}")


def squeeze(text):
    return " ".join(text.split())


def comment_text(comment):
    return squeeze(comment.removeprefix("/*").removesuffix("*/"))


def first_sentence(text):
    match = re.match(r"(.+?\.)(\s+[A-Z(-]|$)", text)
    return match.group(1) if match else text


def exports(def_file):
    names = []
    in_exports = False
    for line in def_file.read_text().splitlines():
        line = line.split(";", 1)[0].strip()
        if line == "EXPORTS":
            in_exports = True
        elif line and in_exports:
            names.append(line.split("@", 1)[0])
    if not names:
        fail(f"{def_file} exports nothing")
    return names


# A declaration or definition together with the comment right above it.
COMMENTED = r"(/\*(?:(?!\*/).)*\*/)\s*"


def functions(header_text, names):
    rows = []
    for name in names:
        match = re.search(COMMENTED + r"QUARMELC_API\s+([^;]*?)\s*__stdcall\s+" + name + r"\s*\(([^)]*)\);",
                          header_text, re.S)
        if not match:
            fail(f"{name}: the header declares it without a comment right above it")
        comment, result, arguments = match.groups()
        declaration = f"{squeeze(result)} {name}({squeeze(arguments)})"
        rows.append(f"| `{name}` | `{declaration}` | {first_sentence(comment_text(comment))} |")
    return ["| function | declaration (`__stdcall`) | what |", "|---|---|---|"] + rows


def codes(header_text):
    rows = []
    for comment, name, value in re.findall(COMMENTED + r"#define (QUARMELC_[A-Z_]+) \(?(-?\d+)\)?\n",
                                           header_text, re.S):
        # The first code follows the heading comment of the whole list.
        meaning = "success" if value == "0" else comment_text(comment)
        rows.append(f"| {value} | `{name}` | {meaning} |")
    if not rows:
        fail("the header defines no result codes")
    return ["| code | name | meaning |", "|---:|---|---|"] + rows


def failure_words(header_text):
    match = re.search(COMMENTED + r"QUARMELC_API\s+int\s+__stdcall\s+QuarmelC_GetFailure\b", header_text, re.S)
    if not match:
        fail("the header declares no QuarmelC_GetFailure with its comment")
    entries = []
    for line in match.group(1).removesuffix("*/").splitlines():
        entry = re.match(r"^ {5}([a-z][a-z-]*) {2,}(.*)$", line)
        if entry:
            entries.append([entry.group(1), entry.group(2)])
        elif entries and re.match(r"^ {6,}\S", line):
            entries[-1][1] += " " + line.strip()
    rows = []
    for word, text in entries:
        code = re.search(r"\s*\((-\d+)\)\s*$", text)
        if not code:
            fail(f"failure word {word}: its entry ends in no result code")
        rows.append(f"| `{word}` | {code.group(1)} | {text[:code.start()]} |")
    if not rows:
        fail("the comment of QuarmelC_GetFailure lists no failure words")
    return ["| word | code | what failed |", "|---|---:|---|"] + rows


def sizes(kit):
    rows = [f"| `{path.relative_to(kit).as_posix()}` | {path.stat().st_size} |"
            for folder in ("bin", "lib") for path in sorted((kit / folder).glob("*")) if path.is_file()]
    return ["| file | bytes |", "|---|---:|"] + rows


def bindings(folder):
    if not folder.is_dir():
        return []
    lines = []
    for path in sorted(folder.iterdir()):
        if path.suffix not in BINDING_LANGUAGES:
            continue
        heading, language = BINDING_LANGUAGES[path.suffix]
        lines += [f"### {heading}: `bindings/{path.name}`", "", f"```{language}",
                  path.read_text().rstrip("\n"), "```", ""]
    return lines


def main():
    if len(sys.argv) != 7 or sys.argv[6] not in SAMPLE_NOTES:
        sys.exit(__doc__)
    template, kit, def_file, header, bindings_dir, sample = sys.argv[1:]
    kit = pathlib.Path(kit)
    header_text = pathlib.Path(header).read_text()
    parts = {
        "files": lambda: sizes(kit),
        "functions": lambda: functions(header_text, exports(pathlib.Path(def_file))),
        "codes": lambda: codes(header_text),
        "failure-words": lambda: failure_words(header_text),
        "bindings": lambda: bindings(pathlib.Path(bindings_dir)),
        "sample": lambda: [SAMPLE_NOTES[sample]],
    }
    out = []
    for line in pathlib.Path(template).read_text().splitlines():
        marker = re.fullmatch(r"<!-- kit: ([a-z-]+) -->", line)
        if not marker:
            out.append(line)
        elif marker.group(1) in parts:
            out += parts[marker.group(1)]()
        else:
            fail(f"unknown marker {line}")
    (kit / "README.md").write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
