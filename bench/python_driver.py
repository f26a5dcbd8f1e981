"""The Python side of bench/python_throughput.sh; prints seconds of wall time,
measured after the interpreter has started and imported the package.

    python3 python_driver.py pool OUTPUT_DIR JOBS FILE...
        process_file for every FILE into OUTPUT_DIR on a pool of JOBS threads
    python3 python_driver.py assess REFERENCE PROCESSED
        reads both with soundfile and measures them with murmelix.assess
"""

import concurrent.futures
import os
import sys
import time

import murmelix


def pool(output_dir, jobs, files):
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(int(jobs)) as threads:
        done = threads.map(lambda f: murmelix.process_file(f, os.path.join(output_dir, os.path.basename(f))), files)
        for _ in done:
            pass
    return time.perf_counter() - start


def assess(reference, processed):
    import soundfile

    start = time.perf_counter()
    ref, rate = soundfile.read(reference, dtype="float32")
    out, _ = soundfile.read(processed, dtype="float32")
    murmelix.assess(ref, out, rate)
    return time.perf_counter() - start


if __name__ == "__main__":
    command, *args = sys.argv[1:]
    if command == "pool":
        print(f"{pool(args[0], args[1], args[2:]):.6f}")
    else:
        print(f"{assess(*args):.6f}")
