/* LV2 plugin that runs its own private copy of Murmelix.so for each instance. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include "include/murmelix.h"
#include "lv2/murmelix_ports.h"

enum { kChunkFrames = 256 };

/* The module's engine state is static, so one loaded copy is one instance. */
typedef struct {
    void* library;
    int libraryFile;
    int (*init)(double);
    void (*process)(float*, int, int);
    void (*shutdown)(void);
    void (*setParam)(int, float);

    double sampleRateHz;
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    const float* controls[MURMELIX_CONTROL_COUNT];
    float sentValues[MURMELIX_CONTROL_COUNT];
    float interleaved[2 * kChunkFrames];
} Murmelix;

/* Instantiation thread: copies `path` into an anonymous memory file and loads
 * that. glibc recognises a loaded library by its file, so a fresh file gives
 * a fresh copy of all static state, and nothing is left on disk. The file
 * stays open while loaded: glibc also recognises a library by the name it was
 * opened under, and a reused descriptor number would hand out a live copy. */
static void* loadPrivateCopy(const char* path, int* libraryFile, LV2_Log_Logger* logger) {
    int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        lv2_log_error(logger, "murmelix: cannot open %s: %s\n", path, strerror(errno));
        return NULL;
    }
    int copy = memfd_create("Murmelix.so", MFD_CLOEXEC);
    if (copy < 0) {
        lv2_log_error(logger, "murmelix: no memory file for a further instance: %s\n",
                      strerror(errno));
        close(source);
        return NULL;
    }
    char chunk[65536];
    ssize_t got;
    while ((got = read(source, chunk, sizeof chunk)) > 0) {
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(copy, chunk + done, (size_t)(got - done));
            if (put < 0) {
                lv2_log_error(logger, "murmelix: cannot copy %s: %s\n", path, strerror(errno));
                close(source);
                close(copy);
                return NULL;
            }
            done += put;
        }
    }
    if (got < 0) {
        lv2_log_error(logger, "murmelix: cannot read %s: %s\n", path, strerror(errno));
        close(source);
        close(copy);
        return NULL;
    }
    close(source);

    char fdPath[64];
    snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", copy);
    void* library = dlopen(fdPath, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        lv2_log_error(logger, "murmelix: cannot load a further copy of %s: %s\n", path, dlerror());
        close(copy);
        return NULL;
    }
    *libraryFile = copy;
    return library;
}

/* Instantiation thread: everything the instance needs is set up here. */
static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                              const LV2_Feature* const* features) {
    (void)descriptor;
    LV2_URID_Map* map = NULL;
    LV2_Log_Log* log = NULL;
    for (int i = 0; features && features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)features[i]->data;
        if (!strcmp(features[i]->URI, LV2_LOG__log)) log = (LV2_Log_Log*)features[i]->data;
    }
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, map, log);

    char path[4096];
    if (snprintf(path, sizeof path, "%s/Murmelix.so", bundlePath) >= (int)sizeof path) {
        lv2_log_error(&logger, "murmelix: bundle path too long: %s\n", bundlePath);
        return NULL;
    }
    Murmelix* self = (Murmelix*)calloc(1, sizeof(Murmelix));
    if (!self) {
        lv2_log_error(&logger, "murmelix: out of memory\n");
        return NULL;
    }
    self->library = loadPrivateCopy(path, &self->libraryFile, &logger);
    if (!self->library) {
        free(self);
        return NULL;
    }

    int (*paramCount)(void) = (int (*)(void))dlsym(self->library, "qulm_mod_get_param_count");
    float (*getParam)(int) = (float (*)(int))dlsym(self->library, "qulm_mod_get_param");
    self->init = (int (*)(double))dlsym(self->library, "qulm_mod_init");
    self->process = (void (*)(float*, int, int))dlsym(self->library, "qulm_mod_process");
    self->shutdown = (void (*)(void))dlsym(self->library, "qulm_mod_shutdown");
    self->setParam = (void (*)(int, float))dlsym(self->library, "qulm_mod_set_param");
    if (!paramCount || !getParam || !self->init || !self->process || !self->shutdown ||
        !self->setParam || paramCount() != MURMELIX_CONTROL_COUNT) {
        lv2_log_error(&logger, "murmelix: %s is not the module this plugin was built for\n", path);
        dlclose(self->library);
        close(self->libraryFile);
        free(self);
        return NULL;
    }

    for (int i = 0; i < MURMELIX_CONTROL_COUNT; ++i) self->sentValues[i] = getParam(i);
    self->sampleRateHz = rate;
    self->init(rate);
    return (LV2_Handle)self;
}

/* Audio thread (the host connects before running): stores the pointer only. */
static void connect_port(LV2_Handle instance, uint32_t port, void* data) {
    Murmelix* self = (Murmelix*)instance;
    switch ((MurmelixPortIndex)port) {
    case MURMELIX_IN_LEFT: self->inLeft = (const float*)data; return;
    case MURMELIX_IN_RIGHT: self->inRight = (const float*)data; return;
    case MURMELIX_OUT_LEFT: self->outLeft = (float*)data; return;
    case MURMELIX_OUT_RIGHT: self->outRight = (float*)data; return;
    default: break;
    }
    if (port >= MURMELIX_FIRST_CONTROL && port < MURMELIX_FIRST_CONTROL + MURMELIX_CONTROL_COUNT) {
        self->controls[port - MURMELIX_FIRST_CONTROL] = (const float*)data;
    }
}

/* Instantiation thread: a fresh start, as the host expects after activation.
 * Parameter values stay, as the module keeps them across init. */
static void activate(LV2_Handle instance) {
    Murmelix* self = (Murmelix*)instance;
    self->init(self->sampleRateHz);
}

/* Audio thread, real-time safe: no allocation, no lock, no system call.
 * Each chunk is read completely before any of it is written, so inputs and
 * outputs may share buffers. */
static void run(LV2_Handle instance, uint32_t sampleCount) {
    Murmelix* self = (Murmelix*)instance;
    for (int i = 0; i < MURMELIX_CONTROL_COUNT; ++i) {
        const float value = *self->controls[i];
        /* Compared by bits: a NaN is sent once, not on every block. */
        if (memcmp(&value, &self->sentValues[i], sizeof value) != 0) {
            self->setParam(i, value);
            self->sentValues[i] = value;
        }
    }
    uint32_t offset = 0;
    while (offset < sampleCount) {
        const uint32_t left = sampleCount - offset;
        const uint32_t frames = left < kChunkFrames ? left : kChunkFrames;
        for (uint32_t f = 0; f < frames; ++f) {
            self->interleaved[2 * f] = self->inLeft[offset + f];
            self->interleaved[2 * f + 1] = self->inRight[offset + f];
        }
        self->process(self->interleaved, (int)frames, 2);
        for (uint32_t f = 0; f < frames; ++f) {
            self->outLeft[offset + f] = self->interleaved[2 * f];
            self->outRight[offset + f] = self->interleaved[2 * f + 1];
        }
        offset += frames;
    }
}

/* Instantiation thread. */
static void deactivate(LV2_Handle instance) { (void)instance; }

/* Instantiation thread: unloading the copy releases its engine state. */
static void cleanup(LV2_Handle instance) {
    Murmelix* self = (Murmelix*)instance;
    self->shutdown();
    dlclose(self->library);
    close(self->libraryFile);
    free(self);
}

/* Discovery thread: no extensions. */
static const void* extension_data(const char* uri) {
    (void)uri;
    return NULL;
}

static const LV2_Descriptor kDescriptor = {
    MURMELIX_LV2_URI, instantiate, connect_port, activate, run, deactivate, cleanup, extension_data,
};

/* Discovery thread. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : NULL;
}
