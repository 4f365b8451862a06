"""The recording system handler: the default application for the URL schemes the program hands off.

Run as a program by GIO: record_handler.py LOG_FILE URL... It appends one JSON line per call.
"""

import json
import os
import sys
import time

if __name__ == "__main__":
    with open(sys.argv[1], "a") as log:
        log.write(json.dumps({"argv": sys.argv[2:], "time": time.time(), "ppid": os.getppid()})
                  + "\n")
