"""The Python side of bench/python_throughput.sh; prints seconds of wall time,
measured after the interpreter has started and imported the package.

    python3 python_driver.py pool OUTPUT_DIR JOBS FILE...
        process_file for every FILE into OUTPUT_DIR on a pool of JOBS threads
    python3 python_driver.py seeded-pool OUTPUT_DIR JOBS FILE...
        the same with seed=k for the k-th FILE
    python3 python_driver.py assess ROUNDS REFERENCE PROCESSED
        reads both with soundfile and measures them with murmelix.assess,
        ROUNDS + 1 times in this process: the median of all but the first
"""

import concurrent.futures
import os
import statistics
import sys
import time

import soundfile

import murmelix


def pool(output_dir, jobs, files, seeded=False):
    def scramble(k):
        target = os.path.join(output_dir, os.path.basename(files[k]))
        murmelix.process_file(files[k], target, seed=k if seeded else None)

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(int(jobs)) as threads:
        for _ in threads.map(scramble, range(len(files))):
            pass
    return time.perf_counter() - start


def assess(rounds, reference, processed):
    seconds = []
    for _ in range(int(rounds) + 1):
        start = time.perf_counter()
        ref, rate = soundfile.read(reference, dtype="float32")
        out, _ = soundfile.read(processed, dtype="float32")
        murmelix.assess(ref, out, rate)
        seconds.append(time.perf_counter() - start)
    return statistics.median(seconds[1:])


if __name__ == "__main__":
    command, *args = sys.argv[1:]
    if command in ("pool", "seeded-pool"):
        print(f"{pool(args[0], args[1], args[2:], seeded=command == 'seeded-pool'):.6f}")
    else:
        print(f"{assess(*args):.6f}")
