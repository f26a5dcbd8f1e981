"""Scrambles every audio file under CORPUS into the same place under OUT, on
every core, with a progress bar; run it again to finish what is missing.

    python3 scramble_corpus.py CORPUS OUT [--preset NAME] [--seed-per-speaker]
                               [--jobs N] [--shard I --shards N]

An output that exists is passed over: process_file writes each output
complete or not at all, so a run that stopped, or a failed file fixed, is
finished by running the same command again. --seed-per-speaker gives each
folder directly under CORPUS (a speaker, in most corpora) a seed of its own,
so that a speaker's files are scrambled alike. --shard I --shards N takes
every N-th file from the I-th on: one task of a Slurm array. Files that fail
are listed at the end, and the status is 1.
"""

import argparse
import concurrent.futures
import os
import pathlib
import sys
import zlib

from tqdm import tqdm

import murmelix

AUDIO = {".wav", ".flac", ".ogg", ".aiff", ".aif"}


def main():
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("corpus", type=pathlib.Path)
    options.add_argument("out", type=pathlib.Path)
    options.add_argument("--preset", default="privacy")
    options.add_argument("--seed-per-speaker", action="store_true")
    options.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    options.add_argument("--shard", type=int, default=0)
    options.add_argument("--shards", type=int, default=1)
    args = options.parse_args()

    files = sorted(p for p in args.corpus.rglob("*") if p.suffix.lower() in AUDIO)
    jobs = [(f, args.out / f.relative_to(args.corpus)) for f in files[args.shard :: args.shards]]
    todo = [(source, target) for source, target in jobs if not target.exists()]

    def scramble(source, target):
        speaker = source.relative_to(args.corpus).parts[0]
        seed = zlib.crc32(speaker.encode()) if args.seed_per_speaker else None
        target.parent.mkdir(parents=True, exist_ok=True)
        murmelix.process_file(source, target, preset=args.preset, seed=seed)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(scramble, source, target): source for source, target in todo}
        for future in tqdm(concurrent.futures.as_completed(futures), total=len(futures), unit="file"):
            if future.exception() is not None:
                failed.append(f"{futures[future]}: {future.exception()}")
    print(f"{len(todo) - len(failed)} scrambled, {len(failed)} failed, {len(jobs) - len(todo)} there already")
    for line in sorted(failed):
        print(line, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
