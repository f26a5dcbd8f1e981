// The package's errors as Python sees them: the front ends' messages in Python's exception types.
#include "python/extension/errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "analysis/analysis_error.h"
#include "host/shared/host_error.h"
#include "instance/errors.h"

namespace py = pybind11;

namespace murmelix::python {

// Only ENOENT counts as missing: a path that stat cannot reach for another reason, such as a
// directory without search permission, gives false. A symbolic link whose target is gone counts as
// missing, since stat follows links.
bool isMissing(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

void registerErrors(py::module_& module) {
    // Static because the translator below captures nothing and runs long after this function has
    // returned.
    static py::exception<instance::ModuleError> moduleError(module, "ModuleError",
                                                            PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            // An exception that matches no handler here leaves the lambda, and pybind11 then tries
            // the translators registered before this one.
            if (thrown) std::rethrow_exception(thrown);
        } catch (const MissingFile& error) {
            PyErr_SetString(PyExc_FileNotFoundError, error.what());
        } catch (const instance::ModuleError& error) {
            moduleError(error.what());
        } catch (const instance::SettingError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const instance::PresetFileError& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        } catch (const analysis::AnalysisError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const host::HostError& error) {
            // The exit status separates wrong arguments from failures of the run itself.
            PyErr_SetString(error.exitStatus == host::kExitUsage ? PyExc_ValueError : PyExc_OSError,
                            error.what());
        }
    });
}

}  // namespace murmelix::python
