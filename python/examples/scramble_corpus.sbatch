#!/bin/bash
#SBATCH --job-name=murmelix
#SBATCH --array=0-15
#SBATCH --cpus-per-task=8
#SBATCH --time=01:00:00
exec python3 scramble_corpus.py corpus scrambled --seed-per-speaker \
    --jobs "$SLURM_CPUS_PER_TASK" --shard "$SLURM_ARRAY_TASK_ID" --shards "$SLURM_ARRAY_TASK_COUNT"
