"""Scrambles a corpus on a Dask cluster: one task per file, the files on a
file system that every worker sees.

    python3 dask_corpus.py SCHEDULER CORPUS OUT [--preset NAME]

SCHEDULER is the address of a running scheduler (tcp://host:8786, as
`dask scheduler` prints it). An output that exists is passed over, so
running it again finishes what is missing. A file that fails is reported
with its error, and the others are finished; the status is then 1.
"""

import argparse
import os
import pathlib
import sys

from dask.distributed import Client, as_completed

AUDIO = {".wav", ".flac", ".ogg", ".aiff", ".aif"}


def scramble(source, target, preset):
    # Runs on a worker: each worker process imports the package once, and
    # its threads scramble side by side.
    import murmelix

    os.makedirs(os.path.dirname(target), exist_ok=True)
    murmelix.process_file(source, target, preset=preset)
    return target


def main():
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("scheduler")
    options.add_argument("corpus", type=pathlib.Path)
    options.add_argument("out", type=pathlib.Path)
    options.add_argument("--preset", default="privacy")
    args = options.parse_args()

    files = sorted(p for p in args.corpus.rglob("*") if p.suffix.lower() in AUDIO)
    jobs = [(str(f), str(args.out / f.relative_to(args.corpus))) for f in files]
    todo = [(source, target) for source, target in jobs if not os.path.exists(target)]

    with Client(args.scheduler) as client:
        futures = {client.submit(scramble, s, t, args.preset, pure=False): s for s, t in todo}
        failed = []
        for future in as_completed(futures):
            if future.status == "error":
                failed.append(f"{futures[future]}: {future.exception()}")
    print(f"{len(todo) - len(failed)} scrambled, {len(failed)} failed, {len(jobs) - len(todo)} there already")
    for line in sorted(failed):
        print(line, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
