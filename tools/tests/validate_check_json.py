"""Validates check programs' JSON output against the check contract's schema.
    validate_check_json.py SCHEMA CHECK_OUTCOMES_H < OUTPUT
Each non-empty line of OUTPUT must be one object that the schema accepts.
The schema's failure words and result codes must be those of the table of
check outcomes, so that the written contract and the code cannot drift
apart.
Exits 0 when all holds, 1 with the reasons otherwise.
"""
import json
import re
import sys

import jsonschema

schema_path, outcomes_path = sys.argv[1:3]
schema = json.load(open(schema_path))
jsonschema.Draft202012Validator.check_schema(schema)
rows = re.findall(r'ROW\(\w+, (-?\d+), "([a-z-]*)"', open(outcomes_path).read())
words = []
for _, word in rows:
    if word and word not in words:
        words.append(word)
codes = sorted({int(code) for code, _ in rows}, reverse=True)

problems = []
if schema["$defs"]["failure"]["properties"]["reason"]["enum"] != words:
    problems.append("the schema's failure words differ from the check outcomes': %s" % words)
if sorted(schema["properties"]["result"]["enum"], reverse=True) != codes:
    problems.append("the schema's result codes differ from the check outcomes': %s" % codes)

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
