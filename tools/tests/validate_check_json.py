"""Validates check programs' JSON output against the check contract's schema.
    validate_check_json.py SCHEMA FAILURE_WORDS_H < OUTPUT
Each non-empty line of OUTPUT must be one object that the schema accepts.
The schema's failure words and result codes must be those of failure_words.h
(and 0), so that the written contract and the code cannot drift apart.
Exits 0 when all holds, 1 with the reasons otherwise.
"""
import json
import re
import sys

import jsonschema

schema_path, words_path = sys.argv[1:3]
schema = json.load(open(schema_path))
jsonschema.Draft202012Validator.check_schema(schema)
header = open(words_path).read()
defined = dict(re.findall(r'#define (QUARMEL_FAILURE_\w+) "([a-z-]+)"', header))
table = re.findall(r"\{(QUARMEL_FAILURE_\w+), (-?\d+)\}", header)
words = [defined[name] for name, _ in table]
codes = sorted({0} | {int(code) for _, code in table}, reverse=True)

problems = []
if schema["$defs"]["failure"]["properties"]["reason"]["enum"] != words:
    problems.append("the schema's failure words differ from failure_words.h: %s" % words)
if sorted(schema["properties"]["result"]["enum"], reverse=True) != codes:
    problems.append("the schema's result codes differ from failure_words.h: %s" % codes)

validator = jsonschema.Draft202012Validator(schema)
lines = [line for line in sys.stdin.read().splitlines() if line.strip()]
if not lines:
    problems.append("no JSON to validate")
for line in lines:
    try:
        report = json.loads(line)
    except ValueError as error:
        problems.append("not JSON (%s): %s" % (error, line))
        continue
    for error in validator.iter_errors(report):
        problems.append("%s at %s: %s" % (error.message, list(error.path), line))
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
