"""Murmelix, the granular speech scrambler, for numpy arrays and audio files.

Audio goes in as float32 or float64 arrays with frames along the first axis:
shape (n,) or (n, 1) for mono, (n, 2) for stereo. It comes out as stereo
float32 of shape (n, 2), row k holding frame k's left and right samples: the
bits that ``murmelix process --float`` writes for the same input.

Each Scrambler, and each process() call running at the time, drives a
private copy of Murmelix.so, so they are independent of each other; the long
calls release the interpreter lock, so a thread pool runs them side by side.
"""

import collections
import numbers
import os
import warnings

from . import _murmelix

__all__ = [
    "PARAMETERS",
    "Assessment",
    "FileResult",
    "ModuleError",
    "Parameter",
    "Preset",
    "Scrambler",
    "SettingWarning",
    "assess",
    "module_path",
    "presets",
    "process",
    "process_file",
]

__version__ = _murmelix.VERSION

ModuleError = _murmelix.ModuleError


class SettingWarning(UserWarning):
    """A value the module takes but a user may not mean (outside its range,
    a repeatChance of 1), or a note on an output format, in the host's words."""


# Where the module is looked for when no call names one.
MODULE_ENVIRONMENT = "MURMELIX_MODULE"

_PACKAGE_FOLDER = os.path.dirname(os.path.abspath(__file__))
_PRESET_FOLDER = os.path.join(_PACKAGE_FOLDER, "presets")
_LARGEST_SEED = 2**32 - 1

Parameter = collections.namedtuple(
    "Parameter",
    "identifier display_name minimum maximum default unit whole_numbers summary",
)
Parameter.__doc__ = """One row of the parameter table.

identifier is the name that keyword arguments use; display_name the one the
module reports; unit is "ms", "Hz", "semitones" or ""; whole_numbers says
whether the module rounds the value. Values outside minimum..maximum are
used as given."""

# The parameter list the package was built with, in index order.
PARAMETERS = tuple(Parameter(*row) for row in _murmelix.param_list())

Preset = collections.namedtuple("Preset", "name label description path values")
Preset.__doc__ = """A preset file shipped with the package: its first comment's
"Label: description", and its values by parameter name."""


def module_path(module=None):
    """The Murmelix.so a call loads: `module` when given, else the file that
    the MURMELIX_MODULE environment variable names, else the one installed
    in the package beside this file."""
    if module is not None:
        return os.fspath(module)
    return os.environ.get(MODULE_ENVIRONMENT) or os.path.join(_PACKAGE_FOLDER, "Murmelix.so")


def presets():
    """The shipped presets by name ("privacy", ...)."""
    found = {}
    for name, path, label, description, lines in _murmelix.shipped_presets(_PRESET_FOLDER):
        values = {parameter: float(value) for parameter, value in lines}
        found[name] = Preset(name, label, description, path, values)
    return found


def _preset_path(preset):
    # A file that exists, else a shipped preset's name, as --preset takes it.
    return "" if preset is None else _murmelix.find_preset(os.fspath(preset), _PRESET_FOLDER)


def _warn(messages):
    for message in messages:
        warnings.warn(message, SettingWarning, stacklevel=3)


def _value_text(value):
    # A number is read from its shortest decimal form and rounded once to
    # single precision, as the command line reads -p NAME=VALUE.
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return repr(float(value))
    return str(value)


def _keywords(params):
    return [(name, _value_text(value)) for name, value in params.items()]


def _whole_number(value, what, smallest, largest):
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        if smallest <= value <= largest:
            return int(value)
    raise ValueError(f"{what}: {value!r} is not a whole number from {smallest} to {largest}")


def _seed(seed):
    return None if seed is None else _whole_number(seed, "seed", 0, _LARGEST_SEED)


def _seconds(value, what, largest):
    if isinstance(value, numbers.Real) and not isinstance(value, bool) and 0.0 <= value <= largest:
        return float(value)
    raise ValueError(f"{what}: {value!r} is not a number of seconds from 0 to {largest:g}")


def _sample_rate(sample_rate):
    if isinstance(sample_rate, numbers.Real) and not isinstance(sample_rate, bool):
        rate = float(sample_rate)
        if 0.0 < rate < float("inf"):
            return rate
    raise ValueError(f"sample_rate: {sample_rate!r} is not a number of hertz above 0")


def process(audio, sample_rate, *, preset=None, block=512, seed=None, module=None, **params):
    """Scrambles a whole array from the effect's initial state.

    audio: float32 or float64, shape (n,), (n, 1) or (n, 2). preset: a shipped
    preset's name or a preset file's path; keyword arguments name parameters
    by identifier (grainSizeMs=120, mix=1) and win over the preset. block:
    frames per module call (the output is the same for every block size).
    seed: None for the module's own random sequence, or 0 .. 2**32 - 1 for
    another one, the same for the same seed (see Scrambler). Returns float32
    of shape (n, 2)."""
    result, messages = _murmelix.process(
        module_path(module),
        audio,
        _sample_rate(sample_rate),
        _preset_path(preset),
        _keywords(params),
        _whole_number(block, "block", 1, _murmelix.LARGEST_BLOCK),
        _seed(seed),
    )
    _warn(messages)
    return result


FileResult = collections.namedtuple("FileResult", "frames sample_rate peak non_finite_samples")
FileResult.__doc__ = """What process_file wrote: frames (the output's length), the
sample rate, the largest magnitude of the finite output samples, and how
many samples came out of the module not finite."""


def process_file(input_path, output_path, *, preset=None, block=512, seed=None, tail=0.0,
                 float_output=False, module=None, **params):
    """`murmelix process IN OUT` from Python: reads IN with libsndfile, writes
    stereo OUT in the format its extension names, with IN's sample format
    (32-bit float with float_output), `tail` seconds of silence appended.
    OUT appears only complete and verified on disk; on any failure no OUT is
    left and an existing one is untouched. The other arguments are those of
    process(). Returns a FileResult; OSError for a failed run (FileNotFoundError
    for a missing IN), ValueError for an OUT the command line refuses."""
    frames, rate, peak, non_finite, messages = _murmelix.process_file(
        module_path(module),
        os.fspath(input_path),
        os.fspath(output_path),
        _preset_path(preset),
        _keywords(params),
        _whole_number(block, "block", 1, _murmelix.LARGEST_BLOCK),
        _seed(seed),
        _seconds(tail, "tail", _murmelix.LARGEST_TAIL_SECONDS),
        bool(float_output),
    )
    _warn(messages)
    return FileResult(frames, int(rate), peak, non_finite)


class Scrambler:
    """The effect as a stream: blocks in, the same number of frames out.

    Consecutive process() calls continue one stream, as a plugin host's
    blocks do. reset() starts it again from the beginning: the capture
    history, the grains, the clock and the random sequence, with the seed's
    warm-up if there is one; parameter values stay.

    seed: the module's random sequence starts from one fixed state at every
    reset. A seed runs 32 * (1 + (seed * 2654435761 % 4096)) frames of
    silence through it first, with one grain trigger per frame, and discards
    what comes out; the random sequence then stands 37 draws per 32 frames
    further on, no grain sounds, and the output stays aligned with the
    input. Seeds 0 .. 4095 all differ; a seed and the seed plus 4096 agree.
    """

    def __init__(self, sample_rate, preset=None, *, seed=None, module=None, **params):
        self._sample_rate = _sample_rate(sample_rate)
        self._seed = _seed(seed)
        self._effect = _murmelix.Effect(
            module_path(module), self._sample_rate, _preset_path(preset), _keywords(params), self._seed
        )
        _warn(self._effect.take_start_warnings())

    @property
    def sample_rate(self):
        return self._sample_rate

    @property
    def seed(self):
        return self._seed

    @property
    def module(self):
        """The path of the module file this scrambler copied."""
        return self._effect.module_path

    def process(self, block):
        """The next frames: float32 or float64 of shape (n,), (n, 1) or (n, 2)
        in, float32 (n, 2) out. One call at a time per scrambler."""
        return self._effect.process(block)

    def set(self, **params):
        """Changes parameters by identifier, from the next block on."""
        _warn(self._effect.set(_keywords(params)))

    def reset(self):
        self._effect.reset()

    @property
    def values(self):
        """Every parameter's current value by identifier."""
        return {row.identifier: value for row, value in zip(PARAMETERS, self._effect.values())}

    @property
    def parameters(self):
        """The parameter table, with ranges and defaults as the loaded module reports them."""
        return tuple(
            row._replace(display_name=name, minimum=low, maximum=high, default=default)
            for row, (name, low, high, default) in zip(PARAMETERS, self._effect.module_params())
        )

    @property
    def presets(self):
        return presets()


class Assessment(collections.namedtuple("Assessment", "stoi best_stoi best_delay_seconds reading text")):
    """STOI of a processed signal against its reference, from 0 to 1: at no
    delay, and the best over delays of 0 to 600 ms with its delay; the
    reading of the best ("unintelligible", "hard to follow" or
    "followable"), and all of it in the words of `murmelix assess`."""

    __slots__ = ()

    def __str__(self):
        return self.text


def assess(reference, processed, sample_rate):
    """How intelligible the speech of `reference` remains in `processed`
    (both at `sample_rate`, float32 or float64 of shape (n,), (n, 1) or
    (n, 2), each summed to mono). ValueError when they cannot be measured:
    too short, or a silent reference."""
    return Assessment(*_murmelix.assess(reference, processed, _sample_rate(sample_rate)))
