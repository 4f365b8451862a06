"""The JSON-lines logs that the harness's recorders append to while a test reads them."""

import json


def read_jsonl(path: str) -> list:
    """Every complete record of the log. A line without its newline is a record still being
    written (a reader may catch an append half-way), so it waits for the next read."""
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
