"""The kit's declarations for other languages against the C interface: each
file declares every function that quarmelc.def exports and every result
code of quarmelc.h with its value; the ctypes module's argument lists have
the sizes of the exports' __stdcall names (4 bytes an argument on x86).
    check_bindings.py QUARMELC_DEF QUARMELC_H BINDINGS_DIR
"""
import importlib.util
import os
import re
import sys

definition, header, folder = sys.argv[1:4]
exports = {}
for line in open(definition):
    match = re.match(r"\s+(QuarmelC_\w+)@(\d+)\s*$", line)
    if match:
        exports[match.group(1)] = int(match.group(2))
codes = {name: int(value) for name, value in
         re.findall(r"#define (QUARMELC_[A-Z_]+) \(?(-?\d+)\)?", open(header).read())}
assert len(exports) >= 12 and "QUARMELC_CANCELLED" in codes, (exports, codes)

# How each language declares a function and a constant.
files = {
    "quarmelc.pas": (r"(?:function|procedure) {name}\b", r"\b{name} = {value};"),
    "quarmelc.bas": (r"Declare (?:Function|Sub) {name} Lib \"quarmelc\.dll\"",
                     r"Const {name} As Long = {value}\b"),
    "QuarmelC.cs": (r"static extern \w+ {name}\(", r"const int {name} = {value};"),
    "quarmelc.py": (r"\"{name}\": \(", r"^{short} = {value}$"),
}
failures = []
for file, (function_form, code_form) in files.items():
    text = open(os.path.join(folder, file)).read()
    for name in exports:
        if not re.search(function_form.format(name=name), text):
            failures.append(f"{file} does not declare {name}")
    for name, value in codes.items():
        pattern = code_form.format(name=name, short=name[len("QUARMELC_"):], value=value)
        if not re.search(pattern, text, re.MULTILINE):
            failures.append(f"{file} lacks {name} = {value}")
    declared = set(re.findall(r"QuarmelC_\w+", text)) - {"QuarmelC"}
    for name in sorted(declared - set(exports)):
        failures.append(f"{file} names {name}, which quarmelc.dll does not export")

spec = importlib.util.spec_from_file_location("quarmelc", os.path.join(folder, "quarmelc.py"))
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
if set(module.SIGNATURES) != set(exports):
    failures.append(f"quarmelc.py declares {sorted(module.SIGNATURES)}")


class Library:
    """Stands in for ctypes.WinDLL: hands out a record per function."""

    def __getattr__(self, name):
        record = type("Function", (), {})()
        setattr(self, name, record)
        return record


library = module.declare(Library())
for name, size in exports.items():
    function = getattr(library, name, None)
    if function is not None and 4 * len(function.argtypes) != size:
        failures.append(f"quarmelc.py: {name} takes {len(function.argtypes)} arguments, the export {size // 4}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
